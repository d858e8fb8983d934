// libFuzzer target: arbitrary bytes as a show of one to four picture files,
// run through the whole show on the modelled PC. Every access the show makes
// must stay inside the machine: display memory at A000h, the BIOS data area,
// the Graphics Controller and the interrupt mask ports.
//
// Input: the first byte picks the number of files (1 to 4); each file but
// the last takes a two-byte length (low byte first) and that many bytes; the
// last takes the rest.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "control/show.hpp"
#include "machine.hpp"
#include "picture/block_reader.hpp"
#include "runner.hpp"
#include "scripted.hpp"
#include "show_folder.hpp"

namespace {

constexpr uint16_t kMostFiles = 4;

[[noreturn]] void Fail(const char* what, const pc::Access& a) {
  fprintf(stderr, "werb-fuzz: %s: kind %d where %04X offset %04X value %04X\n", what,
          static_cast<int>(a.kind), a.where, a.offset, a.value);
  abort();
}

struct Bounds : pc::AccessObserver {
  void Observe(const pc::Access& a) override {
    switch (a.kind) {
      case pc::AccessKind::kRead8:
      case pc::AccessKind::kWrite8:
      case pc::AccessKind::kRead16:
      case pc::AccessKind::kWrite16:
        if (a.where == pc::kVideoSegment) {
          // A word at FFFFh would reach past the end of display memory.
          if ((a.kind == pc::AccessKind::kRead16 || a.kind == pc::AccessKind::kWrite16) &&
              a.offset == 0xFFFF) {
            Fail("word access past display memory", a);
          }
          return;
        }
        if (a.where == pc::kBiosDataSegment && a.offset < pc::kBdaSize) return;
        Fail("memory access outside the machine", a);
      case pc::AccessKind::kOut8:
      case pc::AccessKind::kOut16:
      case pc::AccessKind::kIn8:
        if (a.where == pc::kPicMaskPort || a.where == pc::kGcIndexPort ||
            a.where == pc::kGcDataPort) {
          return;
        }
        Fail("port that the show does not use", a);
      case pc::AccessKind::kVideoBios:
      case pc::AccessKind::kKeyboardBios:
        return;
    }
    Fail("unknown access", a);
  }
};

front::ShowFolder& Folder() {
  static front::ShowFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  front::ShowFolder& folder = Folder();
  if (!folder.ok() || size == 0) return 0;
  const uint16_t files = static_cast<uint16_t>(1 + data[0] % kMostFiles);
  size_t pos = 1;
  for (uint16_t n = 1; n <= kMostFiles; ++n) {
    if (n > files) {
      unlink(folder.PicturePath(n).c_str());
      continue;
    }
    size_t length = size - pos;
    if (n < files && size - pos >= 2) {
      length = std::min<size_t>(data[pos] | data[pos + 1] << 8, size - pos - 2);
      pos += 2;
    }
    if (!folder.Put(n, std::vector<uint8_t>(data + pos, data + pos + length))) abort();
    pos += length;
  }

  Bounds bounds;
  front::ScriptedFrontEnd keys;
  front::ShowSetup setup;
  setup.program_path = folder.ProgramPath();
  setup.front = &keys;
  setup.observer = &bounds;
  const int code = front::RunShow(setup);
  // Every picture shown, or a width out of range: nothing else ends this show.
  if (code != ExitNoPicture && code != ExitBadWidth) {
    fprintf(stderr, "werb-fuzz: the show ended with %d\n", code);
    abort();
  }
  if (code == ExitNoPicture && keys.keys_typed() != files) {
    fprintf(stderr, "werb-fuzz: %zu keys for %u pictures\n", keys.keys_typed(), files);
    abort();
  }
  // The decoder's column never runs away from its row.
  if (Decoder.PictureWidth != 0 && Decoder.Column > Decoder.PictureWidth + 2 * kMaxRunLength) {
    fprintf(stderr, "werb-fuzz: column %u at width %u\n", Decoder.Column, Decoder.PictureWidth);
    abort();
  }
  return 0;
}
