// What shows the modelled PC and types into it. Every hook runs on the
// show's own thread, inside the access that caused it.
#pragma once

#include <stdint.h>

namespace pc {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The display combination query: can this front end show a display?
  virtual bool DisplayAvailable() { return true; }
  // A video mode was set (text modes 0-3 and 7, or 12h).
  virtual void VideoModeSet(uint8_t /*mode*/) {}
  // The refresh was switched on or off.
  virtual void RefreshSet(bool /*on*/) {}
  // The show looked at the keyboard buffer (tail, then head); `waiting` is
  // what it found. A front end may type keys here, or block until a key comes.
  virtual void KeyPolled(bool /*waiting*/) {}
  // The show wrote the keyboard buffer's tail word: it emptied the buffer.
  // Where a block of run bytes is drawn at once (quick_draw.hpp), its row
  // ends empty the buffer once, at the end of the block.
  virtual void KeyboardTailWritten() {}
  // INT 16h AH=00h found the buffer empty: type a key (or end the program).
  virtual void AwaitKeystroke() = 0;
  // The interrupt mask register was written: around every file read, so
  // every few hundred microseconds while a picture is drawn. A front end may
  // look at its clock and its events here, without watching every access.
  virtual void MaskWritten() {}
  // The program is ending with this exit code: close what is shown.
  virtual void ProgramEnding(uint8_t /*code*/) {}
};

}  // namespace pc
