// What the show is doing, read once from what it does to the modelled PC
// and to the file service: each bus access and file operation that means
// something becomes a named event. The trace and the tests of the show look
// at these events instead of at raw accesses or the show's own variables.
#pragma once

#include <stdint.h>

#include <functional>
#include <string_view>

#include "machine.hpp"
#include "platform/platform.hpp"

namespace front {

enum class ShowEventKind : uint8_t {
  kMask,              // IRQ1 held off (bit 1 of port 21h set)
  kUnmask,            // IRQ1 let through
  kRefreshOff,        // INT 10h AX=1201h BL=36h
  kRefreshOn,         // INT 10h AX=1200h BL=36h
  kModeSet,           // INT 10h AH=00h; value: the mode
  kPixelPlotted,      // PlotPixel selecting Set/Reset with a byte write
  kSpanDrawn,         // a span's Set/Reset write (16-bit, index 0); value: its colour
  kGraphicsRestored,  // the Bit Mask put back to FFh through the data port
  kDisplayWritten,    // a write to display memory; value: the offset
  kBufferFlushed,     // the keyboard buffer's tail written
  kKeyPoll,           // the buffer's tail, then its head, read
  kKeyRead,           // INT 16h AH=00h
  kFileOpened,        // OpenFile
  kFileRead,          // ReadBlock; value: the bytes delivered
  kFileClosed,        // CloseFile
};

struct ShowEvent {
  ShowEventKind kind = ShowEventKind::kMask;
  // The number in the name of the picture file last opened or tried (0
  // before the first open).
  uint16_t picture = 0;
  uint16_t value = 0;
  // kKeyPoll and kKeyRead: a keystroke is in the buffer, and `key` is the
  // one at its head. kFileOpened: the file is open.
  bool ok = false;
  uint16_t key = 0;
  // kKeyPoll with a keystroke waiting: the scan code that the console holds
  // back from an earlier extended key, which the coming key read returns in
  // place of the keystroke (0: none).
  uint8_t pending_scan_code = 0;
  // File events: the file status as the operation left it. kFileOpened:
  // the file's name and length (-1 when not open).
  uint16_t status = 0;
  std::string_view name;
  int64_t length = -1;
  // The picture width that the first two bytes of the read buffer make, as
  // the file reads so far have left them.
  uint16_t header_width = 0;
};

// Turns the accesses that the machine reports, and the file operations, into
// events for `sink`, for as long as it lives: it watches the file service
// from construction to destruction, and sees the machine's accesses wherever
// it is set as the machine's observer (or handed them). One per show run: it
// starts from a freshly started program.
class ShowEvents : public pc::AccessObserver {
 public:
  explicit ShowEvents(std::function<void(const ShowEvent&)> sink);
  ~ShowEvents() override;
  ShowEvents(const ShowEvents&) = delete;
  ShowEvents& operator=(const ShowEvents&) = delete;

  void Observe(const pc::Access& access) override;

 private:
  static void Watch(const FileOperation& operation, void* self);
  void File(const FileOperation& operation);
  void Tell(ShowEvent event);

  std::function<void(const ShowEvent&)> sink_;
  uint16_t picture_ = 0;
  uint8_t header_[2] = {0, 0};
  uint8_t pending_scan_code_ = 0;
  bool tail_just_read_ = false;
  uint16_t tail_ = 0;
};

}  // namespace front
