// werbpic check: what a picture file holds, and every way in which it is not
// well-formed, each at the byte offset where it shows; or, for a folder, the
// show as it will play from there (check_folder.cpp).
#include "check.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command.hpp"
#include "rules/picture_rules.hpp"

namespace tools {

const char kCheckUsage[] =
    "usage: werbpic check [--quiet] FILE...\n"
    "       werbpic check [--quiet] DIR\n"
    "\n"
    "For each picture FILE (- for standard input): its width, rows, size in\n"
    "bytes and runs, then every way in which it is not well-formed, each as\n"
    "FILE: offset N: what, with N the byte offset where it shows:\n"
    "  - shorter than 2 bytes (the show takes the missing header bytes from the\n"
    "    picture before);\n"
    "  - width out of the range 16 to 640 (the show ends there);\n"
    "  - a run that crosses the end of a row, and by how many pixels (the first\n"
    "    100 one by one, then how many more);\n"
    "  - data that ends inside a row;\n"
    "  - more than 480 rows (only the first 480 show);\n"
    "  - longer than 1,048,573 bytes (the rest is not read).\n"
    "\n"
    "For a show folder DIR: the show as it will play from there, before it\n"
    "plays. The show itself runs, headless, as werbshow would run started from\n"
    "DIR, and check tells, one line each: every picture that will be shown (and\n"
    "what check FILE finds in it), the number at which the show will stop and\n"
    "why (a missing number, a width out of range, a file that this user cannot\n"
    "open for reading and writing, with the system's reason), the pictures\n"
    "after the stop that will never be shown, and names that differ in case\n"
    "from WERBnnn.PIC (found as DOS finds them; of several, the first in byte\n"
    "order). Then a summary line.\n"
    "\n"
    "  -q, --quiet  print only the problems (and the summary of a folder).\n"
    "  -h, --help   this text.\n"
    "\n"
    "Exit code 0: every file is well-formed; for DIR, the show plays every\n"
    "picture in it to its end. 1: some file is not, or something in DIR will\n"
    "not play as its pictures suggest. 66: a file or DIR cannot be read.\n";

namespace {

// The longest length the show tells apart.
constexpr uint64_t kLongestLength = INT32_MAX;

// Reads what the show reads of a regular file (or of standard input, "-",
// whatever it is): an empty string, or what went wrong. Opening never waits
// (a FIFO without a writer is refused).
std::string ReadPicture(const std::string& path, std::vector<uint8_t>& data, uint64_t& length) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO
                                : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return strerror(errno);
  struct stat st {};
  std::string err;
  if (fstat(fd, &st) != 0) {
    err = strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    err = "is a directory (check takes one DIR at a time)";
  } else if (!S_ISREG(st.st_mode) && !standard_input) {
    err = "not a regular file (the show opens only regular files)";
  }
  if (!err.empty()) {
    if (!standard_input) close(fd);
    return err;
  }
  // A stream is read for its length, to its end or until it is longer than
  // the show tells lengths apart (it counts any length past 2^31 - 1 as
  // 2^31 - 1): no further byte could change what is found. Only what the
  // show would read of it is kept.
  const bool regular = S_ISREG(st.st_mode);
  length = regular ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t keep = inspect::BytesTheShowReads(regular ? length : UINT64_MAX / 2);
  data.resize(static_cast<size_t>(regular ? keep : 65536));
  size_t got = 0;
  uint64_t total = 0;
  std::vector<uint8_t> rest(regular ? 0 : 1 << 20);
  for (;;) {
    const bool keeping = got < keep;
    if (regular && !keeping) break;
    if (!regular && total > kLongestLength) break;
    if (keeping && got == data.size()) data.resize(std::min<size_t>(data.size() * 2, keep));
    uint8_t* into = keeping ? data.data() + got : rest.data();
    const size_t room = static_cast<size_t>(
        std::min<uint64_t>(keeping ? data.size() - got : rest.size(), kLongestLength + 1 - total));
    const ssize_t n = read(fd, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = strerror(errno);
      break;
    }
    if (n == 0) break;  // the end (or shorter now than when it was looked at)
    if (keeping) got += static_cast<size_t>(n);
    total += static_cast<uint64_t>(n);
  }
  if (!standard_input) close(fd);
  data.resize(got);
  if (!regular) length = total;
  return err;
}

// "a JPEG image" and the like when `data` begins as an image file does
// (which no picture of a sensible width does), else empty.
std::string ImageKind(const std::vector<uint8_t>& data) {
  const auto starts = [&](size_t at, const char* magic, size_t n) {
    return data.size() >= at + n && memcmp(data.data() + at, magic, n) == 0;
  };
  if (starts(0, "\xFF\xD8\xFF", 3)) return "a JPEG image";
  if (starts(0, "\x89PNG\r\n\x1A\n", 8)) return "a PNG image";
  if (starts(0, "GIF87a", 6) || starts(0, "GIF89a", 6)) return "a GIF image";
  if (starts(0, "RIFF", 4) && starts(8, "WEBP", 4)) return "a WebP image";
  if (starts(0, "II*\0", 4) || starts(0, "MM\0*", 4)) return "a TIFF image";
  if (starts(4, "ftypavif", 8) || starts(4, "ftypavis", 8)) return "an AVIF image";
  if (starts(4, "ftyphei", 7) || starts(4, "ftypmif1", 8) || starts(4, "ftyphev", 7)) {
    return "a HEIC image";
  }
  if (starts(0, "\xFF\x0A", 2) || starts(0, "\0\0\0\x0CJXL \r\n\x87\n", 12)) {
    return "a JPEG XL image";
  }
  if (starts(0, "BM", 2) && data.size() >= 26) return "a BMP image";
  if (data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
      (data[2] == '\n' || data[2] == ' ' || data[2] == '\r' || data[2] == '\t')) {
    return "a netpbm image";
  }
  return "";
}

}  // namespace

std::string CheckToText(const std::string& path, const std::string& name, bool quiet,
                        std::string& text, size_t& findings) {
  // One buffer a thread, kept from file to file: only what a larger file
  // needs more is cleared.
  static thread_local std::vector<uint8_t> data;
  uint64_t length = 0;
  const std::string err = ReadPicture(path, data, length);
  if (!err.empty()) return err;
  const std::string kind = ImageKind(data);
  if (!kind.empty()) {
    const std::string shown = path == "-" ? "IMAGE" : path;
    Error(ForTerminal(name, stderr), kind + ", not a picture: werbpic encode " +
                                         ForTerminal(shown, stderr) +
                                         " -o PICTURE makes one, werbpic show " +
                                         ForTerminal(shown, stderr) + " shows it");
    ++findings;
    return "";
  }
  // The summary first, then each finding.
  std::string told;
  const std::string shown = ForTerminal(name, stdout);
  const inspect::PictureSummary summary = inspect::CheckPicture(
      data.data(), data.size(), length, inspect::kFindingsOfAKind, [&](const inspect::Finding& f) {
        told += shown + ": offset " + std::to_string(f.offset) + ": " + f.what + "\n";
        ++findings;
      });
  if (!quiet) text += shown + ": " + inspect::SummaryText(summary) + "\n";
  text += told;
  return "";
}

std::string CheckAndPrint(const std::string& path, const std::string& name, bool quiet,
                          size_t& findings) {
  std::string text;
  const std::string err = CheckToText(path, name, quiet, text, findings);
  fputs(text.c_str(), stdout);
  return err;
}

int RunCheck(const ParsedArgs& args) {
  const bool quiet = args.Has("quiet");
  const std::vector<std::string>& files = args.operands;
  if (files.empty()) return UsageError("check", "check", "needs a FILE or a DIR");
  struct stat st {};
  if (files.size() == 1 && files[0] != "-" && stat(files[0].c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    return CheckFolder(files[0], quiet);
  }

  bool any_bad = false;
  bool any_unreadable = false;
  for (const std::string& path : files) {
    const std::string name = path == "-" ? "standard input" : path;
    size_t findings = 0;
    const std::string err = CheckAndPrint(path, name, quiet, findings);
    if (!err.empty()) {
      Error(name, err);
      any_unreadable = true;
      continue;
    }
    any_bad = any_bad || findings != 0;
  }
  if (fflush(stdout) != 0) {
    Error("standard output", strerror(errno));
    return kExitIo;
  }
  if (any_unreadable) return kExitNoInput;
  return any_bad ? kExitData : kExitOk;
}

}  // namespace tools
