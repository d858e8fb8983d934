/*
 * Turns show events into lines of text with a small state machine. A picture moves phase_ from
 * kBetween through kOpening, kOpened, kDrawing and kShown, and back to kBetween when a key ends
 * the wait; a failed open, a file status left from before or a refused width leads to kEnded,
 * which no event leaves. An event counts only in the phase where it has meaning and is otherwise
 * ignored. Exit stands outside the phases: its caller reports the code.
 */
#include "show_trace.hpp"

#include "control/show.hpp"
#include "key_names.hpp"

namespace front {

const char* ExitCodeName(int code) {
  switch (code) {
    case ExitDone:
      return "done";
    case ExitEscape:
      return "escape";
    case ExitNoVga:
      return "no display";
    case ExitNoPicture:
      return "no picture";
    case ExitBadWidth:
      return "bad width";
    case ExitInterrupted:
      return "interrupted";
    default:
      return "";
  }
}

void ShowTrace::Line(const std::string& text) {
  emit_(text);
}

void ShowTrace::PictureLine(const std::string& text) {
  Line("picture " + std::to_string(number_) + ": " + text);
}

void ShowTrace::Event(const ShowEvent& e) {
  switch (e.kind) {
    case ShowEventKind::kMask:
      // From kBetween, a mask announces the next open; a mask while drawing marks the end of the
      // clear and the start of decoding.
      if (phase_ == Phase::kBetween) {
        phase_ = Phase::kOpening;
      } else if (phase_ == Phase::kDrawing) {
        decoding_ = true;
      }
      break;
    case ShowEventKind::kFileOpened:
      if (phase_ != Phase::kOpening) break;
      number_ = e.picture;
      if (!e.ok) {
        PictureLine(std::string(e.name) + " cannot be opened");
        phase_ = Phase::kEnded;
      } else if (e.status != 0) {
        // Success never clears the status: a failure from before is still there.
        PictureLine("opened " + std::string(e.name) + ", but a failed file operation (status " +
                    std::to_string(e.status) + ") was still pending");
        phase_ = Phase::kEnded;
      } else {
        PictureLine("opened " + std::string(e.name) + " (" + std::to_string(e.length) + " bytes)");
        phase_ = Phase::kOpened;
        failure_told_ = false;
      }
      break;
    case ShowEventKind::kFileRead:
      // Reads made before decoding starts, in kOpened for instance, stay out of the block and byte
      // totals.
      if (phase_ != Phase::kDrawing || !decoding_) break;
      ++blocks_;
      bytes_ += e.value;
      if (e.status != 0 && !failure_told_) {
        PictureLine("read " + std::to_string(blocks_) + " failed (status " +
                    std::to_string(e.status) + "); the next picture will not be opened");
        // Later reads of this picture may carry a failed status too; the flag, cleared at the next
        // successful open, limits the report to one line.
        failure_told_ = true;
      }
      break;
    case ShowEventKind::kSpanDrawn:
      // Every span starts by setting its colour; the clear's come before
      // the first block read.
      if (phase_ == Phase::kDrawing && decoding_) ++spans_;
      break;
    case ShowEventKind::kRefreshOff:
      if (phase_ != Phase::kOpened) break;
      PictureLine("width " + std::to_string(e.header_width));
      phase_ = Phase::kDrawing;
      decoding_ = false;
      blocks_ = bytes_ = spans_ = 0;
      break;
    case ShowEventKind::kRefreshOn:
      if (phase_ != Phase::kDrawing) break;
      PictureLine(std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks") + " read, " +
                  std::to_string(bytes_) + " bytes");
      PictureLine(std::to_string(spans_) + (spans_ == 1 ? " span" : " spans") + " drawn");
      phase_ = Phase::kShown;
      break;
    case ShowEventKind::kModeSet:
      if (phase_ != Phase::kOpened) break;
      // The mode set of the end, right after the header was accepted.
      PictureLine("width " + std::to_string(e.header_width) + " is outside 16 to 640");
      phase_ = Phase::kEnded;
      break;
    case ShowEventKind::kKeyPoll:
      // A poll that finds no key leaves the phase alone; the first that finds one ends the wait.
      if (phase_ == Phase::kShown && e.ok) WaitEnded(e);
      break;
    default:
      break;
  }
}

void ShowTrace::WaitEnded(const ShowEvent& poll) {
  const std::string name = keys::KeyWordName(poll.key);
  phase_ = Phase::kBetween;
  const uint8_t pending = poll.pending_scan_code;
  if (pending != 0) {
    PictureLine("key " + name + " typed; the pending scan code " + std::to_string(pending) +
                " is read in its place" + (pending == kEscape ? ": the show ends" : ""));
    return;
  }
  // Ctrl-Break is stored as key word 0 and reads as 3, the character of Ctrl-C. Without this case
  // it would look like an extended key with scan code 0 pending. Up, 4800h, reads as 0 with scan
  // code 72 pending.
  const uint8_t character = poll.key == 0 ? 3 : static_cast<uint8_t>(poll.key & 0xFF);
  std::string text = "key " + name + " read as " + std::to_string(character);
  if (character == 0) {
    text += ", scan code " + std::to_string(poll.key >> 8) + " pending";
  } else if (character == kEscape) {
    text += ": the show ends";
  }
  PictureLine(text);
}

void ShowTrace::Exit(int code) {
  const std::string name = ExitCodeName(code);
  Line("exit " + std::to_string(code) + (name.empty() ? "" : " (" + name + ")"));
}

}  // namespace front
