// The page's in-memory files, run under node: DOS codes, reads at the end,
// the sticky status, and a show that finds a failure at its next open.
// Prints `N passed, N failed`.
#include "memory_files.hpp"

#include <stdio.h>

#include <string>
#include <vector>

#include "control/show.hpp"
#include "linux_platform.hpp"
#include "runner.hpp"
#include "scripted.hpp"

namespace {

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& what) {
  ++(ok ? g_passed : g_failed);
  printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
}

FileNameText Name(const char* text) {
  FileNameText name;
  name.Clear();
  name.Append(text);
  return name;
}

std::vector<uint8_t> Picture(uint16_t width, size_t runs) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  bytes.resize(2 + runs, 0x1F);
  return bytes;
}

void OpensAndTheirCodes() {
  memory_files::Clear();
  TakeIoStatus();
  Check(memory_files::Put("WERB001.PIC", Picture(640, 40)), "a picture is stored");
  struct Case {
    const char* name;
    uint16_t status;
  };
  const Case cases[] = {
      {"/show/WERB001.PIC", 0},      {"/show/WERB002.PIC", 2},     {"/show/werb001.pic", 2},
      {"/elsewhere/WERB001.PIC", 3}, {"/show/sub/WERB001.PIC", 3}, {"WERB001.PIC", 3},
  };
  for (const Case& c : cases) {
    FileObject file{};
    OpenFile(file, Name(c.name));
    const uint16_t status = TakeIoStatus();
    Check(status == c.status && file.open == (c.status == 0),
          std::string("open ") + c.name + " gives " + std::to_string(status));
    if (file.open) CloseFile(file);
  }
  for (const char* bad : {"", "a/b", ".", ".."}) {
    Check(!memory_files::Put(bad, {1}), std::string("no file named \"") + bad + "\"");
  }
  Check(memory_files::Names() == std::vector<std::string>{"WERB001.PIC"}, "the names");
}

void ReadsLengthAndClose() {
  memory_files::Clear();
  TakeIoStatus();
  memory_files::Put("WERB001.PIC", Picture(0x0123, 5000));
  FileObject file{};
  OpenFile(file, Name("/show/WERB001.PIC"));
  uint8_t buffer[4096] = {};
  Check(FileLength(file) == 5002, "the length");
  Check(ReadBlock(file, buffer, 2) == 2 && buffer[0] == 0x01 && buffer[1] == 0x23,
        "the header read");
  Check(ReadBlock(file, buffer, 4096) == 4096, "a whole block");
  Check(ReadBlock(file, buffer, 4096) == 904, "the rest, fewer bytes at the end");
  Check(ReadBlock(file, buffer, 4096) == 0, "nothing after the end");
  Check(FileLength(file) == 5002, "the length again, the position unchanged by it");
  // The page replaces the file meanwhile: the open file keeps what it had.
  memory_files::Put("WERB001.PIC", Picture(16, 1));
  Check(FileLength(file) == 5002, "an open file keeps its bytes when the page replaces them");
  Check(TakeIoStatus() == 0, "no failure in all that");
  CloseFile(file);
  Check(TakeIoStatus() == 0 && !file.open, "closed");
  CloseFile(file);
  Check(TakeIoStatus() == 6, "a second close: invalid handle (6)");
  Check(ReadBlock(file, buffer, 2) == 0 && TakeIoStatus() == 6, "a read when closed: 6, 0 bytes");
  Check(linux_platform::OpenFileCount() == 0, "nothing left open");
}

void StatusIsSticky() {
  memory_files::Clear();
  TakeIoStatus();
  memory_files::Put("WERB001.PIC", Picture(640, 10));
  FileObject file{};
  OpenFile(file, Name("/show/WERB001.PIC"));
  uint8_t buffer[16];
  linux_platform::FailNextRead(0x1E);
  ReadBlock(file, buffer, 2);
  CloseFile(file);
  OpenFile(file, Name("/show/WERB001.PIC"));
  Check(TakeIoStatus() == 0x1E,
        "a failed read, then a close and an open that succeed: the "
        "read's failure is still there");
  Check(TakeIoStatus() == 0, "taken once, then cleared");
  CloseFile(file);
  // DOS hands out 20 handles, five of them the standard devices'.
  std::vector<FileObject> files(16);
  for (FileObject& f : files) OpenFile(f, Name("/show/WERB001.PIC"));
  Check(files[14].open && !files[15].open && TakeIoStatus() == 4,
        "fifteen files open at once, the sixteenth fails with 4");
  linux_platform::ReleaseOpenFiles();
  TakeIoStatus();
}

// The show itself on these files: a close that fails while picture 1 is
// shown ends the show at picture 2, which exists.
void ShowFindsTheFailureAtTheNextOpen() {
  memory_files::Clear();
  for (const char* name : {"WERB001.PIC", "WERB002.PIC", "WERB003.PIC"}) {
    memory_files::Put(name, Picture(640, 30));
  }
  struct Case {
    bool fail_close;
    std::vector<uint16_t> keys;
    int code;
    size_t waits;
    // The picture number the front end is told at each wait, which it takes
    // from the file opened as these files tell it.
    std::vector<uint16_t> numbers;
  };
  const Case cases[] = {
      {false, {}, ExitNoPicture, 3, {1, 2, 3}},
      {false, {front::kKeySpace, front::kKeyEsc}, ExitEscape, 2, {1, 2}},
      {true, {}, ExitNoPicture, 1, {1}},
  };
  for (const Case& c : cases) {
    front::ScriptedFrontEnd scripted;
    scripted.keys = c.keys;
    size_t waits = 0;
    std::vector<uint16_t> numbers;
    scripted.on_wait = [&](uint16_t number) {
      if (c.fail_close && waits == 0) linux_platform::FailNextClose(0x1F);
      ++waits;
      numbers.push_back(number);
    };
    front::ShowSetup setup;
    setup.program_path = std::string(memory_files::kShowFolder) + "werbshow";
    setup.front = &scripted;
    const int code = front::RunShow(setup);
    Check(code == c.code && waits == c.waits, "show ends with " + std::to_string(code) + " after " +
                                                  std::to_string(waits) + " pictures (" +
                                                  std::to_string(c.code) + " after " +
                                                  std::to_string(c.waits) + " wanted)");
    Check(numbers == c.numbers, "the waits are told the numbers of the pictures opened");
    Check(linux_platform::OpenFileCount() == 0, "the show's files are closed at its end");
  }
}

}  // namespace

int main() {
  OpensAndTheirCodes();
  ReadsLengthAndClose();
  StatusIsSticky();
  ShowFindsTheFailureAtTheNextOpen();
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
