// What a file can do to werbpic: nothing it holds or is makes a command wait
// for ever, take the machine's memory, or write over a file of the user's.
// Each case is run as a program under `timeout`, with its peak memory and
// time taken from the system; the large and endless inputs come through
// pipes and sparse files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "linux_platform.hpp"
#include "png_writer.hpp"
#include "run_werbpic.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A folder of its own, removed with everything in it (links are not
// followed).
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/werb-hostile-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Measured {
  int code = -1;
  std::string out, err;
  long peak_kb = 0;  // the largest resident set of the command's processes
  double seconds = 0;
};

// Runs the shell command `command` in `dir` (werbpic is $W, `program` when
// given), its output and errors to files, and measures it.
Measured RunMeasured(const std::string& dir, const std::string& command,
                     const std::string& program = Werbpic()) {
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";
  const std::string line = "cd '" + dir + "' && export W='" + program + "' && { " + command +
                           " ; } >'" + out + "' 2>'" + err + "'";
  Measured m;
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peak_kb = usage.ru_maxrss;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  m.seconds = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  m.out = ReadAll(out);
  m.err = ReadAll(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return m;
}

// A werbpic built without AddressSanitizer (which reserves terabytes of
// address space at start), for the cases under a memory limit: beside the
// sanitizer build's folder, or that build itself. Empty when there is none.
std::string PlainWerbpic() {
  for (const std::string& candidate :
       {Werbpic().substr(0, Werbpic().rfind('/')) + "/../werbpic", Werbpic()}) {
    if (access(candidate.c_str(), X_OK) != 0) continue;
    const std::string probe = "nm -D '" + candidate + "' 2>/dev/null | grep -q __asan_init";
    if (system(probe.c_str()) != 0) return candidate;
  }
  return "";
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// A small photo-like PNG: 64 x 48 of a few colours.
bool WritePhoto(const std::string& path) {
  std::vector<uint8_t> rgb(64 * 48 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 % 251);
  return pc::WritePngFile(path, rgb.data(), 64, 48) == "";
}

// `rows` rows of `row` bytes each, every byte `value`, compressed as one
// zlib stream, each row after a `filter` byte when it is not negative (PNG's).
Bytes Deflated(uint64_t rows, size_t row, uint8_t value, int filter) {
  z_stream z{};
  deflateInit(&z, 1);
  Bytes line(row + (filter >= 0 ? 1 : 0), value);
  if (filter >= 0) line[0] = static_cast<uint8_t>(filter);
  Bytes out;
  std::vector<uint8_t> buffer(1 << 16);
  for (uint64_t y = 0; y <= rows; ++y) {
    const bool last = y == rows;
    z.next_in = last ? nullptr : line.data();
    z.avail_in = last ? 0 : static_cast<uInt>(line.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), z.next_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

void Put32(Bytes& b, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Put32(png, static_cast<uint32_t>(data.size()), true);
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  Put32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))), true);
}

// A grey RGB PNG of `width` x `height` with `idat` as its image data.
Bytes Png(uint32_t width, uint32_t height, const Bytes& idat) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32(header, width, true);
  Put32(header, height, true);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return png;
}

// A little-endian TIFF of one deflated strip: `samples` samples of `bits`
// bits a pixel, with `strip` as its data.
Bytes Tiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, const Bytes& strip) {
  Bytes t = {'I', 'I', 42, 0};
  const uint32_t ifd = 8 + static_cast<uint32_t>(strip.size()) + (strip.size() & 1);
  Put32(t, ifd, false);
  t.insert(t.end(), strip.begin(), strip.end());
  if (strip.size() & 1) t.push_back(0);
  const auto entry = [&t](uint16_t tag, uint16_t type, uint32_t value) {
    t.insert(t.end(), {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                       static_cast<uint8_t>(type), 0});
    Put32(t, 1, false);
    Put32(t, value, false);  // a SHORT sits in the first two bytes, little-endian
  };
  const uint16_t count = 10;
  t.insert(t.end(), {static_cast<uint8_t>(count), 0});
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, bits);
  entry(259, 3, 8);  // deflate
  entry(262, 3, samples >= 3 ? 2 : 1);
  entry(273, 4, 8);
  entry(277, 3, samples);
  entry(278, 4, height);
  entry(279, 4, static_cast<uint32_t>(strip.size()));
  entry(284, 3, 1);
  Put32(t, 0, false);
  return t;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A FIFO holds a reader until something writes to it: werbpic never opens
// one to wait there, named or found in a folder.
TEST(HostileFiles, FifoIsRefusedAtOnce) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_EQ(mkdir((d.path() + "/d").c_str(), 0777), 0);
  ASSERT_TRUE(WritePhoto(d.path() + "/d/a.png"));
  ASSERT_EQ(mkfifo((d.path() + "/d/b.png").c_str(), 0666), 0);
  const struct {
    const char* command;
    int code;
    const char* message;
  } cases[] = {
      {"timeout 20 $W encode d -o out", 66, "d/b.png: not a regular file"},
      {"timeout 20 $W encode d/b.png -o x.pic", 66, "d/b.png: not a regular file"},
      {"timeout 20 $W encode -k d -o out", 66, "d/b.png: not a regular file"},
      {"timeout 20 $W check d/b.png", 66, "d/b.png: not a regular file"},
      {"timeout 20 $W decode d/b.png -o x.png", 66, "d/b.png: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Measured m = RunMeasured(d.path(), c.command);
    EXPECT_EQ(m.code, c.code) << m.err;
    EXPECT_NE(m.err.find(c.message), std::string::npos) << m.err;
    EXPECT_LT(m.seconds, 10);
  }
  // With --keep-going the image beside it is made all the same.
  EXPECT_TRUE(Exists(d.path() + "/out/WERB001.PIC"));
  EXPECT_FALSE(Exists(d.path() + "/out/WERB002.PIC"));
}

// Folders reached by several links are looked in once each (by device and
// inode): 21 levels of two links each to the next are 21 folders, not
// 2^21 paths; a link back up is told as a loop and not followed.
TEST(HostileFiles, EachFolderIsLookedInOnce) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  constexpr int kLevels = 21;
  for (int i = 0; i <= kLevels; ++i) {
    ASSERT_EQ(mkdir((d.path() + "/f" + std::to_string(i)).c_str(), 0777), 0);
  }
  for (int i = 0; i < kLevels; ++i) {
    const std::string next = "../f" + std::to_string(i + 1);
    const std::string here = d.path() + "/f" + std::to_string(i);
    ASSERT_EQ(symlink(next.c_str(), (here + "/a").c_str()), 0);
    ASSERT_EQ(symlink(next.c_str(), (here + "/b").c_str()), 0);
  }
  ASSERT_TRUE(WritePhoto(d.path() + "/f" + std::to_string(kLevels) + "/photo.png"));
  Measured m = RunMeasured(d.path(), "timeout 60 $W encode -r f0 -o out");
  EXPECT_EQ(m.code, 0) << m.err;
  EXPECT_EQ(m.err, "");
  EXPECT_TRUE(Exists(d.path() + "/out/WERB001.PIC"));
  EXPECT_FALSE(Exists(d.path() + "/out/WERB002.PIC"));
  EXPECT_LT(m.seconds, 20);

  // A loop: the deepest folder links back to the top.
  ASSERT_EQ(symlink("../f0", (d.path() + "/f" + std::to_string(kLevels) + "/up").c_str()), 0);
  m = RunMeasured(d.path(), "timeout 60 $W encode -r f0 -o again");
  EXPECT_EQ(m.code, 0) << m.err;
  EXPECT_NE(m.err.find("/up: leads back to f0 (a loop), which is not looked in again"),
            std::string::npos)
      << m.err;
  EXPECT_TRUE(Exists(d.path() + "/again/WERB001.PIC"));
  EXPECT_FALSE(Exists(d.path() + "/again/WERB002.PIC"));
}

// An endless input is read only as far as a byte can still change the
// result: the show counts any length past 2^31 - 1 as 2^31 - 1.
TEST(HostileFiles, EndlessStandardInputEnds) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  const struct {
    const char* command;
    int code;
    const char* out;  // found in standard output
  } cases[] = {
      {"timeout 60 $W decode - -o z.png < /dev/zero", 1, ""},
      {"timeout 60 $W check - < /dev/zero", 1, "standard input: width 0"},
      // A valid header (width 640), then runs without end through a pipe.
      {"(printf '\\002\\200'; timeout 60 cat /dev/zero) | timeout 60 $W check -", 1,
       "2147483648 bytes"},
      {"(printf '\\002\\200'; timeout 60 cat /dev/zero) | timeout 60 $W decode - -o y.png", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Measured m = RunMeasured(d.path(), c.command);
    EXPECT_EQ(m.code, c.code) << m.err;
    EXPECT_NE(m.out.find(c.out), std::string::npos) << m.out;
    EXPECT_LT(m.peak_kb, 200 * 1024);
  }
  EXPECT_TRUE(Exists(d.path() + "/y.png"));
  EXPECT_FALSE(Exists(d.path() + "/z.png"));
}

// Under a small address space, an image too large for it fails with "out
// of memory" (exit 1) in every reader, the codec module's too: nothing is
// thrown through its C frames, and libjxl is not let run out.
TEST(HostileFiles, OutOfMemoryIsTold) {
  const std::string plain = PlainWerbpic();
  if (plain.empty()) GTEST_SKIP() << "no werbpic without AddressSanitizer";
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_TRUE(WriteFile(d.path() + "/grey.png", Png(8192, 8192, Deflated(8192, 8192 * 3, 128, 0))));
  ASSERT_TRUE(
      WriteFile(d.path() + "/grey.tif", Tiff(8192, 8192, 3, 8, Deflated(8192, 8192 * 3, 128, -1))));
  const Measured made = RunMeasured(d.path(),
                                    "timeout 120 cwebp -quiet -z 0 grey.png -o grey.webp && "
                                    "timeout 120 cjxl -d 1 -e 1 grey.png grey.jxl >/dev/null 2>&1");
  ASSERT_EQ(made.code, 0) << made.err;
  for (const char* name : {"grey.png", "grey.tif", "grey.webp", "grey.jxl"}) {
    SCOPED_TRACE(name);
    const Measured m = RunMeasured(
        d.path(),
        std::string("ulimit -v 300000; timeout 60 $W encode ") + name + " -o " + name + ".pic",
        plain);
    EXPECT_EQ(m.code, 1) << m.err;
    EXPECT_EQ(m.err, std::string("werbpic: ") + name + ": out of memory\n");
    EXPECT_FALSE(Exists(d.path() + "/" + name + ".pic"));
  }
}

// Every name the system allows can be written: the temporary name beside
// it is cut to fit.
TEST(HostileFiles, LongestOutputNamesAreWritten) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_TRUE(WritePhoto(d.path() + "/a.png"));
  ASSERT_TRUE(WriteFile(d.path() + "/a.pic", {0x00, 0x10, 0x1F}));
  for (const size_t length : {size_t{240}, size_t{254}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string pic = std::string(length - 4, 'p') + ".pic";
    const std::string png = std::string(length - 4, 'q') + ".png";
    Measured m = RunMeasured(d.path(), "timeout 60 $W encode a.png -o " + pic);
    EXPECT_EQ(m.code, 0) << m.err;
    EXPECT_TRUE(Exists(d.path() + "/" + pic));
    m = RunMeasured(d.path(), "timeout 60 $W decode a.pic -o " + png);
    EXPECT_EQ(m.code, 0) << m.err;
    EXPECT_TRUE(Exists(d.path() + "/" + png));
    // And again, replacing them.
    m = RunMeasured(d.path(), "timeout 60 $W encode --force a.png -o " + pic);
    EXPECT_EQ(m.code, 0) << m.err;
  }
  // Nothing but the files themselves is left.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.path())) {
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, 2u + 3 * 2);
}

// What a command killed outright (SIGKILL, which no program can catch)
// leaves, the next command that writes in the same folder removes: the
// temporary files beside its outputs, and its own show folder in TMPDIR.
// What another command is still making, or what is not werbpic's, stays.
TEST(HostileFiles, WhatAKilledCommandLeftIsRemovedNextTime) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_EQ(mkdir((d.path() + "/tmp").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((d.path() + "/out").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((d.path() + "/show").c_str(), 0777), 0);
  ASSERT_TRUE(WritePhoto(d.path() + "/a.png"));
  ASSERT_TRUE(WriteFile(d.path() + "/show/WERB001.PIC", {0x00, 0x10, 0x1F}));

  // decode - makes its show folder, then waits for its input (a FIFO with a
  // writer that writes nothing): killed there.
  Measured m = RunMeasured(
      d.path(),
      "export TMPDIR=$PWD/tmp; mkfifo f; exec 8<>f; timeout -s KILL 30 $W decode - -o z.png <f & "
      "t=$!; i=0; while [ -z \"$(ls tmp)\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; "
      "pkill -KILL -P $t; wait $t; exec 8>&-; ls tmp");
  ASSERT_NE(m.out.find("werb-"), std::string::npos) << m.out << m.err;
  const std::string left = d.path() + "/tmp/" + m.out.substr(0, m.out.find('\n'));
  ASSERT_TRUE(Exists(left));
  // Another folder of that name's form that holds something else.
  ASSERT_EQ(mkdir((d.path() + "/tmp/werb-Other1").c_str(), 0777), 0);
  ASSERT_TRUE(WriteFile(d.path() + "/tmp/werb-Other1/notes.txt", {'h', 'i'}));

  // Temporary files as a killed encode, play --shots and decode leave them,
  // one still held by a command that is running, and a user's own file.
  const std::vector<std::string> stale = {"out/.WERB001.PIC.partAb3dE9", "out/.001.png.partQ1w2E3",
                                          "out/.y.png.partZz9yY8"};
  for (const std::string& name : stale) ASSERT_TRUE(WriteFile(d.path() + "/" + name, {1, 2, 3}));
  ASSERT_TRUE(WriteFile(d.path() + "/out/.WERB002.PIC.partHeld01", {1}));
  ASSERT_TRUE(WriteFile(d.path() + "/out/.mine.partial", {1}));
  ASSERT_TRUE(WriteFile(d.path() + "/out/.notes.part", {1}));
  // They were left a while ago; one is just made, and its maker may not
  // have locked it yet.
  m = RunMeasured(d.path(), "timeout 10 touch -d '1 minute ago' tmp/werb-* out/.*.part*");
  ASSERT_EQ(m.code, 0) << m.err;
  ASSERT_TRUE(WriteFile(d.path() + "/out/.WERB003.PIC.partNew123", {1}));

  m = RunMeasured(d.path(),
                  "export TMPDIR=$PWD/tmp; timeout 120 flock -n out/.WERB002.PIC.partHeld01 sh -c '"
                  "timeout 60 $W encode a.png -o out/WERB001.PIC; echo $?; "
                  "timeout 60 $W play show --shots out; echo $?; "
                  "timeout 60 $W decode show/WERB001.PIC -o out/y.png; echo $?'");
  EXPECT_EQ(m.out, "0\n3\n0\n") << m.err;  // play ends with the show's 3: no picture 2
  for (const std::string& name : stale) EXPECT_FALSE(Exists(d.path() + "/" + name)) << name;
  EXPECT_TRUE(Exists(d.path() + "/out/.WERB002.PIC.partHeld01"));
  EXPECT_TRUE(Exists(d.path() + "/out/.WERB003.PIC.partNew123"));
  EXPECT_TRUE(Exists(d.path() + "/out/.mine.partial"));
  EXPECT_TRUE(Exists(d.path() + "/out/.notes.part"));
  EXPECT_FALSE(Exists(left));
  EXPECT_TRUE(Exists(d.path() + "/tmp/werb-Other1/notes.txt"));
  EXPECT_TRUE(Exists(d.path() + "/out/WERB001.PIC"));
  EXPECT_TRUE(Exists(d.path() + "/out/001.png"));
  EXPECT_TRUE(Exists(d.path() + "/out/y.png"));
}

// What a terminal acts on is shown escaped: C0 controls and DEL, the C1
// controls in UTF-8, and bytes that are not UTF-8; other text, UTF-8
// included, as it is.
TEST(HostileFiles, ControlCharactersAreEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"photo.png", "photo.png"},
      {"\x1b[2J\x1b]0;title\x07.png", "\\x1b[2J\\x1b]0;title\\x07.png"},
      {"a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"\x9b"
       "31m \xff \xc3",
       "\\x9b31m \\xff \\xc3"},
      {"\xe0\x80\xaf \xed\xa0\x80", "\\xe0\\x80\\xaf \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::Escaped(c.text), c.shown) << c.text;

  // On a terminal (a pseudo-terminal here), every message; elsewhere the
  // bytes as they are.
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  const std::string name = "\x1b]0;owned\x07\x1b[2J.png";
  ASSERT_TRUE(WriteFile(d.path() + "/" + name, {'n', 'o'}));
  ASSERT_TRUE(WriteFile(d.path() + "/n.sh", {}));
  std::ofstream(d.path() + "/n.sh") << "exec \"$W\" encode ./*.png -o x.pic\n";
  Measured m = RunMeasured(d.path(), "timeout 60 script -qec 'sh n.sh' /dev/null");
  EXPECT_NE(m.out.find("werbpic: ./\\x1b]0;owned\\x07\\x1b[2J.png: not an image"),
            std::string::npos)
      << m.out;
  EXPECT_EQ(m.out.find('\x1b'), std::string::npos) << m.out;
  m = RunMeasured(d.path(), "timeout 60 sh n.sh");
  EXPECT_NE(m.err.find("werbpic: ./" + name + ": not an image"), std::string::npos) << m.err;
}

// The show's names ignoring case among many other files: the folder is
// listed once while it stays as it is (the time is bench/play-among-files.sh's
// matter), with the same choice as a listing at every open, also when the
// folder changes between two opens, within the same second.
TEST(HostileFiles, NamesIgnoringCaseFollowTheFolder) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  const std::string dir = d.path() + "/";
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(WriteFile(dir + "other" + std::to_string(i), {}));
  ASSERT_TRUE(WriteFile(dir + "werb001.pic", {}));
  ASSERT_TRUE(WriteFile(dir + "werb002.pic", {}));
  // Settled: changed longer ago than any file system's time step.
  const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, d.path().c_str(), old, 0), 0);
  sleep(3);
  const auto opened = [&](const char* name) {
    const std::string path = linux_platform::PathIgnoringCase((dir + name).c_str());
    // As the listing at every open finds it.
    const std::vector<std::string> all = linux_platform::NamesIgnoringCase(dir + name);
    EXPECT_EQ(path, all.empty() ? dir + name : all.front()) << name;
    return path.substr(dir.size());
  };
  EXPECT_EQ(opened("WERB001.PIC"), "werb001.pic");
  EXPECT_EQ(opened("WERB002.PIC"), "werb002.pic");
  EXPECT_EQ(opened("WERB003.PIC"), "WERB003.PIC");
  // A name first in byte order comes, and goes; one goes; one comes.
  ASSERT_TRUE(WriteFile(dir + "Werb001.pic", {}));
  EXPECT_EQ(opened("WERB001.PIC"), "Werb001.pic");
  ASSERT_EQ(unlink((dir + "Werb001.pic").c_str()), 0);
  EXPECT_EQ(opened("WERB001.PIC"), "werb001.pic");
  ASSERT_EQ(rename((dir + "werb002.pic").c_str(), (dir + "wErb003.pic").c_str()), 0);
  EXPECT_EQ(opened("WERB002.PIC"), "WERB002.PIC");
  EXPECT_EQ(opened("WERB003.PIC"), "wErb003.pic");
  // The exact name is taken first.
  ASSERT_TRUE(WriteFile(dir + "WERB003.PIC", {}));
  EXPECT_EQ(opened("WERB003.PIC"), "WERB003.PIC");
  // Settled again, and its times set back as they were: still seen.
  ASSERT_EQ(unlink((dir + "WERB003.PIC").c_str()), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, d.path().c_str(), old, 0), 0);
  sleep(3);
  EXPECT_EQ(opened("WERB003.PIC"), "wErb003.pic");
  ASSERT_TRUE(WriteFile(dir + "WERB003.pic", {}));
  ASSERT_EQ(utimensat(AT_FDCWD, d.path().c_str(), old, 0), 0);
  EXPECT_EQ(opened("WERB003.PIC"), "WERB003.pic");
}

// A small PNG whose image data go on far past its last row (here 256 MB
// more in 256 KB; any amount in the same way) is refused as it is looked
// at, not after all of it is inflated; one of the same size without them
// is read.
TEST(HostileFiles, ImageDataPastTheImageAreRefused) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  // Rows of a 64 x 64 grey RGB image: a filter byte and 192 bytes.
  ASSERT_TRUE(WriteFile(d.path() + "/long.png",
                        Png(64, 64, Deflated(64 + (1 << 20) * 256 / 193, 192, 0, 0))));
  ASSERT_TRUE(WriteFile(d.path() + "/plain.png", Png(64, 64, Deflated(64, 192, 100, 0))));
  Measured m = RunMeasured(d.path(), "timeout 20 $W encode long.png -o long.pic");
  EXPECT_EQ(m.code, 1) << m.err;
  EXPECT_NE(m.err.find("long.png: PNG: "), std::string::npos) << m.err;
  EXPECT_NE(m.err.find("bytes of image data, more than a 64 x 64 image can hold"),
            std::string::npos)
      << m.err;
  m = RunMeasured(d.path(), "timeout 20 $W encode plain.png -o plain.pic");
  EXPECT_EQ(m.code, 0) << m.err;
}

// A run-length BMP of 8192 x 8192 of one colour: 1,080 bytes.
Bytes RunLengthBmp() {
  Bytes b = {'B', 'M'};
  const uint32_t offset = 14 + 40 + 1024;
  Put32(b, offset + 2, false);
  Put32(b, 0, false);
  Put32(b, offset, false);
  for (const uint32_t v : {40u, 8192u, 8192u}) Put32(b, v, false);
  b.insert(b.end(), {1, 0, 8, 0});  // one plane of 8 bits
  for (const uint32_t v : {1u, 2u, 2835u, 2835u, 256u, 0u}) Put32(b, v, false);  // RLE8
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), 0, 0, 0});
  b.insert(b.end(), {0, 1});  // the end of the bitmap
  return b;
}

// However many cores, the images read at once share one memory budget
// (about 1 GB): six tiny files of 8192 x 8192 pixels each, which take some
// 530 MB each to decode, are not all read at once.
TEST(HostileFiles, ABatchKeepsToOneMemoryBudget) {
  const std::string plain = PlainWerbpic();
  if (plain.empty()) GTEST_SKIP() << "no werbpic without AddressSanitizer (memory is measured)";
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_EQ(mkdir((d.path() + "/in").c_str(), 0777), 0);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(WriteFile(d.path() + "/in/" + std::to_string(i) + ".bmp", RunLengthBmp()));
  }
  const Measured m = RunMeasured(d.path(), "timeout 300 $W encode in -o out", plain);
  EXPECT_EQ(m.code, 0) << m.err;
  EXPECT_TRUE(Exists(d.path() + "/out/WERB006.PIC"));
  EXPECT_LT(m.peak_kb, 1300 * 1024) << "peak " << m.peak_kb << " kB";
}

// A TIFF of 100 samples a pixel (here 1024 x 1024 of 16 bits, 200 MB of
// strips in 200 KB) is refused after its header, not read.
TEST(HostileFiles, TiffOfMoreSamplesThanAPictureHasIsRefused) {
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_TRUE(WriteFile(d.path() + "/many.tif",
                        Tiff(1024, 1024, 100, 16, Deflated(1024, 1024 * 200, 0, -1))));
  const Measured m = RunMeasured(d.path(), "timeout 60 $W encode many.tif -o many.pic");
  EXPECT_EQ(m.code, 1) << m.err;
  EXPECT_EQ(m.err, "werbpic: many.tif: TIFF: 100 samples a pixel, more than the 8 that are read\n");
  EXPECT_LT(m.peak_kb, 100 * 1024);
}

// A GIF of `frames` frames of 1 x 1 pixel on a screen of 8192 x 8192.
Bytes TinyFramesOnAHugeScreen(int frames) {
  Bytes g = {'G',  'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20,
             0x80, 0,   0,   0,   0,   0,   255,  255,  255};
  for (int i = 0; i < frames; ++i) {
    // The frame at (0, 0), 1 x 1; codes of 3 bits: clear, colour 0, end.
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00});
  }
  g.push_back(0x3B);
  return g;
}

// The frames of an animation are each a whole canvas: a file of a few
// bytes a frame on a huge canvas is refused once its frames come to more
// pixels than are read, not decoded for minutes; a few of them are made.
TEST(HostileFiles, FramesAreBoundedByTheirPixels) {
  const std::string plain = PlainWerbpic();
  if (plain.empty()) GTEST_SKIP() << "no werbpic without AddressSanitizer (too slow with it)";
  TempDir d;
  ASSERT_FALSE(d.path().empty());
  ASSERT_TRUE(WriteFile(d.path() + "/999.gif", TinyFramesOnAHugeScreen(999)));
  ASSERT_TRUE(WriteFile(d.path() + "/2.gif", TinyFramesOnAHugeScreen(2)));
  Measured m = RunMeasured(d.path(), "timeout 120 $W encode --frames 999.gif -o many", plain);
  EXPECT_EQ(m.code, 1) << m.err;
  EXPECT_NE(
      m.err.find("999.gif: GIF: the frames come to more than 1073741824 pixels in all (17 frames "
                 "of 8192 x 8192)"),
      std::string::npos)
      << m.err;
  EXPECT_FALSE(Exists(d.path() + "/many"));
  m = RunMeasured(d.path(), "timeout 120 $W encode --frames 2.gif -o two", plain);
  EXPECT_EQ(m.code, 0) << m.err;
  EXPECT_TRUE(Exists(d.path() + "/two/WERB002.PIC"));
}

}  // namespace
