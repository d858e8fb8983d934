/*
 * Translates bus accesses, BIOS calls and file operations into ShowEvent values and passes them to
 * one sink, inside the call that reported them. Accesses come in through Observe, file operations
 * through the static Watch, which hands them to File; both paths meet in Tell, which stamps the
 * current picture number and header width on the event. Some meanings depend on what came before,
 * such as a tail read followed by a head read, so accesses must arrive complete and in order.
 */
#include "show_events.hpp"

#include <stdexcept>
#include <utility>

namespace front {

namespace {

constexpr uint16_t kRefreshOff = 0x1201;
constexpr uint16_t kRefreshOn = 0x1200;
constexpr uint8_t kRefreshControl = 0x36;  // BL of the refresh switch

// The number in a picture file's name, "...WERBnnn.PIC"; 0 for any other.
uint16_t PictureNumberIn(std::string_view name) {
  constexpr std::string_view kSuffix = ".PIC";
  // Seven characters and the suffix make the shortest name accepted. For "WERB012.PIC", 11 long,
  // the three digits start at index 11 - 7 = 4, and "012" gives 12.
  if (name.size() < 7 + kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return 0;
  }
  uint16_t number = 0;
  for (char c : name.substr(name.size() - 7, 3)) {
    if (c < '0' || c > '9') return 0;
    number = static_cast<uint16_t>(number * 10 + (c - '0'));
  }
  return number;
}

ShowEvent Event(ShowEventKind kind, uint16_t value = 0) {
  ShowEvent e;
  e.kind = kind;
  e.value = value;
  return e;
}

}  // namespace

ShowEvents::ShowEvents(std::function<void(const ShowEvent&)> sink) : sink_(std::move(sink)) {
  // Throwing here means the destructor does not run, so a watcher that was refused is not removed
  // either.
  if (!AddFileWatcher(&ShowEvents::Watch, this)) {
    throw std::length_error("more readers of the show's events than the file service can tell");
  }
}

ShowEvents::~ShowEvents() {
  RemoveFileWatcher(&ShowEvents::Watch, this);
}

void ShowEvents::Tell(ShowEvent event) {
  event.picture = picture_;
  // High byte first: 01h 40h make 320.
  event.header_width = static_cast<uint16_t>(header_[0] << 8 | header_[1]);
  sink_(event);
}

void ShowEvents::Observe(const pc::Access& a) {
  const bool tail_before = tail_just_read_;
  // The mark lasts for one access only, so a poll is a tail read with the head read directly after
  // it; any access between them breaks the pair.
  tail_just_read_ = false;
  switch (a.kind) {
    case pc::AccessKind::kOut8:
      if (a.where == pc::kPicMaskPort) {
        Tell(Event((a.value & 0x02) != 0 ? ShowEventKind::kMask : ShowEventKind::kUnmask));
      } else if (a.where == pc::kGcIndexPort && a.value == 0x00) {
        Tell(Event(ShowEventKind::kPixelPlotted));
      } else if (a.where == pc::kGcDataPort && a.value == 0xFF) {
        Tell(Event(ShowEventKind::kGraphicsRestored));
      }
      break;
    case pc::AccessKind::kOut16:
      if (a.where == pc::kGcIndexPort && (a.value & 0xFF) == 0x00) {
        Tell(Event(ShowEventKind::kSpanDrawn, static_cast<uint16_t>(a.value >> 8)));
      }
      break;
    case pc::AccessKind::kWrite8:
    case pc::AccessKind::kWrite16:
      if (a.where == pc::kVideoSegment) {
        Tell(Event(ShowEventKind::kDisplayWritten, a.offset));
      } else if (a.kind == pc::AccessKind::kWrite16 && a.where == pc::kBiosDataSegment &&
                 a.offset == pc::kBdaKeyboardTail) {
        Tell(Event(ShowEventKind::kBufferFlushed));
      }
      break;
    case pc::AccessKind::kRead16:
      if (a.where == pc::kBiosDataSegment && a.offset == pc::kBdaKeyboardTail) {
        tail_just_read_ = true;
        tail_ = a.value;
      } else if (tail_before && a.where == pc::kBiosDataSegment &&
                 a.offset == pc::kBdaKeyboardHead) {
        ShowEvent e = Event(ShowEventKind::kKeyPoll);
        // Equal head and tail mean an empty buffer; otherwise the head is the offset of the
        // waiting key word in the BIOS data area.
        e.ok = tail_ != a.value;
        if (e.ok) {
          e.key = pc::gMachine.Bda16(a.value);
          e.pending_scan_code = pending_scan_code_;
          pending_scan_code_ = 0;  // the key read that follows returns it
        }
        Tell(e);
      }
      break;
    case pc::AccessKind::kVideoBios:
      if (a.value == kRefreshOff && (a.offset & 0xFF) == kRefreshControl) {
        Tell(Event(ShowEventKind::kRefreshOff));
      } else if (a.value == kRefreshOn && (a.offset & 0xFF) == kRefreshControl) {
        Tell(Event(ShowEventKind::kRefreshOn));
      } else if ((a.value >> 8) == 0x00) {
        Tell(Event(ShowEventKind::kModeSet, static_cast<uint16_t>(a.value & 0x7F)));
      }
      break;
    case pc::AccessKind::kKeyboardBios:
      if ((a.value >> 8) == 0x00) {
        // The call is seen as it begins: the key it takes is the one at the
        // head, unless the buffer is empty and the key comes while it waits.
        ShowEvent e = Event(ShowEventKind::kKeyRead);
        e.ok = !pc::gMachine.KeyboardBufferEmpty();
        if (e.ok) {
          // Two steps: the inner read gives the head pointer, the outer one the key word it points
          // to. Up, 4800h, has character 0 and so leaves 48h pending.
          e.key = pc::gMachine.Bda16(pc::gMachine.Bda16(pc::kBdaKeyboardHead));
          // An extended key (character 0; key word 0 is Ctrl-Break) leaves
          // its scan code pending for the next read.
          if (e.key != 0 && (e.key & 0xFF) == 0)
            pending_scan_code_ = static_cast<uint8_t>(e.key >> 8);
        }
        Tell(e);
      }
      break;
    default:
      break;
  }
}

void ShowEvents::Watch(const FileOperation& operation, void* self) {
  static_cast<ShowEvents*>(self)->File(operation);
}

void ShowEvents::File(const FileOperation& op) {
  using Kind = FileOperation::Kind;
  ShowEvent e = Event(ShowEventKind::kFileOpened);
  e.ok = op.open;
  e.status = op.status;
  switch (op.kind) {
    case Kind::kOpen:
      e.name = std::string_view(op.name, op.name_length);
      e.length = op.length;
      // Set before Tell, and also for an open that failed, so the event already carries the number
      // of the file it is about.
      picture_ = PictureNumberIn(e.name);
      break;
    case Kind::kRead:
      e.kind = ShowEventKind::kFileRead;
      // A count of 1 replaces only the first header byte and a count of 0 neither; the old bytes
      // stay and still form header_width.
      e.value = op.count;
      // Every read of the show goes to the start of the one read buffer.
      for (uint16_t i = 0; i < op.count && i < 2; ++i) header_[i] = op.data[i];
      break;
    case Kind::kClose:
      e.kind = ShowEventKind::kFileClosed;
      break;
  }
  Tell(e);
}

}  // namespace front
