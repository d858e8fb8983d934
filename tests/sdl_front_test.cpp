// The SDL window without a display: where the screen goes, which video
// drivers count as a display, and whole shows on SDL's dummy driver whose
// rendered frames are read back and held against the headless player's.
#include "sdl_front.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/show.hpp"
#include "runner.hpp"
#include "screen.hpp"
#include "show_folder.hpp"

namespace {

TEST(SdlFront, ScreenGoesInTheLargestCentredFourByThreeArea) {
  struct Case {
    int w, h;
    SDL_Rect area;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},        // 1:1
      {1280, 960, {0, 0, 1280, 960}},      // twice
      {1280, 1024, {0, 32, 1280, 960}},    // twice, bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},  // 2.25 times, bars left and right
      {3840, 2160, {480, 0, 2880, 2160}},  // 4.5 times (HiDPI drawable)
      {1366, 768, {171, 0, 1024, 768}},    // odd margin: one pixel more right
      {1024, 768, {0, 0, 1024, 768}},      // 1.6 times, no bars
      {800, 1280, {0, 340, 800, 600}},     // portrait
  };
  for (const Case& c : cases) {
    const SDL_Rect a = front::ScreenArea(c.w, c.h);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(a.x, c.area.x);
    EXPECT_EQ(a.y, c.area.y);
    EXPECT_EQ(a.w, c.area.w);
    EXPECT_EQ(a.h, c.area.h);
  }
}

TEST(SdlFront, OffscreenAndDummyDriversCountOnlyWhenAskedFor) {
  struct Case {
    const char* driver;
    const char* requested;
    bool real;
  };
  const Case cases[] = {
      {"x11", nullptr, true},        {"wayland", "x11,wayland", true}, {"KMSDRM", nullptr, true},
      {"offscreen", nullptr, false}, {"dummy", nullptr, false},        {"offscreen", "x11", false},
      {"dummy", "dummy", true},      {"offscreen", "OFFSCREEN", true}, {"dummy", "x11,dummy", true},
      {"dummy", "dumm", false},      {"dummy", "dummyx", false},       {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver ? c.driver : "(none)") + " / " +
                 (c.requested ? c.requested : "(unset)"));
    EXPECT_EQ(front::IsRealVideoDriver(c.driver, c.requested), c.real);
  }
}

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The window front end with a person scripted in: at each key wait it keeps
// the last frame shown and presses the next key (Space once they run out).
class ScriptedWindow : public front::SdlFrontEnd {
 public:
  struct Press {
    SDL_Scancode key;
    uint16_t mod;
  };
  std::vector<Press> presses;
  std::vector<front::SdlFrame> at_wait;  // the frame on screen at each wait
  std::vector<bool> frames_shown;        // picture (true) or black, per frame
  std::function<void()> before_key;      // run at each wait before the key
  std::vector<front::SdlFrame> frames;   // every frame after the first wait

  explicit ScriptedWindow(uint32_t blank_delay_ms = 0, uint32_t pump_interval_ms = 0,
                          bool fullscreen = false)
      : SdlFrontEnd(front::SdlOptions{.fullscreen = fullscreen,
                                      .blank_delay_ms = blank_delay_ms,
                                      .pump_interval_ms = pump_interval_ms}) {
    on_frame = [this](const front::SdlFrame& frame) {
      if (!at_wait.empty()) frames.push_back(frame);
      last_ = frame;
      frames_shown.push_back(frame.picture);
    };
  }

  void KeyPolled(bool waiting) override {
    if (!waiting) {
      at_wait.push_back(last_);
      const Press p = next_ < presses.size() ? presses[next_] : Press{SDL_SCANCODE_SPACE, 0};
      ++next_;
      if (before_key) before_key();
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.state = SDL_PRESSED;
      event.key.keysym.scancode = p.key;
      event.key.keysym.mod = p.mod;
      SDL_PushEvent(&event);
    }
    SdlFrontEnd::KeyPolled(waiting);
  }

 private:
  front::SdlFrame last_;
  size_t next_ = 0;
};

// A picture of `rows` rows of `width` pixels: runs of 8 pixels whose colour
// steps along the row and from row to row.
std::vector<uint8_t> Stripes(uint16_t width, int rows, int shift) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width / 8; ++x) {
      bytes.push_back(static_cast<uint8_t>(((x + y + shift) % 16) << 4 | 7));
    }
  }
  return bytes;
}

// A picture whose colour changes from every pixel to the next, across and
// down: runs of one pixel.
std::vector<uint8_t> Confetti(uint16_t width, int rows) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x)
      bytes.push_back(static_cast<uint8_t>(((x * 7 + y * 5) % 16) << 4));
  }
  return bytes;
}

std::vector<uint32_t> Xrgb(const std::vector<uint8_t>& colours) {
  std::vector<uint32_t> out;
  for (uint8_t c : colours) {
    const pc::Rgb rgb = pc::kPalette[c & 15];
    out.push_back(static_cast<uint32_t>(rgb.r << 16 | rgb.g << 8 | rgb.b));
  }
  return out;
}

// One pixel of a surface as 0x00RRGGBB.
uint32_t SurfacePixel(const SDL_Surface* surface, int x, int y) {
  const SDL_PixelFormat* format = surface->format;
  const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) +
                      static_cast<ptrdiff_t>(y) * surface->pitch + x * format->BytesPerPixel;
  uint32_t value = 0;
  std::memcpy(&value, at, format->BytesPerPixel);
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  SDL_GetRGB(value, format, &r, &g, &b);
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

class SdlDummyShow : public testing::Test {
 protected:
  void SetUp() override {
    env_.Set("SDL_VIDEODRIVER", "dummy");
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(folder_.Put(1, Stripes(640, 480, 0)));
    ASSERT_TRUE(folder_.Put(2, Stripes(200, 37, 5)));
    ASSERT_TRUE(folder_.Put(3, Stripes(640, 12, 9)));
  }

  int Run(ScriptedWindow& window) {
    front::ShowSetup setup;
    setup.program_path = folder_.ProgramPath();
    setup.front = &window;
    return front::RunShow(setup);
  }

  ScopedEnv env_;
  front::ShowFolder folder_;
};

TEST_F(SdlDummyShow, RenderedFramesEqualTheHeadlessScreens) {
  ScriptedWindow window;
  window.presses = {
      {SDL_SCANCODE_SPACE, 0}, {SDL_SCANCODE_A, KMOD_LSHIFT}, {SDL_SCANCODE_ESCAPE, 0}};
  const int code = Run(window);
  const front::ShowRecord headless = front::RecordShow(folder_, {0x3920, 0x1E41, 0x011B});

  EXPECT_EQ(code, ExitEscape);
  EXPECT_EQ(headless.exit_code, ExitEscape);
  ASSERT_EQ(window.at_wait.size(), 3u);
  ASSERT_EQ(headless.screens.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    const front::SdlFrame& frame = window.at_wait[i];
    EXPECT_TRUE(frame.picture);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    const std::vector<uint32_t> want = Xrgb(headless.screens[i]);
    ASSERT_EQ(frame.pixels.size(), want.size());
    size_t differ = 0;
    for (size_t p = 0; p < want.size(); ++p) differ += frame.pixels[p] != want[p];
    EXPECT_EQ(differ, 0u);
  }
}

TEST_F(SdlDummyShow, ResizedWindowIsDrawnAgainWithCrispPixels) {
  ScriptedWindow window;
  window.presses = {{SDL_SCANCODE_ESCAPE, 0}};
  window.before_key = [&] { SDL_SetWindowSize(window.window(), 1280, 1024); };
  EXPECT_EQ(Run(window), ExitEscape);
  ASSERT_EQ(window.at_wait.size(), 1u);
  ASSERT_FALSE(window.frames.empty());
  // The frame drawn for the new size: twice the picture, bars above and below.
  const front::SdlFrame& small = window.at_wait[0];
  const front::SdlFrame& big = window.frames[0];
  EXPECT_TRUE(big.picture);
  ASSERT_EQ(big.width, 1280);
  ASSERT_EQ(big.height, 960);
  ASSERT_EQ(big.pixels.size(), 1280u * 960u);
  size_t differ = 0;
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      differ += big.pixels[static_cast<size_t>(y) * 1280 + x] !=
                small.pixels[static_cast<size_t>(y / 2) * 640 + x / 2];
    }
  }
  EXPECT_EQ(differ, 0u);
}

// 1920 x 1080: 1440 x 1080 in the middle, 2.25 screen pixels to a picture
// pixel, black to the left and right in the window itself.
TEST_F(SdlDummyShow, WideWindowShowsEveryPixelAtItsPlaceBetweenBlackBars) {
  ASSERT_TRUE(folder_.Put(1, Confetti(640, 480)));
  ScriptedWindow window;
  window.presses = {{SDL_SCANCODE_ESCAPE, 0}};
  std::vector<uint32_t> left_bar;
  std::vector<uint32_t> right_bar;
  window.before_key = [&] { SDL_SetWindowSize(window.window(), 1920, 1080); };
  window.on_frame = [&](const front::SdlFrame& frame) {
    window.frames.push_back(frame);
    SDL_Surface* surface = SDL_GetWindowSurface(window.window());
    if (surface == nullptr || surface->w != 1920) return;
    left_bar.clear();
    right_bar.clear();
    for (int y = 0; y < 1080; y += 7) {
      for (int x : {0, 120, 239}) left_bar.push_back(SurfacePixel(surface, x, y));
      for (int x : {1680, 1800, 1919}) right_bar.push_back(SurfacePixel(surface, x, y));
    }
  };
  EXPECT_EQ(Run(window), ExitEscape);
  const front::ShowRecord headless = front::RecordShow(folder_, {0x011B});
  ASSERT_EQ(headless.screens.size(), 1u);
  const std::vector<uint32_t> want = Xrgb(headless.screens[0]);
  ASSERT_FALSE(window.frames.empty());
  const front::SdlFrame& big = window.frames.back();
  EXPECT_TRUE(big.picture);
  ASSERT_EQ(big.width, 1440);
  ASSERT_EQ(big.height, 1080);
  ASSERT_EQ(big.pixels.size(), 1440u * 1080u);
  // The screen pixel under the centre of each picture pixel's place shows it.
  size_t differ = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int sx = (x * 2 + 1) * 9 / 8;
      const int sy = (y * 2 + 1) * 9 / 8;
      differ += big.pixels[static_cast<size_t>(sy) * 1440 + sx] != want[y * 640 + x];
    }
  }
  EXPECT_EQ(differ, 0u);
  // Picture column x covers screen columns 2.25 x to 2.25 (x + 1); a screen
  // column shows it when its centre lies there, 9x <= 4 sx + 2 < 9x + 9. So
  // the first screen column of x is ceil((9x - 2) / 4) and the last
  // floor((9x + 6) / 4), and the same for rows: checking both ends of every
  // pixel's place pins each boundary between two picture pixels.
  const auto first = [](int x) { return (9 * x - 2 + 3) / 4; };
  const auto last = [](int x) { return (9 * x + 6) / 4; };
  size_t misplaced = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      for (int sy : {first(y), last(y)}) {
        for (int sx : {first(x), last(x)}) {
          misplaced += big.pixels[static_cast<size_t>(sy) * 1440 + sx] != want[y * 640 + x];
        }
      }
    }
  }
  EXPECT_EQ(misplaced, 0u);
  // Every screen pixel shows one of the picture pixels next to its place:
  // nearest-pixel sampling, no blend of neighbours.
  size_t far = 0;
  for (int sy = 0; sy < 1080; sy += 5) {
    for (int sx = 0; sx < 1440; ++sx) {
      const int x = sx * 4 / 9;
      const int y = sy * 4 / 9;
      const uint32_t p = big.pixels[static_cast<size_t>(sy) * 1440 + sx];
      bool near = false;
      for (int dy = 0; dy <= 1 && !near; ++dy) {
        for (int dx = 0; dx <= 1 && !near; ++dx) {
          near = y + dy < 480 && x + dx < 640 && p == want[(y + dy) * 640 + x + dx];
        }
      }
      far += !near;
    }
  }
  EXPECT_EQ(far, 0u);
  ASSERT_FALSE(left_bar.empty());
  for (uint32_t p : left_bar) EXPECT_EQ(p, 0u);
  for (uint32_t p : right_bar) EXPECT_EQ(p, 0u);
}

TEST_F(SdlDummyShow, RefreshOffShowsBlackAndEveryPictureComesInOneFrame) {
  ScriptedWindow window;
  window.presses = {{SDL_SCANCODE_RETURN, 0}, {SDL_SCANCODE_F1, 0}, {SDL_SCANCODE_SPACE, 0}};
  EXPECT_EQ(Run(window), ExitNoPicture);  // no picture 4
  // The mode set shows a black window; then per picture one black frame as
  // the refresh goes off and one picture frame as it comes on.
  std::vector<bool> shown = window.frames_shown;
  ASSERT_GE(shown.size(), 7u);
  // Redraws that the window's own events ask for may repeat a frame.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  const std::vector<bool> want = {true, false, true, false, true, false, true};
  EXPECT_EQ(shown, want);
  ASSERT_EQ(window.at_wait.size(), 3u);
  for (const front::SdlFrame& frame : window.at_wait) EXPECT_TRUE(frame.picture);
}

TEST_F(SdlDummyShow, QuickDrawingReplacesThePictureWithoutABlackFrame) {
  ScriptedWindow window(60 * 1000);
  window.presses = {{SDL_SCANCODE_SPACE, 0}, {SDL_SCANCODE_ESCAPE, 0}};
  EXPECT_EQ(Run(window), ExitEscape);
  // Every frame showed display memory: the drawing never lasted the delay.
  for (bool picture : window.frames_shown) EXPECT_TRUE(picture);
  ASSERT_EQ(window.at_wait.size(), 2u);
  const front::ShowRecord headless = front::RecordShow(folder_, {0x3920, 0x011B});
  ASSERT_EQ(headless.screens.size(), 2u);
  EXPECT_EQ(window.at_wait[1].pixels, Xrgb(headless.screens[1]));
}

// Start-up as a person sees it: the window's events looked at only at the
// waits, as when the first picture is drawn quicker than the pump interval.
// The first frame sent is the first picture, at the size the window keeps:
// no frame of the cleared screen before it, none at a size the window is
// about to leave. Full screen on the dummy display, every frame fills it.
TEST_F(SdlDummyShow, FirstFrameIsTheFirstPictureAtTheWindowsFinalSize) {
  struct Case {
    bool fullscreen;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.fullscreen ? "full screen" : "640 x 480 window");
    ScriptedWindow window(0, 60 * 1000, c.fullscreen);
    window.presses = {{SDL_SCANCODE_ESCAPE, 0}};
    std::vector<front::SdlFrame> sent;
    SDL_Rect area{};
    const auto keep = window.on_frame;
    window.on_frame = [&](const front::SdlFrame& frame) {
      sent.push_back(frame);
      SDL_Rect bounds{0, 0, pc::kScreenWidth, pc::kScreenHeight};
      if (c.fullscreen) {
        ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
      }
      area = front::ScreenArea(bounds.w, bounds.h);
      keep(frame);
    };
    EXPECT_EQ(Run(window), ExitEscape);
    const front::ShowRecord headless = front::RecordShow(folder_, {0x011B});
    ASSERT_EQ(headless.screens.size(), 1u);
    ASSERT_FALSE(sent.empty());
    for (const front::SdlFrame& frame : sent) {
      EXPECT_EQ(frame.width, area.w);
      EXPECT_EQ(frame.height, area.h);
    }
    // The picture at 1:1, or scaled by whole pixels into the area.
    const front::SdlFrame& first = sent.front();
    EXPECT_TRUE(first.picture);
    ASSERT_EQ(first.pixels.size(), static_cast<size_t>(area.w) * area.h);
    const std::vector<uint32_t> want = Xrgb(headless.screens[0]);
    size_t differ = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        const int sx = (2 * x + 1) * area.w / (2 * pc::kScreenWidth);
        const int sy = (2 * y + 1) * area.h / (2 * pc::kScreenHeight);
        differ += first.pixels[static_cast<size_t>(sy) * area.w + sx] !=
                  want[static_cast<size_t>(y) * pc::kScreenWidth + x];
      }
    }
    EXPECT_EQ(differ, 0u);
  }
}

// Esc pressed as picture 2 starts to be drawn reaches the modelled keyboard
// while the show draws, and the next row end throws it away.
TEST_F(SdlDummyShow, KeysPressedWhileDrawingAreDropped) {
  ScriptedWindow window;
  int blank_frames = 0;
  window.on_frame = [&](const front::SdlFrame& frame) {
    if (!frame.picture && ++blank_frames == 2) {
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.state = SDL_PRESSED;
      event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      SDL_PushEvent(&event);
    }
  };
  EXPECT_EQ(Run(window), ExitNoPicture);  // Space at every wait, to the end
  EXPECT_EQ(window.at_wait.size(), 3u);
  EXPECT_TRUE(pc::gMachine.KeyboardBufferEmpty());
}

TEST(SdlFront, NoDisplayEndsWithNoVgaAndOpensNothing) {
  ScopedEnv env;
  env.Set("SDL_VIDEODRIVER", nullptr);
  env.Set("DISPLAY", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);
  ScriptedWindow window;
  front::ShowFolder folder;
  ASSERT_TRUE(folder.Put(1, Stripes(640, 8, 0)));
  front::ShowSetup setup;
  setup.program_path = folder.ProgramPath();
  setup.front = &window;
  EXPECT_EQ(front::RunShow(setup), ExitNoVga);
  EXPECT_TRUE(window.frames_shown.empty());
  EXPECT_EQ(pc::gMachine.VideoMode(), 3);
}

}  // namespace
