// Files on DOS through INT 21h: open (3Dh, read and write access), read
// (3Fh), seek (42h), close (3Eh). A failure lands in IoStatus as the DOS
// error code, or as 150 plus the critical-error code when the critical-error
// handler failed the call.
#include "dos_services.hpp"
#include "hardware/bus.hpp"
#include "platform/platform.hpp"

namespace {

constexpr uint16_t kCriticalBase = 150;
constexpr uint16_t kInvalidHandle = 6;

// One file call: on failure the status gets its code. Returns true on success.
bool FileCall(dos::Call& c) {
  CriticalErrorSeen = 0;
  const bool failed = dos::Int21(c);
  if (!failed) return true;
  SetIoFailure(CriticalErrorSeen != 0
                   ? static_cast<uint16_t>(kCriticalBase + bus::Low(CriticalErrorCode))
                   : c.ax);
  return false;
}

// Seek (AH=42h) with `method` 0 (from the start), 1 (from here) or 2 (from the
// end). Returns the new position, or -1 after a failure.
int32_t Seek(const FileObject& file, uint8_t method, int32_t distance) {
  const uint32_t d = static_cast<uint32_t>(distance);
  dos::Call c{static_cast<uint16_t>(0x4200u | method), static_cast<uint16_t>(file.handle),
              static_cast<uint16_t>(d >> 16), static_cast<uint16_t>(d & 0xFFFF)};
  if (!FileCall(c)) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(c.dx) << 16 | c.ax);
}

}  // namespace

void OpenFile(FileObject& file, const FileNameText& name) {
  file.name.Assign(name);
  file.open = false;
  file.record_size = 1;
  file.handle = 0;
  dos::Call c{0x3D02, 0, 0, dos::Near(file.name.chars)};  // access mode 2: read and write
  if (!FileCall(c)) return;
  file.handle = c.ax;
  file.open = true;
}

// A file that is not open has no handle: handle 0 would be standard input.
uint16_t ReadBlock(FileObject& file, uint8_t* buffer, uint16_t count) {
  if (!file.open) {
    SetIoFailure(kInvalidHandle);
    return 0;
  }
  dos::Call c{0x3F00, static_cast<uint16_t>(file.handle), count, dos::Near(buffer)};
  if (!FileCall(c)) return 0;
  return c.ax;
}

int32_t FileLength(FileObject& file) {
  if (!file.open) {
    SetIoFailure(kInvalidHandle);
    return 0;
  }
  const int32_t here = Seek(file, 1, 0);
  if (here < 0) return 0;
  const int32_t length = Seek(file, 2, 0);
  Seek(file, 0, here);
  return length < 0 ? 0 : length;
}

void CloseFile(FileObject& file) {
  if (!file.open) {
    SetIoFailure(kInvalidHandle);
    return;
  }
  dos::Call c{0x3E00, static_cast<uint16_t>(file.handle), 0, 0};
  file.open = false;
  FileCall(c);
}
