// werbpic check: what a picture file holds, and every way in which it is not
// well-formed, each at the byte offset where it shows.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command.hpp"
#include "inspect/picture_rules.hpp"

namespace tools {

namespace {

constexpr int kCheckAllWellFormed = 0;
constexpr int kCheckNotWellFormed = 1;
constexpr int kCheckTrouble = 2;

constexpr char kUsage[] =
    "usage: werbpic check [--quiet] FILE...\n"
    "\n"
    "For each picture file: its width, rows, size in bytes and runs, then every\n"
    "way in which it is not well-formed, each as FILE: offset N: what, with N\n"
    "the byte offset where it shows:\n"
    "  - shorter than 2 bytes (the show takes the missing header bytes from the\n"
    "    picture before);\n"
    "  - width out of the range 16 to 640 (the show ends there);\n"
    "  - a run that crosses the end of a row, and by how many pixels (the first\n"
    "    100 one by one, then how many more);\n"
    "  - data that ends inside a row;\n"
    "  - more than 480 rows (only the first 480 show);\n"
    "  - longer than 1,048,573 bytes (the rest is not read).\n"
    "\n"
    "  --quiet  print only the problems.\n"
    "\n"
    "Exit codes: 0 every file is well-formed; 1 some file is not; 2 a file\n"
    "cannot be read, or the arguments are wrong.\n";

// Reads what the show reads of a regular file: an empty string, or what
// went wrong. Opening never waits (a FIFO without a writer is refused).
std::string ReadPicture(const std::string& path, std::vector<uint8_t>& data, uint64_t& length) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return strerror(errno);
  struct stat st {};
  std::string err;
  if (fstat(fd, &st) != 0) {
    err = strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    err = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    err = "not a regular file (the show opens only regular files)";
  }
  if (!err.empty()) {
    close(fd);
    return err;
  }
  length = static_cast<uint64_t>(st.st_size);
  data.resize(static_cast<size_t>(inspect::BytesTheShowReads(length)));
  size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = strerror(errno);
      break;
    }
    if (n == 0) break;  // shorter now than when it was looked at
    got += static_cast<size_t>(n);
  }
  close(fd);
  data.resize(got);
  return err;
}

int Run(const std::vector<std::string>& args) {
  bool quiet = false;
  std::vector<std::string> files;
  bool options_done = false;
  for (const std::string& a : args) {
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && (a == "--quiet" || a == "-q")) {
      quiet = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      Error(a, "unknown option (see werbpic check --help)");
      return kCheckTrouble;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    Error("check", "needs at least one FILE (see werbpic check --help)");
    return kCheckTrouble;
  }

  bool any_bad = false;
  bool any_unreadable = false;
  for (const std::string& path : files) {
    std::vector<uint8_t> data;
    uint64_t length = 0;
    const std::string err = ReadPicture(path, data, length);
    if (!err.empty()) {
      Error(path, err);
      any_unreadable = true;
      continue;
    }
    // The summary first, then each finding as it is made.
    bool bad = false;
    const auto print = [&](const inspect::Finding& f) {
      printf("%s: offset %llu: %s\n", path.c_str(), static_cast<unsigned long long>(f.offset),
             f.what.c_str());
      bad = true;
    };
    if (!quiet) {
      const inspect::PictureSummary summary = inspect::CheckPicture(
          data.data(), data.size(), length, 0, [](const inspect::Finding&) {});
      printf("%s: %s\n", path.c_str(), inspect::SummaryText(summary).c_str());
    }
    inspect::CheckPicture(data.data(), data.size(), length, inspect::kFindingsOfAKind, print);
    any_bad = any_bad || bad;
  }
  if (fflush(stdout) != 0) {
    Error("standard output", strerror(errno));
    return kCheckTrouble;
  }
  if (any_unreadable) return kCheckTrouble;
  return any_bad ? kCheckNotWellFormed : kCheckAllWellFormed;
}

const bool registered = RegisterCommand(
    {"check", "what a picture file holds and where it is not well-formed", kUsage, Run});

}  // namespace

}  // namespace tools
