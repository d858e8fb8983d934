/*
 * Follows the show as a state machine fed by its machine accesses, reading the show's own
 * variables when a change of phase calls for a line. A picture goes from the mask write before its
 * opening through the unmask, refresh off and refresh on to the key that ends its wait, and then
 * the cycle starts again. A failed open, a pending failure or a refused width leads to kEnded,
 * which nothing here leaves. The counters are cleared at refresh off and reported at refresh on.
 */
#include "show_trace.hpp"

#include <sys/stat.h>

#include "control/show.hpp"
#include "key_names.hpp"
#include "picture/block_reader.hpp"

namespace front {

namespace {
// These are the AX values SetScreenBlank passes to INT 10h; the two must stay equal, or the
// drawing phase is never entered or left.
constexpr uint16_t kRefreshOff = 0x1201;
constexpr uint16_t kRefreshOn = 0x1200;

std::string PictureFileName() {
  // The length is passed along, so the name needs no terminating zero.
  return std::string(PictureFile.name.chars, PictureFile.name.length);
}
}  // namespace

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

void ShowTrace::Observe(const pc::Access& a) {
  using pc::AccessKind;
  // The flag lasts for one access only, so a head read counts as a key check only directly after a
  // tail read, as in KeyWaiting. The lone head read of FlushKeyboardBuffer is thereby ignored.
  const bool tail_before = tail_just_read_;
  tail_just_read_ = false;
  switch (a.kind) {
    case AccessKind::kOut8:
      // Bit 1 of the mask is the keyboard line, kKeyboardIrqBit; set means masked.
      if (a.where == pc::kPicMaskPort) MaskChanged((a.value & 0x02) != 0);
      break;
    case AccessKind::kOut16:
      // Every span starts by setting its colour (Set/Reset, index 0).
      if (phase_ == Phase::kDrawing && decoding_ && a.where == pc::kGcIndexPort &&
          (a.value & 0xFF) == 0x00) {
        // Colour 5 arrives as 0500h, while the Bit Mask words of the same span have 08h in the low
        // byte, so each span counts once.
        ++spans_;
      }
      break;
    case AccessKind::kVideoBios:
      if (a.value == kRefreshOff && phase_ == Phase::kOpened) {
        PictureLine("width " + std::to_string(PictureWidth));
        phase_ = Phase::kDrawing;
        decoding_ = false;
        blocks_ = bytes_ = spans_ = 0;
      } else if (a.value == kRefreshOn && phase_ == Phase::kDrawing) {
        PictureLine(std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks") + " read, " +
                    std::to_string(bytes_) + " bytes");
        PictureLine(std::to_string(spans_) + (spans_ == 1 ? " span" : " spans") + " drawn");
        phase_ = Phase::kShown;
      } else if ((a.value >> 8) == 0x00 && phase_ == Phase::kOpened) {
        // The mode set of the end, right after the header was accepted.
        PictureLine("width " + std::to_string(PictureWidth) + " is outside 16 to 640");
        phase_ = Phase::kEnded;
      }
      break;
    case AccessKind::kRead16:
      if (a.where == pc::kBiosDataSegment && a.offset == pc::kBdaKeyboardTail) {
        tail_just_read_ = true;
        tail_seen_ = a.value;
      } else if (tail_before && a.where == pc::kBiosDataSegment &&
                 a.offset == pc::kBdaKeyboardHead && phase_ == Phase::kShown &&
                 tail_seen_ != a.value) {
        WaitEnded();
      }
      break;
    default:
      break;
  }
}

void ShowTrace::MaskChanged(bool masked) {
  if (masked) {
    if (phase_ == Phase::kBetween) {
      phase_ = Phase::kOpening;
      // Copied at the mask, because the lines that use them are written later, when the show's
      // variables may have changed.
      number_ = PictureNumber;
      pending_status_ = IoStatus;
    } else if (phase_ == Phase::kDrawing) {
      // Spans and unmasks count only from the first mask after refresh off.
      decoding_ = true;
    }
    return;
  }
  if (phase_ == Phase::kOpening) {
    if (!PictureFile.open) {
      PictureLine(PictureFileName() + " cannot be opened");
      phase_ = Phase::kEnded;
    } else if (pending_status_ != 0) {
      PictureLine("opened " + PictureFileName() + ", but a failed file operation (status " +
                  std::to_string(pending_status_) + ") was still pending");
      phase_ = Phase::kEnded;
    } else {
      struct stat st {};
      // A length of -1 in the line means that fstat failed.
      const long long length = fstat(PictureFile.handle, &st) == 0 ? st.st_size : -1;
      PictureLine("opened " + PictureFileName() + " (" + std::to_string(length) + " bytes)");
      phase_ = Phase::kOpened;
      failure_told_ = false;
    }
  } else if (phase_ == Phase::kDrawing && decoding_) {
    ++blocks_;
    bytes_ += BytesRead;
    // Only the first failed read of a picture gets a line; the flag is cleared when the next one
    // opens.
    if (IoStatus != 0 && !failure_told_) {
      PictureLine("read " + std::to_string(blocks_) + " failed (status " +
                  std::to_string(IoStatus) + "); the next picture will not be opened");
      failure_told_ = true;
    }
  }
}

void ShowTrace::WaitEnded() {
  const uint16_t head = pc::gMachine.Bda16(pc::kBdaKeyboardHead);
  // The head holds the offset of the oldest waiting word within the BIOS data segment, so reading
  // through it shows the key without taking it out.
  const uint16_t word = pc::gMachine.Bda16(head);
  const std::string name = keys::KeyWordName(word);
  phase_ = Phase::kBetween;
  if (PendingScanCode != 0) {
    PictureLine("key " + name + " typed; the pending scan code " + std::to_string(PendingScanCode) +
                " is read in its place" + (PendingScanCode == kEscape ? ": the show ends" : ""));
    return;
  }
  // A zero word counts as character 3. Otherwise the low byte is the character: 1E61h reads as 97,
  // while 4800h reads as 0 and leaves scan code 72 pending.
  const uint8_t character = word == 0 ? 3 : static_cast<uint8_t>(word & 0xFF);
  std::string text = "key " + name + " read as " + std::to_string(character);
  if (character == 0) {
    text += ", scan code " + std::to_string(word >> 8) + " pending";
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
