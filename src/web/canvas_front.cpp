#include "canvas_front.hpp"

#include <emscripten.h>

#include "control/show.hpp"
#include "linux_platform.hpp"
#include "screen.hpp"

// The page's side (see index.html): `werbshowPage` is set up before the show
// starts.

// Shows the 640 x 480 RGBA pixels at `rgba`, or black when not `shown`;
// `dark_ms`: how long the refresh was off before this screen.
EM_JS(void, PageShowScreen, (const uint8_t* rgba, int shown, double dark_ms),
      { werbshowPage.showScreen(rgba, shown, dark_ms); });

// For the page's figures: when a picture's dark stretch began and ended, and
// its first and last flush of the keyboard buffer.
EM_JS(void, PagePictureDrawn,
      (int number, double refresh_off_ms, double refresh_on_ms, double first_flush_ms,
       double last_flush_ms),
      {
        werbshowPage.pictureDrawn(number, refresh_off_ms, refresh_on_ms, first_flush_ms,
                                  last_flush_ms);
      });

// The show ends with `code` at picture `number` (the one it was opening or
// showing).
EM_JS(void, PageShowEnding, (int code, int number), { werbshowPage.showEnding(code, number); });

// Resolves with the key word of the first key typed at or after
// `counts_from_ms`, or -1 when the page is being left.
EM_ASYNC_JS(int, PageNextKey, (double counts_from_ms),
            { return await werbshowPage.nextKey(counts_from_ms); });

namespace web {

namespace {
constexpr uint8_t kGraphicsMode = 0x12;
}  // namespace

CanvasFrontEnd::CanvasFrontEnd() : rgba_(pc::kScreenWidth * pc::kScreenHeight * 4) {}

void CanvasFrontEnd::VideoModeSet(uint8_t mode) {
  graphics_ = mode == kGraphicsMode;
  refresh_on_ = true;
  presented_ = false;
}

void CanvasFrontEnd::RefreshSet(bool on) {
  const double now = emscripten_get_now();
  if (!on) {
    refresh_off_ms_ = now;
    first_flush_ms_ = -1;
  } else if (!refresh_on_) {
    dark_ms_ = now - refresh_off_ms_;
    PagePictureDrawn(PictureNumber, refresh_off_ms_, now, first_flush_ms_, last_flush_ms_);
  }
  refresh_on_ = on;
  presented_ = false;
}

void CanvasFrontEnd::KeyboardTailWritten() {
  last_flush_ms_ = emscripten_get_now();
  if (first_flush_ms_ < 0) first_flush_ms_ = last_flush_ms_;
}

void CanvasFrontEnd::Present() {
  if (presented_) return;
  const bool shown = graphics_ && refresh_on_;
  if (shown) pc::ScreenRgbaInto(pc::gMachine, rgba_.data());
  PageShowScreen(rgba_.data(), shown ? 1 : 0, dark_ms_);
  presented_ = true;
  dark_ms_ = 0;
}

void CanvasFrontEnd::WaitForKey() {
  Present();
  const int key = PageNextKey(last_flush_ms_);
  if (key < 0) linux_platform::EndByUserInterrupt();
  pc::gMachine.TypeKey(static_cast<uint16_t>(key));
}

void CanvasFrontEnd::KeyPolled(bool waiting) {
  if (!waiting) WaitForKey();
}

void CanvasFrontEnd::AwaitKeystroke() {
  WaitForKey();
}

void CanvasFrontEnd::ProgramEnding(uint8_t code) {
  Present();
  PageShowEnding(code, PictureNumber);
}

}  // namespace web
