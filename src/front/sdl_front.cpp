#include "sdl_front.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "linux_platform.hpp"
#include "screen.hpp"
#include "sdl_keys.hpp"
#include "sdl_show_window.hpp"

namespace front {

namespace {

constexpr uint8_t kGraphicsMode = 0x12;
// The longest sleep of the key wait before the signal flags are looked at.
constexpr int kWaitSliceMs = 200;
// The key pressed for the viewer after SdlOptions::advance_after_ms: Space.
constexpr uint16_t kAdvanceKey = 0x3920;

volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_window_open = 0;

void OnEndSignal(int sig) {
  if (g_window_open == 0) {
    // Nothing to close: end by the signal at once.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  g_end_signal = sig;
}

void EndBySignalIfAsked() {
  const int sig = g_end_signal;
  if (sig == 0) return;
  signal(sig, SIG_DFL);
  raise(sig);
}

// Holds standard error closed for a while: the show writes no text, and the
// video and GL libraries would tell the terminal about every display they
// probe and do not find.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// Sets an environment variable for a while and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// X errors (the window destroyed from outside, the server gone) would make
// Xlib print its text and end the program with 1, the code of Esc. They end
// it as a user interrupt instead, at once and without a word: nothing of the
// window can be used any more. Xlib is the one SDL has loaded; the handlers
// are set through it, so the show does not link Xlib itself.
[[noreturn]] void EndOnXFailure() {
  _exit(255);
}
int OnXError(void*, void*) {
  // Once the window is closed an error can only be about what is gone: SDL
  // wakes its event wait with a message to the window over a second
  // connection, and the server may take one sent just before the window was
  // destroyed only after that, and answer it with an error that comes as
  // SDL closes the display. The show's own ending stands.
  if (g_window_open == 0) return 0;
  EndOnXFailure();
}
int OnXIoError(void*) {
  EndOnXFailure();
}

void TakeOverXErrors() {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using ErrorHandler = int (*)(void*, void*);
  using IoErrorHandler = int (*)(void*);
  auto set_error =
      reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  auto set_io_error =
      reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error != nullptr) set_error(OnXError);
  if (set_io_error != nullptr) set_io_error(OnXIoError);
  dlclose(xlib);  // SDL keeps it loaded
}

// A display that cannot show 16 colours as they are (8 bits a pixel or
// fewer, a palette) is no display for the show.
bool DisplayUsable() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return true;  // nothing known against it
  return SDL_BITSPERPIXEL(mode.format) > 8 && !SDL_ISPIXELFORMAT_INDEXED(mode.format);
}

// The drivers that have a window surface of their own; on the others SDL
// makes one of a renderer, whatever the hint says.
bool HasOwnFramebuffer(const char* driver) {
  return driver != nullptr &&
         (strcasecmp(driver, "x11") == 0 || strcasecmp(driver, "offscreen") == 0 ||
          strcasecmp(driver, "dummy") == 0);
}

int DisplayOfPointer() {
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  const SDL_Point point{x, y};
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&point, &bounds)) return i;
  }
  return 0;
}

}  // namespace

SDL_Rect ScreenArea(int width, int height) {
  int w = width;
  int h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

bool IsRealVideoDriver(const char* driver, const char* requested) {
  if (driver == nullptr) return false;
  if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return true;
  if (requested == nullptr) return false;
  std::string_view list = requested;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.size() == std::strlen(driver) && strncasecmp(name.data(), driver, name.size()) == 0) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

void InstallEndSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnEndSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

SdlFrontEnd::SdlFrontEnd(SdlOptions options)
    : options_(options), picture_(pc::kScreenWidth * pc::kScreenHeight) {}

SdlFrontEnd::~SdlFrontEnd() {
  CloseWindow();
  StopVideo();
}

bool SdlFrontEnd::StartVideo() {
  if (video_) return true;
  // The show handles SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL's video start-up connects to the session's D-Bus (for screen saver
  // and input methods, neither of which the show needs: the screen saver is
  // held off through the X server); where there is no session bus, libdbus
  // would start one for the X display, which costs the first picture tens of
  // milliseconds and leaves a daemon behind.
  if (getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  const QuietStderr quiet;
  // Before SDL starts, too: SDL keeps the handler it finds and puts it back
  // when its video ends, before it closes the display.
  TakeOverXErrors();
  {
    // On X, SDL opens an input method, and Xlib's own reads the locale's
    // table of compose sequences: thousands of lines, whose parsing was a
    // third of the time to the first picture. The show takes keys, never
    // text, so the table it is given is empty.
    const ScopedVariable no_compose("XCOMPOSEFILE", "/dev/null");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsRealVideoDriver(driver, SDL_getenv("SDL_VIDEODRIVER")) || !DisplayUsable()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (strcasecmp(driver, "x11") == 0) TakeOverXErrors();
  // The window's surface as the driver has it (on X, shared memory), not a
  // texture of a GL renderer that SDL would put in between.
  if (HasOwnFramebuffer(driver)) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  } else {
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  }
  video_ = true;
  return true;
}

void SdlFrontEnd::StopVideo() {
  if (!video_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
}

void SdlFrontEnd::OpenWindow() {
  if (window_ != nullptr || !StartVideo()) return;
  const QuietStderr quiet;
  const int display = DisplayOfPointer();
  // Made hidden and shown without waiting for the window manager. Full
  // screen, it is made as large as the display from the start, so that the
  // window manager has nothing to resize and the first frame is drawn once,
  // at its final size. On X it is asked for full screen without SDL's flag:
  // SDL, making a window full screen as it is mapped, throws its surface
  // away, and at 1920 x 1080 the 8 MB of a new one had to be written from
  // scratch after the window manager's answer; so the first frame is drawn
  // into the window's one surface while the window manager maps it.
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                 static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), pc::kScreenWidth,
                 pc::kScreenHeight};
  const bool on_x = strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  if (options_.fullscreen) {
    if (!on_x) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      place = bounds;
    }
  }
  window_ = SDL_CreateWindow("werbshow", place.x, place.y, place.w, place.h, flags);
  if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
    // Nothing can be shown and no key can come: end as the user would.
    CloseWindow();
    linux_platform::RequestUserInterrupt();
    return;
  }
  surface_ = nullptr;
  shown_ = false;
  unmanaged_ = ShowWindowWithoutWaiting(window_, options_.fullscreen && on_x);
  asked_ms_ = SDL_GetTicks64();
  ask_again_ms_ = kFirstAskAgainMs;
  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisableScreenSaver();
  SDL_StopTextInput();
  g_window_open = 1;
}

void SdlFrontEnd::CloseWindow() {
  g_window_open = 0;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  surface_ = nullptr;
  // Let the window manager see the window go before the process does.
  if (video_) SDL_PumpEvents();
}

void SdlFrontEnd::Present() {
  blank_pending_ = false;
  if (window_ == nullptr) return;
  showing_picture_ = pc::gMachine.VideoMode() == kGraphicsMode && pc::gMachine.RefreshOn();
  if (showing_picture_) pc::ScreenColoursInto(pc::gMachine, picture_.data());
  Draw(false);
}

void SdlFrontEnd::Redraw() {
  redraw_pending_ = false;
  if (window_ == nullptr) return;
  Draw(true);
}

void SdlFrontEnd::Draw(bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
    whole = true;
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
  }
  const SDL_Rect area = ScreenArea(surface->w, surface->h);
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked && SDL_LockSurface(surface) != 0) return;
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  if (whole) {
    // The black around the screen area; the area itself is written next.
    const int right = area.x + area.w;
    const int bottom = area.y + area.h;
    const SDL_Rect around[4] = {{0, 0, surface->w, area.y},
                                {0, bottom, surface->w, surface->h - bottom},
                                {0, area.y, area.x, area.h},
                                {right, area.y, surface->w - right, area.h}};
    for (const SDL_Rect& bar : around) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
  }
  if (showing_picture_) {
    DrawPicture(surface, area);
  } else {
    SDL_FillRect(surface, &area, black);
  }
  // Until the window is on the screen a frame would be lost (and the window
  // manager may still change its size): it is only drawn into the surface,
  // and the first frame goes out when the window comes, with whatever the
  // model shows then.
  if (on_frame && shown_) {
    SdlFrame frame;
    frame.picture = showing_picture_;
    frame.width = area.w;
    frame.height = area.h;
    frame.pixels.resize(static_cast<size_t>(area.w) * area.h);
    const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) +
                        static_cast<ptrdiff_t>(area.y) * surface->pitch +
                        area.x * surface->format->BytesPerPixel;
    if (area.w > 0 && area.h > 0 &&
        SDL_ConvertPixels(area.w, area.h, surface->format->format, at, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(), area.w * 4) == 0) {
      for (uint32_t& p : frame.pixels) p &= 0x00FFFFFF;
    } else {
      frame.pixels.clear();
    }
    on_frame(frame);
  }
  if (locked) SDL_UnlockSurface(surface);
  if (!shown_) return;
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
  }
}

void SdlFrontEnd::DrawPicture(SDL_Surface* surface, const SDL_Rect& area) {
  if (area.w <= 0 || area.h <= 0) return;
  // Each pixel of the area shows the picture pixel under its centre.
  if (columns_.size() != static_cast<size_t>(area.w)) {
    columns_.resize(area.w);
    for (int x = 0; x < area.w; ++x) {
      columns_[x] = static_cast<uint16_t>((2 * x + 1) * pc::kScreenWidth / (2 * area.w));
    }
  }
  const SDL_PixelFormat* format = surface->format;
  uint32_t colours[16];
  const bool direct = format->BytesPerPixel == 4;
  for (int c = 0; c < 16; ++c) {
    const pc::Rgb rgb = pc::kPalette[c];
    colours[c] = direct ? SDL_MapRGB(format, rgb.r, rgb.g, rgb.b)
                        : 0xFF000000u | static_cast<uint32_t>(rgb.r) << 16 |
                              static_cast<uint32_t>(rgb.g) << 8 | rgb.b;
  }
  if (!direct) scratch_.resize(static_cast<size_t>(area.w));
  uint8_t* base = static_cast<uint8_t*>(surface->pixels) +
                  static_cast<ptrdiff_t>(area.y) * surface->pitch + area.x * format->BytesPerPixel;
  const size_t row_bytes = static_cast<size_t>(area.w) * format->BytesPerPixel;
  int last = -1;
  for (int y = 0; y < area.h; ++y) {
    uint8_t* row = base + static_cast<ptrdiff_t>(y) * surface->pitch;
    const int source = (2 * y + 1) * pc::kScreenHeight / (2 * area.h);
    if (source == last) {
      // The same picture row as the row above.
      std::memcpy(row, row - surface->pitch, row_bytes);
      continue;
    }
    last = source;
    const uint8_t* from = &picture_[static_cast<size_t>(source) * pc::kScreenWidth];
    uint32_t* to = direct ? reinterpret_cast<uint32_t*>(row) : scratch_.data();
    if (area.w == pc::kScreenWidth) {
      for (int x = 0; x < area.w; ++x) to[x] = colours[from[x]];
    } else {
      uint32_t line[pc::kScreenWidth];
      for (int x = 0; x < pc::kScreenWidth; ++x) line[x] = colours[from[x]];
      for (int x = 0; x < area.w; ++x) to[x] = line[columns_[x]];
    }
    if (!direct) {
      SDL_ConvertPixels(area.w, 1, SDL_PIXELFORMAT_ARGB8888, to, area.w * 4, format->format, row,
                        surface->pitch);
    }
  }
}

void SdlFrontEnd::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      linux_platform::RequestUserInterrupt();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          linux_platform::RequestUserInterrupt();
          break;
        case SDL_WINDOWEVENT_SHOWN:
          if (unmanaged_ && window_ != nullptr) SettleUnmanagedWindow(window_);
          unmanaged_ = false;
          shown_ = true;
          redraw_pending_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          redraw_pending_ = true;  // once for all the events waiting
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (const std::optional<uint16_t> word =
              BiosKeyWord(event.key.keysym.scancode, event.key.keysym.mod)) {
        pc::gMachine.TypeKey(*word);
        typed_ = true;
      }
      break;
    default:
      break;
  }
}

void SdlFrontEnd::PumpEvents() {
  if (g_end_signal != 0) {
    CloseWindow();
    StopVideo();
    EndBySignalIfAsked();
  }
  if (!video_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (redraw_pending_) Redraw();
  last_pump_ms_ = SDL_GetTicks64();
  if (window_ != nullptr && !shown_ && last_pump_ms_ - asked_ms_ >= ask_again_ms_) {
    unmanaged_ = AskAgainToShow(window_);
    asked_ms_ = last_pump_ms_;
    ask_again_ms_ = std::min(2 * ask_again_ms_, kLongestAskAgainMs);
  }
}

// Sleeps on the window's events until a key is typed. A user interrupt ends
// the program from here; this frame holds nothing that needs destroying.
void SdlFrontEnd::WaitForKey() {
  if (blank_pending_) Present();
  typed_ = false;
  const uint64_t since = SDL_GetTicks64();
  for (;;) {
    PumpEvents();
    if (linux_platform::UserInterruptRequested() || !video_) linux_platform::EndByUserInterrupt();
    if (typed_) return;
    int slice = kWaitSliceMs;
    if (options_.advance_after_ms != 0) {
      const uint64_t waited = SDL_GetTicks64() - since;
      if (waited >= options_.advance_after_ms) {
        pc::gMachine.TypeKey(kAdvanceKey);
        return;
      }
      slice = static_cast<int>(std::min<uint64_t>(slice, options_.advance_after_ms - waited));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, slice)) HandleEvent(event);
    if (typed_) return;
  }
}

bool SdlFrontEnd::DisplayAvailable() {
  return StartVideo();
}

void SdlFrontEnd::VideoModeSet(uint8_t mode) {
  if (mode == kGraphicsMode) {
    OpenWindow();
    Present();
    // The window's first events, the window manager mapping it, are looked
    // at one interval from now: by then a quick first picture is drawn, and
    // it is the window's first frame, with no frame of the cleared screen
    // before it.
    last_pump_ms_ = SDL_GetTicks64();
  } else {
    CloseWindow();
  }
}

void SdlFrontEnd::RefreshSet(bool on) {
  if (!on && options_.blank_delay_ms > 0 && window_ != nullptr) {
    blank_pending_ = true;
    blank_since_ms_ = SDL_GetTicks64();
    return;
  }
  Present();
}

void SdlFrontEnd::KeyPolled(bool waiting) {
  if (!waiting) WaitForKey();
}

void SdlFrontEnd::AwaitKeystroke() {
  WaitForKey();
}

void SdlFrontEnd::ProgramEnding(uint8_t /*code*/) {
  CloseWindow();
  StopVideo();
}

void SdlFrontEnd::MaskWritten() {
  if (window_ == nullptr) return;
  const uint64_t now = SDL_GetTicks64();
  if (blank_pending_ && now - blank_since_ms_ >= options_.blank_delay_ms) Present();
  if (now - last_pump_ms_ >= options_.pump_interval_ms) PumpEvents();
}

}  // namespace front
