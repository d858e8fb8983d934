// The show in a real window: SDL2 shows the modelled screen full screen and
// turns real keys into keystrokes on the modelled keyboard.
//
// The window exists only while the video mode is 12h. It shows the 640 x 480
// screen in the largest 4:3 area of the display, centred with black around,
// scaled with nearest-pixel sampling (a whole multiple whenever the area is
// one), and black while the refresh is off (once it has been off for longer
// than a few milliseconds). The pixels are written straight into the
// window's own surface (on X, shared memory that the server copies from):
// through a renderer, which under a software GL clears, scales and copies the
// whole window for every frame, a picture at 1920 x 1080 took about twice as
// long to reach the screen. Each frame sends only the screen area; the black
// around it is sent when the window is new, resized or uncovered.
//
// Start-up: a full-screen window is made as large as its display, so the
// window manager has nothing to resize (on X it is asked for full screen by
// its state as it is mapped, and keeps its one surface), and no frame goes
// out before the window is on the screen: frames before are only drawn into
// the surface. The first frame shows the screen as it is when the window
// manager has mapped it, by then usually the first picture: one frame for
// the change, where a window made small, drawn, resized and drawn again took
// three. A window that has not come is asked for again, at first after a
// tenth of a second and then less and less often, so that a window manager
// that took the request in and sat on it still maps it.
//
// While the show waits for a key the front end sleeps on the window's events;
// while it draws, the events are looked at every few milliseconds, at the
// interrupt mask writes around every file read, so keystrokes reach the
// modelled keyboard about when they are typed and meet the interrupt mask and
// the buffer flushes as they would on a PC. The window watches no access
// itself: the show draws as quickly as it does headless.
#pragma once

#include <SDL2/SDL.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "machine.hpp"

namespace front {

// Where the screen goes on an output of `width` x `height` pixels: the
// largest 4:3 area, centred.
SDL_Rect ScreenArea(int width, int height);

// Whether the video driver SDL started with shows anything to a person. The
// offscreen and dummy drivers count only when SDL_VIDEODRIVER (`requested`, a
// comma-separated list, or null) names them.
bool IsRealVideoDriver(const char* driver, const char* requested);

// What a frame showed, read back from the window's surface: the screen area
// only.
struct SdlFrame {
  bool picture = false;  // display memory was shown (else black)
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

struct SdlOptions {
  // Desktop full screen on the display the pointer is on; else a window of
  // 640 x 480 (for tests).
  bool fullscreen = true;
  // The refresh switched off shows black once it has been off this long (0:
  // at once). A picture drawn faster than that replaces the one before in a
  // single frame, as a display would show it at most a sliver of darkness.
  uint32_t blank_delay_ms = 4;
  // While the show draws, the window's events are looked at this often.
  uint32_t pump_interval_ms = 2;
  // When not 0: a key the show waits for is pressed for the viewer (Space)
  // once it has waited this long; a real key still works before.
  uint32_t advance_after_ms = 0;
};

class SdlFrontEnd : public pc::FrontEnd {
 public:
  explicit SdlFrontEnd(SdlOptions options = {});
  ~SdlFrontEnd() override;
  SdlFrontEnd(const SdlFrontEnd&) = delete;
  SdlFrontEnd& operator=(const SdlFrontEnd&) = delete;

  // The window while the video mode is 12h, else null.
  SDL_Window* window() const { return window_; }
  // Called with every frame presented, read back before it is shown.
  std::function<void(const SdlFrame&)> on_frame;

  bool DisplayAvailable() override;
  void VideoModeSet(uint8_t mode) override;
  void RefreshSet(bool on) override;
  void KeyPolled(bool waiting) override;
  void AwaitKeystroke() override;
  void ProgramEnding(uint8_t code) override;
  void MaskWritten() override;

 private:
  bool StartVideo();
  void StopVideo();
  void OpenWindow();
  void CloseWindow();
  // Shows what the model shows now.
  void Present();
  // Draws again what was last presented (`picture_` keeps it).
  void Redraw();
  // Draws the last picture (or black) into the window's surface, the black
  // around it too when `whole` or the surface is new, and sends it to the
  // display.
  void Draw(bool whole);
  // Writes `picture_` scaled into `area` of `surface`.
  void DrawPicture(SDL_Surface* surface, const SDL_Rect& area);
  void HandleEvent(const SDL_Event& event);
  void PumpEvents();
  void WaitForKey();

  SdlOptions options_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  // The picture last shown, as colour numbers, row by row.
  std::vector<uint8_t> picture_;
  // The surface last drawn into and its size: another one is drawn whole.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0;
  int surface_h_ = 0;
  // Per column of the screen area, the picture column it shows.
  std::vector<uint16_t> columns_;
  // One row of the area as 0xAARRGGBB, converted from here into a surface
  // whose pixels are not 32 bits.
  std::vector<uint32_t> scratch_;
  bool typed_ = false;
  bool showing_picture_ = false;
  bool redraw_pending_ = false;  // the window asked to be drawn again
  bool unmanaged_ = false;       // no window manager places it
  bool shown_ = false;           // the window is on the screen
  bool blank_pending_ = false;   // refresh off, black not shown yet
  uint64_t blank_since_ms_ = 0;
  uint64_t last_pump_ms_ = 0;
  // When the window was last asked for, and how long after that it is asked
  // for again if it is still not on the screen (AskAgainToShow): at first a
  // tenth of a second, twice as long each time, at most a second.
  uint64_t asked_ms_ = 0;
  uint64_t ask_again_ms_ = 0;
  static constexpr uint64_t kFirstAskAgainMs = 100;
  static constexpr uint64_t kLongestAskAgainMs = 1000;
};

// Ending from outside: SIGTERM and SIGHUP close the window and end the
// process by that signal. (SIGINT, a user interrupt ending with 255, is the
// platform's: its start-up takes it over.)
void InstallEndSignals();

}  // namespace front
