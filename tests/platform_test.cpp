// The platform services: start-up, console (text modes and key reads through
// the modelled BIOS), texts and paths, the file service with its sticky
// status, and the end of the process.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "access_log.hpp"
#include "control/show.hpp"
#include "linux_platform.hpp"
#include "machine.hpp"
#include "picture/block_reader.hpp"
#include "show_folder.hpp"

namespace {

using pc::Access;
using pc::AccessKind;
using werbtest::AccessLog;

pc::Machine& M() {
  return pc::gMachine;
}

// Goes by the stored length and not by the terminator, so a wrong length shows up in the
// comparison.
template <uint16_t N>
std::string Str(const Text<N>& text) {
  return std::string(text.chars, text.length);
}

// Append adds to what the text already holds, so the text is cleared first. Characters beyond N
// are dropped, which some tests rely on.
template <uint16_t N>
Text<N> MakeText(const std::string& s) {
  Text<N> text;
  text.Clear();
  text.Append(s.c_str());
  return text;
}

void StartMachine(uint8_t mode, uint8_t rows) {
  pc::Settings s;
  s.start_mode = mode;
  s.start_rows = rows;
  M().Reset(s);
}

// Runs `body` in a child process and returns its exit status, or -1 when it
// did not exit normally within a few seconds.
template <typename Body>
int InChild(Body body) {
  // Output still in the stdio buffers would be copied into the child and could be printed twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A child that hangs is ended by SIGALRM. It has then not exited normally, so the caller gets
    // -1, which no exit status from 0 to 255 can be mistaken for.
    alarm(10);
    body();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// --- Console ---

TEST(Console, StartupRecordsTheTextModeInForce) {
  // text_mode holds the BIOS mode in its low byte and 1 in its high byte when the screen has more
  // than 25 rows: mode 3 with 28, 43 or 50 rows gives 0x0103 each time.
  const struct {
    uint8_t start_mode, start_rows;
    uint16_t text_mode;
    uint8_t mode_after;
  } cases[] = {
      {0x03, 25, 0x0003, 0x03}, {0x07, 25, 0x0007, 0x07}, {0x01, 25, 0x0001, 0x01},
      {0x03, 28, 0x0103, 0x03}, {0x03, 43, 0x0103, 0x03}, {0x03, 50, 0x0103, 0x03},
      {0x12, 25, 0x0003, 0x03},  // a graphics mode: text mode 3 is set
      {0x13, 25, 0x0003, 0x03}, {0x04, 25, 0x0003, 0x03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "start mode " << int{c.start_mode} << ", " << int{c.start_rows} << " rows");
    StartMachine(c.start_mode, c.start_rows);
    // Both variables start with values that no case expects, so a pass means ConsoleStartup set
    // them.
    CurrentTextMode = 0xFFFF;
    BreakChecking = false;
    ConsoleStartup();
    EXPECT_EQ(CurrentTextMode, c.text_mode);
    EXPECT_EQ(M().VideoMode(), c.mode_after);
    EXPECT_TRUE(BreakChecking);
  }
}

TEST(Console, SetTextModeSetsTheModeAndTheFont) {
  // The low byte asks for the mode, and one that is no text mode becomes 3. A high byte that is
  // not zero, 1 or 2 here, asks for the small font and so for 50 rows.
  const struct {
    uint16_t mode;
    uint8_t bios_mode, rows;
    bool font;
  } cases[] = {
      {0x0003, 3, 25, false}, {0x0007, 7, 25, false}, {0x0000, 0, 25, false},
      {0x0012, 3, 25, false},  // not a text mode: 3
      {0x00FF, 3, 25, false}, {0x0103, 3, 50, true},  {0x0203, 3, 50, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "SetTextMode(" << c.mode << ")");
    // Starting in graphics mode 0x12 makes every case a real change of mode.
    StartMachine(0x12, 25);
    AccessLog log;
    SetTextMode(c.mode);
    EXPECT_EQ(M().VideoMode(), c.bios_mode);
    EXPECT_EQ(M().TextRows(), c.rows);
    // The order counts: setting a mode brings back its default font, so the 8x8 font (AX = 0x1112)
    // has to be loaded after it. Comparing the whole log also rules out further accesses.
    std::vector<Access> want = {{AccessKind::kVideoBios, 0x10, 0x0000, c.bios_mode}};
    if (c.font) want.push_back({AccessKind::kVideoBios, 0x10, 0x0000, 0x1112});
    EXPECT_EQ(log.Accesses(), want);
  }
}

TEST(Console, FiftyRowsAtStartComeBackWithTheSavedMode) {
  StartMachine(0x03, 50);
  ConsoleStartup();
  const uint16_t saved = CurrentTextMode;
  EXPECT_EQ(saved >> 8, 1);
  // AH = 0 sets the mode in AL, here graphics mode 0x12. That loses the 50 rows, which only the
  // saved word can then bring back.
  uint16_t ax = 0x0012, bx = 0, cx = 0, dx = 0;
  M().VideoBios(ax, bx, cx, dx);
  SetTextMode(saved);
  EXPECT_EQ(M().VideoMode(), 3);
  EXPECT_EQ(M().TextRows(), 50);
}

TEST(Console, ReadConsoleKeyTurnsKeyWordsIntoCharacters) {
  // A key word has the scan code in its high byte and the character in its low byte. F1 is 0x3B00:
  // with no character the first read gives 0 and the second the scan code, 0x3B or 59. The word
  // 0x0000 of Ctrl-Break reads as 3, the same as Ctrl-C.
  const struct {
    const char* what;
    uint16_t key_word;
    std::vector<uint8_t> reads;
  } cases[] = {
      {"F1", 0x3B00, {0, 59}},        {"Alt-X", 0x2D00, {0, 45}}, {"Ctrl-Break", 0x0000, {3}},
      {"Ctrl-C", 0x2E03, {3}},        {"Esc", 0x011B, {27}},      {"Space", 0x3920, {32}},
      {"grey arrow", 0x48E0, {0xE0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    M().Reset(pc::Settings{});
    PendingScanCode = 0;
    M().TypeKey(c.key_word);
    // With another key waiting, a second read that went to the keyboard instead of PendingScanCode
    // would give 'a' too early.
    M().TypeKey(0x1E61);  // the next key stays in the buffer throughout
    for (const uint8_t want : c.reads) EXPECT_EQ(ReadConsoleKey(), want);
    EXPECT_EQ(PendingScanCode, 0);
    // The BIOS data area holds the offset of the buffer's head at 0x1A. The inner read fetches
    // that offset and the outer one the key word stored there.
    EXPECT_EQ(M().Bda16(M().Bda16(0x1A)), 0x1E61);
    EXPECT_EQ(ReadConsoleKey(), 'a');
  }
  // The machine is shared by the tests in this program, so it is left in its default state.
  M().Reset(pc::Settings{});
}

// --- Texts and paths ---

TEST(Texts, NumberToTextGivesPlainDigits) {
  const struct {
    uint16_t n;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}, {999, "999"}, {65535, "65535"}};
  for (const auto& c : cases) EXPECT_EQ(Str(NumberToText(c.n)), c.text) << c.n;
}

TEST(Texts, StoringALongerTextKeepsItsFirstCharacters) {
  Text<3> t = MakeText<3>("WERB");
  EXPECT_EQ(Str(t), "WER");
  // The text has room for a terminator beyond its N characters: index 3 in a Text<3>.
  EXPECT_EQ(t.chars[3], '\0');
}

TEST(Paths, DosDirectoryEndsAtTheLastBackslashOrColon) {
  // The three folders lie below, at and above the limit of 67 characters. The longest loses its
  // end when cut, its closing backslash included.
  const std::string dir64 = "C:\\" + std::string(60, 'D') + "\\";  // 64 characters
  const std::string dir70 = "C:\\" + std::string(66, 'E') + "\\";  // 70 characters
  const std::string dir67 = "C:\\" + std::string(63, 'F') + "\\";  // 67 characters
  const struct {
    std::string path, dir;
  } cases[] = {
      {"", ""},
      {"WERBSHOW.COM", ""},
      {"A:WERBSHOW.COM", "A:"},
      {"A:", "A:"},
      {"C:\\WERBSHOW.COM", "C:\\"},
      {"C:\\SHOWS\\WERBSHOW.COM", "C:\\SHOWS\\"},
      {"C:\\SHOWS\\A:B", "C:\\SHOWS\\A:"},
      {"C:/SHOWS/WERBSHOW.COM", "C:"},  // "/" is no separator here
      {dir64 + "WERBSHOW.COM", dir64},
      {dir67 + "WERBSHOW.COM", dir67},
      {dir70 + "WERBSHOW.COM", dir70.substr(0, 67)},  // cut to 67
      {std::string(100, 'X') + "\\Y", std::string(67, 'X')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto path = MakeText<255>(c.path);
    const Text<67> dir = PathDirectoryWith<67>(path, "\\:", 67);
    EXPECT_EQ(Str(dir), c.dir);
  }
}

TEST(Paths, LinuxDirectoryEndsAtTheLastSlashUncut) {
  // 403 characters, far beyond the 67 at which the DOS form cuts.
  const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/";
  const struct {
    std::string path, dir;
  } cases[] = {
      {"/usr/local/bin/werbshow", "/usr/local/bin/"},
      {"/werbshow", "/"},
      {"werbshow", ""},
      {"/shows/a\\b:c/werbshow", "/shows/a\\b:c/"},  // "\" and ":" are name characters
      {deep + "werbshow", deep},                     // no cut at 67
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Str(PathDirectory(MakeText<kProgramPathLimit>(c.path))), c.dir);
  }
}

TEST(Paths, ProgramPathIsThePathTheProgramWasStartedBy) {
  const std::string started = linux_platform::StartedPath();
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started[0], '/');
  struct stat by_path, running;
  ASSERT_EQ(stat(started.c_str(), &by_path), 0) << started;
  ASSERT_EQ(stat("/proc/self/exe", &running), 0);
  // Inode and device together identify a file, so this holds even when the started path and
  // /proc/self/exe spell it differently, as through a link.
  EXPECT_EQ(by_path.st_ino, running.st_ino);
  EXPECT_EQ(by_path.st_dev, running.st_dev);

  // The program path is state of the whole process, so the test puts it back for those after it.
  const std::string saved = linux_platform::GetProgramPath();
  linux_platform::SetProgramPath("/shows/one/werbshow");
  EXPECT_EQ(Str(ProgramPath()), "/shows/one/werbshow");
  linux_platform::SetProgramPath(saved);
}

// --- Start-up and end ---

TEST(Process, StartupZeroesTheProgramState) {
  struct sigaction before;
  // PlatformStartup changes how SIGINT is handled. The old action is restored at the end, so that
  // the test program answers Ctrl-C as before.
  sigaction(SIGINT, nullptr, &before);
  // Fifty rows make the expected text mode 0x0103, which neither zeroing nor the 0x1234 stored
  // below would give.
  StartMachine(0x03, 50);
  IoStatus = 9;
  PendingScanCode = 59;
  CurrentTextMode = 0x1234;
  BreakChecking = false;
  // Every other program variable, left non-zero by a show before.
  const struct {
    const char* name;
    void* at;
    size_t size;
  } variables[] = {
      {"SavedTextMode", &SavedTextMode, sizeof SavedTextMode},
      {"VgaPresent", &VgaPresent, sizeof VgaPresent},
      {"PictureNumber", &PictureNumber, sizeof PictureNumber},
      {"ProgramDirectory", &ProgramDirectory, sizeof ProgramDirectory},
      {"PictureDigits", &PictureDigits, sizeof PictureDigits},
      {"PictureName", &PictureName, sizeof PictureName},
      {"PictureFile", &PictureFile, sizeof PictureFile},
      {"PictureWidth", &PictureWidth, sizeof PictureWidth},
      {"ReadBuffer", ReadBuffer, sizeof ReadBuffer},
      {"BytesRead", &BytesRead, sizeof BytesRead},
      {"BlockCount", &BlockCount, sizeof BlockCount},
      {"Decoder", &Decoder, sizeof Decoder},
  };
  for (const auto& v : variables) memset(v.at, 0x01, v.size);  // 1: true for a bool
  PlatformStartup();
  // These four are checked by value, since two of them do not end as zero: start-up goes on to
  // turn break checking on and to record the text mode.
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(PendingScanCode, 0);
  EXPECT_TRUE(BreakChecking);
  EXPECT_EQ(CurrentTextMode, 0x0103);
  for (const auto& v : variables) {
    const uint8_t* bytes = static_cast<const uint8_t*>(v.at);
    size_t non_zero = 0;
    for (size_t i = 0; i < v.size; ++i) non_zero += bytes[i] != 0;
    EXPECT_EQ(non_zero, 0u) << v.name;
  }
  sigaction(SIGINT, &before, nullptr);
  M().Reset(pc::Settings{});
}

TEST(Process, EndProgramEndsWithTheExitCode) {
  for (const int code : {0, 3, 4, 255}) {
    EXPECT_EQ(InChild([code] { EndProgram(static_cast<uint8_t>(code)); }), code);
  }
  // The end handler hears the code first (the front end closes its display).
  static uint8_t heard;
  EXPECT_EQ(InChild([] {
              linux_platform::SetEndHandler([](uint8_t code) {
                heard = code;
                _exit(100 + heard);
              });
              // An exit status of 104 is 100 plus the code heard. A plain 4 would mean that the
              // program ended without asking the handler.
              EndProgram(4);
            }),
            104);
}

TEST(Process, CtrlCEndsWithExitCode255AtTheNextFileOperation) {
  EXPECT_EQ(InChild([] {
              PlatformStartup();
              // The signal has to end the program by the time OpenFile is done; the _exit(1) is
              // reached only if OpenFile returns.
              raise(SIGINT);
              FileObject file{};
              OpenFile(file, MakeText<kFileNameLimit>("/nonexistent/WERB001.PIC"));
              _exit(1);
            }),
            255);
  // Started with SIGINT ignored (a background job): it stays ignored.
  EXPECT_EQ(InChild([] {
              // Ignored before start-up, as a shell does for background jobs. The status 2 of the
              // missing file then shows that OpenFile ran to its normal end.
              signal(SIGINT, SIG_IGN);
              PlatformStartup();
              raise(SIGINT);
              FileObject file{};
              OpenFile(file, MakeText<kFileNameLimit>("/nonexistent/WERB001.PIC"));
              EndProgram(static_cast<uint8_t>(TakeIoStatus()));
            }),
            2);
  // EndProgram puts back the handler that was there before.
  EXPECT_EQ(InChild([] {
              // Sets a known action first, since the test program may itself have been started
              // with SIGINT ignored. The end handler then looks at what is in force while the
              // program ends: 50 for the default, 51 for anything else.
              signal(SIGINT, SIG_DFL);
              PlatformStartup();
              linux_platform::SetEndHandler([](uint8_t) {
                struct sigaction now;
                sigaction(SIGINT, nullptr, &now);
                _exit(now.sa_handler == SIG_DFL ? 50 : 51);
              });
              EndProgram(0);
            }),
            50);
}

// --- Files ---

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.dir();
    // The status and the planned faults outlive a test, so they are cleared both before and after
    // each one.
    TakeIoStatus();
    linux_platform::ClearFaults();
    // Counted before the test and compared in TearDown, so a test that leaves a file open, or a
    // service that loses a descriptor, fails.
    open_before_ = linux_platform::OpenFileCount();
  }
  void TearDown() override {
    linux_platform::ClearFaults();
    TakeIoStatus();
    EXPECT_EQ(linux_platform::OpenFileCount(), open_before_);
  }
  // Writes with system calls and not through the file service, so neither the open count nor the
  // watchers notice. It uses EXPECT because ASSERT needs a function that returns void.
  std::string Make(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return path;
  }
  std::string MakeDir(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
  }
  static FileNameText Name(const std::string& path) { return MakeText<kFileNameLimit>(path); }

  front::ShowFolder folder_;  // removed with all it holds
  std::string dir_;
  int open_before_ = 0;
};

TEST_F(Files, OpenReadsThroughADescriptorThatCannotWriteAndClosesOnExec) {
  const std::string path = Make("WERB001.PIC", "AB");
  FileObject file{};
  OpenFile(file, Name(path));
  ASSERT_EQ(TakeIoStatus(), 0);
  ASSERT_TRUE(file.open);
  EXPECT_EQ(file.record_size, 1);
  EXPECT_EQ(Str(file.name), path);
  const int fl = fcntl(file.handle, F_GETFL);
  // The access mode is a field of two bits and not a flag, and O_RDONLY is 0, so it has to be
  // masked out and compared.
  EXPECT_EQ(fl & O_ACCMODE, O_RDONLY);  // nothing can be written through it
  EXPECT_EQ(fl & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(file.handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(linux_platform::OpenFileCount(), open_before_ + 1);
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_FALSE(file.open);
}

TEST_F(Files, WhatCannotBeOpenedForReadingAndWritingFailsLikeAMissingFile) {
  const std::string plain = Make("plain", "x");
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait here for ever.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The FIFO and the device do exist, yet they give 2 as a missing file does, while a directory
  // gives 5. A path that leads through a file or is too long gives 3.
  const struct {
    std::string path;
    uint16_t status;
  } cases[] = {
      {dir_ + "/WERB001.PIC", 2},            // missing
      {dir_ + "/nodir/WERB001.PIC", 2},      // missing folder
      {plain + "/WERB001.PIC", 3},           // a file where a folder should be
      {MakeDir("WERB002.PIC"), 5},           // a directory
      {fifo, 2},                             // a FIFO, which must not hold the show
      {"/dev/null", 2},                      // a device
      {std::string("/").append(PATH_MAX, 'x'), 3}  // longer than any path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    FileObject file{};
    OpenFile(file, Name(c.path));
    EXPECT_EQ(TakeIoStatus(), c.status);
    EXPECT_FALSE(file.open);
    EXPECT_EQ(linux_platform::OpenFileCount(), open_before_);
  }
}

TEST_F(Files, ReadOnlyFileFailsLikeAMissingOne) {
  const std::string path = Make("WERB001.PIC", "AB");
  // As root, permission bits do not stop an open for writing; a read-only
  // mount does. Made in a mount namespace of a child's own.
  const int status = InChild([this, path] {
    // The steps build on each other: a mount namespace of its own, private so that nothing spreads
    // to the system outside, then the folder bound onto itself, because only a mount can be made
    // read-only. Exit code 200 says that one of them was not allowed.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(200);
    }
    FileObject file{};
    OpenFile(file, Name(path));
    // The status fits into the exit code; 201 stands for a file that opened although it should not
    // have.
    _exit(file.open ? 201 : TakeIoStatus());
  });
  if (status != 200) {
    EXPECT_EQ(status, 5);  // access denied
  }
  // For an ordinary user the permission bits are enough, so this half runs whether or not the
  // mount could be made.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    FileObject file{};
    OpenFile(file, Name(path));
    EXPECT_EQ(TakeIoStatus(), 5);
    EXPECT_FALSE(file.open);
  } else if (status == 200) {
    // Reached only as root and without the mount: neither way applies, so the test is reported as
    // skipped and not as passed.
    GTEST_SKIP() << "running as root without the right to make a read-only mount: "
                    "no way to make a file that opens for reading only";
  }
}

TEST_F(Files, ClosedStandardDescriptorsAreOpenedSoNoPictureBecomesOne) {
  const std::string path = Make("WERB001.PIC", "AB");
  // Which of 0, 1 and 2 are closed, as a bit set; for each, in a child: the
  // closed ones come back on /dev/null, and the picture gets a later number.
  for (int closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE(closed);
    const int status = InChild([&] {
      // Bit fd of `closed` stands for descriptor fd: 5 is binary 101 and closes 0 and 2. The
      // system hands out the lowest free number, so without the repair the picture would get one
      // of these.
      for (int fd = 0; fd < 3; ++fd) {
        if (closed & (1 << fd)) close(fd);
      }
      if (!linux_platform::OpenStandardDescriptors()) _exit(100);
      struct stat null_st {
      }, st{};
      stat("/dev/null", &null_st);
      for (int fd = 0; fd < 3; ++fd) {
        if ((closed & (1 << fd)) == 0) continue;
        // The device number identifies the null device, however the descriptor was opened.
        if (fstat(fd, &st) != 0 || st.st_rdev != null_st.st_rdev) _exit(101);
        const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        // Standard input must come back for reading, the two outputs for writing.
        if (mode != (fd == 0 ? O_RDONLY : O_WRONLY)) _exit(102);
      }
      FileObject file{};
      OpenFile(file, Name(path));
      _exit(file.open && file.handle > 2 ? 0 : 103);
    });
    EXPECT_EQ(status, 0);
  }
}

TEST_F(Files, ReadsDeliverWhatIsThereAndZeroAtTheEnd) {
  const std::string path = Make("WERB001.PIC", "ABCDEFG");
  FileObject file{};
  OpenFile(file, Name(path));
  ASSERT_TRUE(file.open);
  uint8_t buffer[16] = {};
  EXPECT_EQ(ReadBlock(file, buffer, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "AB");
  EXPECT_EQ(FileLength(file), 7);
  // Sixteen bytes are asked for and five are left of the seven. A short count is the normal way to
  // meet the end and sets no status.
  EXPECT_EQ(ReadBlock(file, buffer, 16), 5);  // the length left the position alone
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "CDEFG");
  EXPECT_EQ(ReadBlock(file, buffer, 16), 0);
  EXPECT_EQ(TakeIoStatus(), 0);  // the end is no failure
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
}

// Every file service tells its watchers what each operation did: the shared
// list keeps them in the order added, and a watcher may leave while told.
TEST_F(Files, WatchersAreToldEachOperationInTheOrderTheyWereAdded) {
  // A watcher is a plain function with a pointer passed back to it. Both recorders write into one
  // log, so its order shows who was told first.
  struct Recorder {
    std::string tag;
    std::vector<std::string>* log;
    bool leave_at_close = false;
    static void Watch(const FileOperation& op, void* self) {
      auto* r = static_cast<Recorder*>(self);
      std::string line = r->tag + " ";
      switch (op.kind) {
        case FileOperation::Kind::kOpen:
          // The last 11 characters are the file's own name, such as WERB001.PIC, which leaves out
          // the scratch folder that changes from run to run.
          line += "open " + std::string(op.name, op.name_length).substr(op.name_length - 11) +
                  " length " + std::to_string(op.length);
          break;
        case FileOperation::Kind::kRead:
          line += "read " + std::string(reinterpret_cast<const char*>(op.data), op.count);
          break;
        case FileOperation::Kind::kClose:
          line += "close";
          // Leaves the list while the list is being gone through. The second recorder must still
          // hear of this same close, as the expected lines show.
          if (r->leave_at_close) RemoveFileWatcher(&Recorder::Watch, r);
          break;
      }
      line += op.open ? " open" : " shut";
      line += " status " + std::to_string(op.status);
      r->log->push_back(line);
    }
  };
  std::vector<std::string> log;
  Recorder first{"1", &log, true};
  Recorder second{"2", &log};
  ASSERT_TRUE(AddFileWatcher(&Recorder::Watch, &first));
  ASSERT_TRUE(AddFileWatcher(&Recorder::Watch, &second));
  const std::string path = Make("WERB001.PIC", "ABCDEFG");
  FileObject file{};
  OpenFile(file, Name(path));
  uint8_t buffer[4] = {};
  ReadBlock(file, buffer, 3);
  CloseFile(file);  // the first leaves here, after it was told
  FileObject missing{};
  OpenFile(missing, Name(dir_ + "/WERB002.PIC"));
  RemoveFileWatcher(&Recorder::Watch, &second);
  // The expected log has no line for this call, although it fails and sets the status like the one
  // before.
  OpenFile(missing, Name(dir_ + "/WERB002.PIC"));  // nobody left to tell
  EXPECT_EQ(TakeIoStatus(), 2);
  const std::vector<std::string> expected = {
      "1 open WERB001.PIC length 7 open status 0",
      "2 open WERB001.PIC length 7 open status 0",
      "1 read ABC open status 0",
      "2 read ABC open status 0",
      "1 close shut status 0",
      "2 close shut status 0",
      "2 open WERB002.PIC length -1 shut status 2",
  };
  EXPECT_EQ(log, expected);

  // As many as the list holds, and no more.
  std::vector<Recorder> many(kFileWatcherLimit, Recorder{"n", &log});
  for (Recorder& r : many) EXPECT_TRUE(AddFileWatcher(&Recorder::Watch, &r));
  Recorder extra{"x", &log};
  EXPECT_FALSE(AddFileWatcher(&Recorder::Watch, &extra));
  for (Recorder& r : many) RemoveFileWatcher(&Recorder::Watch, &r);
  // Room is there again once the others have left, so removal really frees the places.
  EXPECT_TRUE(AddFileWatcher(&Recorder::Watch, &extra));
  RemoveFileWatcher(&Recorder::Watch, &extra);
}

TEST_F(Files, FailedReadSurvivesACloseAndAnOpenUntilTaken) {
  const std::string path = Make("WERB001.PIC", "ABCDEFG");
  FileObject file{};
  OpenFile(file, Name(path));
  ASSERT_TRUE(file.open);
  uint8_t buffer[8] = {};
  // Gives 161, the code that the table in FileErrors expects for an I/O error on a read.
  linux_platform::FailNextRead(150 + 0x0B);
  EXPECT_EQ(ReadBlock(file, buffer, 4), 0);
  EXPECT_EQ(IoStatus, 161);
  // The next read is made all the same, and its success clears nothing.
  EXPECT_EQ(ReadBlock(file, buffer, 3), 3);
  // The failed read did not move the position, so this one starts at the first byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "ABC");
  CloseFile(file);
  OpenFile(file, Name(path));
  // The status still holds the old failure here, so success has to be read from file.open. Taking
  // the status returns 161 once and clears it, and the second take gives 0.
  EXPECT_TRUE(file.open);
  EXPECT_EQ(TakeIoStatus(), 161);
  EXPECT_EQ(TakeIoStatus(), 0);
  CloseFile(file);

  // A failed close, likewise.
  OpenFile(file, Name(path));
  linux_platform::FailNextClose(6);
  CloseFile(file);
  // The file counts as closed even when closing it failed, so the object can be opened again.
  EXPECT_FALSE(file.open);
  OpenFile(file, Name(path));
  EXPECT_TRUE(file.open);
  EXPECT_EQ(TakeIoStatus(), 6);
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);

  // A later failure replaces an earlier one.
  OpenFile(file, Name(dir_ + "/missing"));
  linux_platform::FailNextRead(30);
  ReadBlock(file, buffer, 1);
  EXPECT_EQ(TakeIoStatus(), 30);
}

TEST_F(Files, OperationsOnAClosedFileFailWithInvalidHandle) {
  FileObject file{};
  file.handle = -1;
  uint8_t buffer[4];
  EXPECT_EQ(ReadBlock(file, buffer, 4), 0);
  EXPECT_EQ(TakeIoStatus(), 6);
  // A length of 0 can mean an empty file or a failure; only the status tells them apart.
  EXPECT_EQ(FileLength(file), 0);
  EXPECT_EQ(TakeIoStatus(), 6);
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 6);
}

// The sizes are the largest 32-bit value, one more, and 2^32 + 5, which a plain cut to 32 bits
// would turn into 5.
TEST_F(Files, LengthPastWhat32BitsHoldIsTheLargest) {
  const struct {
    off_t size;
    int32_t length;
  } cases[] = {
      {0x7FFFFFFFLL, 0x7FFFFFFF},
      {0x80000000LL, 0x7FFFFFFF},
      {0x100000005LL, 0x7FFFFFFF},
  };
  const std::string path = Make("big", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // truncate makes a sparse file, so even the case above 4 GB takes hardly any disk space.
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    FileObject file{};
    OpenFile(file, Name(path));
    ASSERT_TRUE(file.open);
    EXPECT_EQ(FileLength(file), c.length);
    EXPECT_EQ(TakeIoStatus(), 0);
    CloseFile(file);
  }
}

TEST_F(Files, OverlongProgramPathOpensNoOtherFolder) {
  // A started path too long to keep whole: the folder it names cannot hold
  // a picture whose name the system could open.
  std::string path = dir_ + "/";
  while (path.size() < 5000) path += std::string(200, 'd') + "/";
  path += "werbshow";
  const std::string saved = linux_platform::GetProgramPath();
  linux_platform::SetProgramPath(path);
  FileNameText name;
  name.Clear();
  name.Append(PathDirectory(ProgramPath()));
  name.Append("WERB001.PIC");
  // Put back before the checks, since `name` already holds its own text.
  linux_platform::SetProgramPath(saved);
  FileObject file{};
  OpenFile(file, name);
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_FALSE(file.open);
}

// A loop of links is a path that leads nowhere (3); a file that the system
// will not open for writing, for want of permission or because it is a
// running program, is access denied (5); a device that is not there is a
// drive that is not ready (150 + 2).
TEST(FileErrors, SystemErrorsMapToDosCodes) {
  using linux_platform::FileOp;
  // The operation is part of the question, since one errno can give several codes: EIO is 161 on a
  // read, 156 on a seek and 162 on a close.
  const struct {
    int err;
    FileOp op;
    uint16_t code;
  } cases[] = {
      {ENOENT, FileOp::kOpen, 2},       {ENOTDIR, FileOp::kOpen, 3},
      {ENAMETOOLONG, FileOp::kOpen, 3}, {EMFILE, FileOp::kOpen, 4},
      {ENFILE, FileOp::kOpen, 4},       {EACCES, FileOp::kOpen, 5},
      {EROFS, FileOp::kOpen, 5},        {EISDIR, FileOp::kOpen, 5},
      {EBADF, FileOp::kRead, 6},        {EIO, FileOp::kRead, 161},
      {EIO, FileOp::kSeek, 156},        {ENOMEDIUM, FileOp::kOpen, 152},
      {EIO, FileOp::kClose, 162},       {EOVERFLOW, FileOp::kRead, 162},
      {ELOOP, FileOp::kOpen, 3},        {EPERM, FileOp::kOpen, 5},
      {ETXTBSY, FileOp::kOpen, 5},      {ENXIO, FileOp::kOpen, 152},
      {ENODEV, FileOp::kOpen, 152},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linux_platform::DosErrorFromErrno(c.err, c.op), c.code) << strerror(c.err);
  }
}

}  // namespace
