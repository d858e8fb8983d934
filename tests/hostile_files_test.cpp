// What a file can do to werbpic: nothing it holds or is makes a command wait
// for ever, take the machine's memory, or write over a file of the user's.
// Each case is run as a program under `timeout`, with its peak memory and
// time taken from the system; the large and endless inputs come through
// pipes and sparse files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Runs the shell command `command` in `dir` (werbpic is $W), its output and
// errors to files, and measures it.
Measured RunMeasured(const std::string& dir, const std::string& command) {
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";
  const std::string line = "cd '" + dir + "' && W='" + Werbpic() + "' && { " + command +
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

[[maybe_unused]] bool WriteFile(const std::string& path, const Bytes& bytes) {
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

}  // namespace
