// The show in a browser page: the modelled screen drawn on the page's canvas
// through the mode 12h palette, and keys from the page's keyboard events.
//
// The canvas shows what the model shows each time the show waits for a key
// and when it ends. A picture whose drawing kept the refresh off for longer
// than the page's blank delay (4 ms, as in the window) is preceded by one
// black frame; one drawn faster replaces the one before at once.
//
// The show runs on the page's main thread and gives it back only while it
// waits for a key (Asyncify unwinds it there). So the page sees a key only
// once the show waits, maybe long after it was typed; the key's time stamp
// says when it was typed, and it counts only if it was typed after the last
// flush of the keyboard buffer (every row end of the drawing, and the flush
// after a key was read): a key typed during the drawing would have been
// flushed on a PC, and one typed after the last row end would still be in
// the buffer.
#pragma once

#include <stdint.h>

#include <vector>

#include "machine.hpp"

namespace web {

class CanvasFrontEnd : public pc::FrontEnd {
 public:
  CanvasFrontEnd();

  void VideoModeSet(uint8_t mode) override;
  void RefreshSet(bool on) override;
  void KeyPolled(bool waiting) override;
  void AwaitKeystroke() override;
  void ProgramEnding(uint8_t code) override;
  void KeyboardTailWritten() override;

 private:
  // Draws what the model shows now on the canvas.
  void Present();
  // Gives the page back until a key counts, and types it.
  void WaitForKey();

  std::vector<uint8_t> rgba_;
  bool graphics_ = false;
  bool refresh_on_ = true;
  bool presented_ = false;  // the screen as it is now is on the canvas
  double refresh_off_ms_ = 0;
  double dark_ms_ = 0;  // how long the last picture kept the refresh off
  double last_flush_ms_ = 0;
  double first_flush_ms_ = -1;  // of the picture being drawn
};

}  // namespace web
