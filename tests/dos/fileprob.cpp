// FILEPROB.COM: the DOS file service and its critical-error handler at work,
// with the status that each step leaves. It runs the same steps every time
// and adds one line to FILES.TXT:
//   "missing S open S read N S fault N pending S taken S again N S closed S"
// the status (S) taken after opening a file that does not exist, after
// opening DATA.BIN, after reading 4 bytes (N of them came), after reading 4
// more, after closing and opening DATA.BIN again (what is still pending),
// after taking it once more, after reading the first 4 bytes again, and
// after closing the file twice. FAULT.COM, run before it, makes one of those
// calls fail with a critical error.
#include "dos_services.hpp"
#include "platform/platform.hpp"
#include "text_line.hpp"

[[noreturn]] void WerbshowMain();

namespace {

struct Line : TextLine<200> {
  using TextLine::Add;
  void Step(const char* name, uint16_t value) {
    if (length != 0) Add(" ");
    Add(name);
    Add(" ");
    Add(value);
  }
};

FileNameText Name(const char* s) {
  FileNameText name;
  name.Clear();
  name.Append(s);
  return name;
}

// Adds the line to FILES.TXT, which the first run creates.
void Append(Line& line) {
  static const char kName[] = "FILES.TXT";
  line.Add("\r\n");
  dos::Call open{0x3D01, 0, 0, dos::Near(kName)};
  if (dos::Int21(open)) {
    open = dos::Call{0x3C00, 0, 0, dos::Near(kName)};
    if (dos::Int21(open)) return;
  }
  const uint16_t handle = open.ax;
  dos::Call end{0x4202, handle, 0, 0};
  dos::Int21(end);
  dos::Call write{0x4000, handle, line.length, dos::Near(line.chars)};
  dos::Int21(write);
  dos::Call close{0x3E00, handle, 0, 0};
  dos::Int21(close);
}

}  // namespace

void WerbshowMain() {
  PlatformStartup();
  Line line{};
  uint8_t buffer[4];
  FileObject file{};
  OpenFile(file, Name("NOFILE.PIC"));
  line.Step("missing", TakeIoStatus());
  OpenFile(file, Name("DATA.BIN"));
  line.Step("open", TakeIoStatus());
  uint16_t count = ReadBlock(file, buffer, sizeof buffer);
  line.Step("read", count);
  line.Add(" ");
  line.Add(TakeIoStatus());
  line.Step("fault", ReadBlock(file, buffer, sizeof buffer));
  CloseFile(file);
  OpenFile(file, Name("DATA.BIN"));
  line.Step("pending", TakeIoStatus());
  line.Step("taken", TakeIoStatus());
  count = ReadBlock(file, buffer, sizeof buffer);
  line.Step("again", count);
  line.Add(" ");
  line.Add(TakeIoStatus());
  CloseFile(file);
  CloseFile(file);
  line.Step("closed", TakeIoStatus());
  Append(line);
  EndProgram(0);
}
