// Files the tools write: made beside the target and moved into place, never
// replacing what is not a regular file, keeping the old file's mode, and
// leaving nothing behind when a write fails or the program is ended.
#include "output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "show_folder.hpp"

namespace {

using linux_platform::WriteNewFile;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The names go into a set so that two listings compare equal whatever order readdir gives them in.
// A folder that cannot be opened gives the same empty set as an empty folder.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// Asks lstat, so a symbolic link counts as existing even when its target is gone. A failure of
// lstat for another reason reads as absent too.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Runs `body` in a child and returns its wait status.
int InChild(const std::function<void()>& body) {
  // The child works on a copy of the parent's memory, so a failed EXPECT in it would not reach the
  // parent. The bodies report by exit code instead.
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit runs no exit handlers and flushes no stdio buffers copied from the parent.
    _exit(0);
  }
  int status = 0;
  // This is the raw wait status, not the exit code: callers take it apart with WIFEXITED or
  // WIFSIGNALED first.
  waitpid(pid, &status, 0);
  return status;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test builds paths on an empty
    // dir_.
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.dir();
  }
  std::string Make(const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the mode changes.
    std::ofstream(path, std::ios::binary) << text;
    // The mode a file is created with is narrowed by the umask; chmod sets exactly the one asked
    // for.
    chmod(path.c_str(), mode);
    return path;
  }
  front::ShowFolder folder_;  // a scratch folder, removed at the end
  std::string dir_;
};

TEST_F(OutputFiles, WhatIsReplacedAndWhatIsNot) {
  // Mode 0600 differs from the 0644 a new file gets under the usual umask 022, so the mode check
  // further down can tell a kept mode from that default.
  const std::string old_file = Make("old.png", "old", 0600);
  const std::string kept_file = Make("kept.png", "kept", 0644);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir_ + "/link";
  // The link leads to kept_file, so a write that followed it would show up as changed contents
  // there.
  ASSERT_EQ(symlink(kept_file.c_str(), link.c_str()), 0);
  std::string device;
  // Making a device node needs root. Without it `device` stays empty, and both the case and the
  // final check on it are passed over.
  if (geteuid() == 0 && mknod((dir_ + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    device = dir_ + "/null";
  }
  const struct {
    const char* what;
    std::string path;
    bool replace;
    std::string error;  // empty: written
  } cases[] = {
      {"a new file", dir_ + "/new.png", false, ""},
      {"an existing file, not asked to replace", kept_file, false,
       "exists already (--force replaces it)"},
      {"an existing file, replaced", old_file, true, ""},
      {"a FIFO", fifo, true,
       "is not a regular file (a device, FIFO or socket), which is not replaced"},
      {"a symbolic link", link, true,
       "is a symbolic link, which is not replaced (name its target)"},
      {"a device", device, true,
       "is not a regular file (a device, FIFO or socket), which is not replaced"},
      {"a folder", dir_, true, "is a folder"},
      {"in a missing folder", dir_ + "/none/x.png", false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    if (c.path.empty()) continue;  // no device without root
    SCOPED_TRACE(c.what);
    // A listing before and one after show a temporary file left behind by success or by refusal.
    // new.png is taken out of both, since the first case creates it and the later ones find it
    // there.
    std::set<std::string> before = Entries(dir_);
    EXPECT_EQ(WriteNewFile(c.path, "new", 3, c.replace), c.error);
    std::set<std::string> after = Entries(dir_);
    before.erase("new.png");
    after.erase("new.png");
    EXPECT_EQ(after, before);  // nothing left beside
  }
  EXPECT_EQ(ReadAll(dir_ + "/new.png"), "new");
  EXPECT_EQ(ReadAll(kept_file), "kept");
  EXPECT_EQ(ReadAll(old_file), "new");
  struct stat st {};
  ASSERT_EQ(stat(old_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the replaced file's mode is kept
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // lstat looks at the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  if (!device.empty()) {
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST_F(OutputFiles, AWriteCutShortLeavesTheOldFileAndNothingElse) {
  const std::string photo = Make("photo.png", std::string(50, 'p'), 0644);
  const std::string fresh = dir_ + "/fresh.png";
  // A file size limit of 100 bytes, as `ulimit -f` sets it, in a child.
  const int status = InChild([&] {
    linux_platform::InstallCleanup();  // a write past the limit fails with a reason
    const rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    const std::string big(1000, 'n');
    // Of the 1000 bytes no more than 100 fit. The system refuses the rest with EFBIG, whose text
    // is "File too large", and that text is what the caller must get back.
    const bool replaced = WriteNewFile(photo, big.data(), big.size(), true) == "File too large";
    const bool made = WriteNewFile(fresh, big.data(), big.size(), false) == "File too large";
    // Exit code 100 means the limit could not be set, 101 that one of the two writes did not fail
    // as expected.
    _exit(replaced && made ? 0 : 101);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(photo), std::string(50, 'p'));
  EXPECT_FALSE(Exists(fresh));  // no half picture under the final name
  // Comparing the whole listing also catches a temporary file under a name this test does not
  // know.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"photo.png"});
}

TEST_F(OutputFiles, WhatTheProgramLeavesUnfinishedGoesWhenItEnds) {
  const struct {
    const char* what;
    int signal;  // 0: the program exits
  } cases[] = {{"exit", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGPIPE", SIGPIPE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int names[2];
    // The show folder's name is made up in the child, whose memory the parent cannot see, so it
    // comes back through a pipe.
    ASSERT_EQ(pipe(names), 0);
    const int status = InChild([&] {
      close(names[0]);
      linux_platform::InstallCleanup();
      linux_platform::OutputFile file;
      if (!file.Open(dir_ + "/out.pic", false).empty()) _exit(100);
      file.Write("half", 4);
      front::ShowFolder show;  // as werbpic decode makes one
      show.Put(1, {0x00, 0x10, 0x1F});
      const std::string told = show.dir() + "\n";
      if (write(names[1], told.data(), told.size()) < 0) _exit(101);
      close(names[1]);
      // A signal must end the child here. If raise returned, exit(3) would follow and the
      // WIFSIGNALED check would fail.
      if (c.signal != 0) raise(c.signal);
      exit(3);  // neither destructor runs
    });
    // With the parent's write end closed, a child that died before writing gives read an end of
    // file (n is 0) instead of a wait without end.
    close(names[1]);
    char buffer[4096] = {};
    const ssize_t n = read(names[0], buffer, sizeof buffer - 1);
    close(names[0]);
    ASSERT_GT(n, 0);
    // The last byte read is the newline the child added, so n - 1 characters are the path.
    const std::string show_dir(buffer, static_cast<size_t>(n - 1));
    if (c.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status));  // still ended by the signal
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    EXPECT_EQ(Entries(dir_), std::set<std::string>{});
    EXPECT_FALSE(Exists(show_dir)) << show_dir;
  }
}

}  // namespace
