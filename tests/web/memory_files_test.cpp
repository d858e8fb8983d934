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
      {"/show/WERB001.PIC", 0},      {"/show/WERB002.PIC", 2},     {"/show/werb001.pic", 0},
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

// Names are found as the show finds them on disk: the exact name first,
// otherwise the first in byte order equal ignoring the case of ASCII letters.
void NamesIgnoringCase() {
  memory_files::Clear();
  for (const char* name : {"werb001.pic", "WERB001.PIC", "Werb002.PIC", "werb002.pic", "wErB003.pic",
                           "WERB004.PİC"}) {
    memory_files::Put(name, Picture(640, 1));
  }
  struct Case {
    const char* wanted;
    const char* found;
  };
  const Case cases[] = {
      {"WERB001.PIC", "WERB001.PIC"}, {"werb001.pic", "werb001.pic"},
      {"WERB002.PIC", "Werb002.PIC"}, {"werb002.PIC", "Werb002.PIC"},
      {"WERB003.PIC", "wErB003.pic"}, {"WERB004.PIC", ""},
      {"WERB005.PIC", ""},
  };
  for (const Case& c : cases) {
    const std::string found = memory_files::Lookup(c.wanted);
    Check(found == c.found, std::string(c.wanted) + " finds \"" + found + "\"");
    FileObject file{};
    OpenFile(file, Name((std::string("/show/") + c.wanted).c_str()));
    Check(TakeIoStatus() == (*c.found ? 0 : 2), std::string("and opens it: ") + c.wanted);
    if (file.open) CloseFile(file);
  }
}

// A file announced but not given is asked for when it is opened, and so is a
// name not there; what the page answers decides the open.
void OpensAskThePage() {
  static std::vector<std::string> asked;
  static int answer;
  memory_files::Clear();
  memory_files::Announce("werb001.pic");
  memory_files::Announce("WERB002.PIC");
  // The page answers 1 only when it changed the folder.
  memory_files::SetBringer([](const std::string& name) {
    asked.push_back(name);
    if (name == "werb001.pic") return memory_files::Put(name, Picture(16, 3)) ? 1 : 0;
    if (name == "WERB002.PIC" && memory_files::Lookup(name) == name) {
      memory_files::Forget(name);  // it could not be read
      return 1;
    }
    if (name == "WERB003.PIC" && answer == 1) return memory_files::Put(name, Picture(16, 4)) ? 1 : 0;
    return 0;
  });
  struct Case {
    const char* name;
    int answer;  // 1: the page gives WERB003.PIC when asked
    uint16_t status;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"WERB001.PIC", 1, 0, {"werb001.pic"}},
      {"WERB001.PIC", 1, 0, {}},  // given by now: not asked again
      {"WERB002.PIC", 1, 2, {"WERB002.PIC", "WERB002.PIC"}},
      {"WERB003.PIC", 0, 2, {"WERB003.PIC"}},
      {"WERB003.PIC", 1, 0, {"WERB003.PIC"}},
  };
  for (const Case& c : cases) {
    asked.clear();
    answer = c.answer;
    FileObject file{};
    OpenFile(file, Name((std::string("/show/") + c.name).c_str()));
    const uint16_t status = TakeIoStatus();
    Check(status == c.status && asked == c.asked,
          std::string("open ") + c.name + " with the page answering " + std::to_string(c.answer) +
              ": status " + std::to_string(status) + ", asked " + std::to_string(asked.size()));
    if (file.open) CloseFile(file);
  }
  memory_files::SetBringer(nullptr);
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
  NamesIgnoringCase();
  OpensAskThePage();
  ShowFindsTheFailureAtTheNextOpen();
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
