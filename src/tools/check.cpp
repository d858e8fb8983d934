// werbpic check: what a picture file holds, and every way in which it is not
// well-formed, each at the byte offset where it shows.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command.hpp"
#include "picture/block_reader.hpp"
#include "picture/format.hpp"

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
    "  - a run that crosses the end of a row, and by how many pixels;\n"
    "  - data that ends inside a row;\n"
    "  - more than 480 rows (only the first 480 show);\n"
    "  - longer than 1,048,573 bytes (the rest is not read).\n"
    "\n"
    "  --quiet  print only the problems.\n"
    "\n"
    "Exit codes: 0 every file is well-formed; 1 some file is not; 2 a file\n"
    "cannot be read, or the arguments are wrong.\n";

struct Problem {
  uint64_t offset;
  std::string what;
};

struct Report {
  uint64_t bytes = 0;
  uint16_t width = 0;
  uint64_t rows = 0;
  std::vector<Problem> problems;
};

std::string Num(uint64_t n) {
  return std::to_string(n);
}
std::string Plural(uint64_t n, const char* one, const char* many) {
  return Num(n) + " " + (n == 1 ? one : many);
}

// Walks the file's runs as the pixel stream lays them: rows of `width`, a
// run past a row's end carrying on at the start of the next.
class RunWalk {
 public:
  explicit RunWalk(Report& report) : r_(report) {}

  void Run(uint64_t offset, uint8_t run_byte) {
    const uint64_t length = RunLength(run_byte);
    const uint64_t column = pixels_ % r_.width;
    const uint64_t row = pixels_ / r_.width;
    if (column + length > r_.width) {
      r_.problems.push_back({offset, "run of " + Plural(length, "pixel", "pixels") + " in colour " +
                                         Num(RunColour(run_byte)) + " crosses the end of row " +
                                         Num(row) + " by " +
                                         Plural(column + length - r_.width, "pixel", "pixels")});
    }
    const uint64_t screen_end = uint64_t{kScreenRows} * r_.width;
    if (pixels_ <= screen_end && pixels_ + length > screen_end) first_hidden_ = offset;
    pixels_ += length;
  }

  void End() {
    r_.rows = pixels_ / r_.width;
    const uint64_t left = pixels_ % r_.width;
    if (left != 0) {
      r_.problems.push_back({r_.bytes, "data ends inside row " + Num(r_.rows) + ", after " +
                                           Num(left) + " of its " + Num(r_.width) + " pixels"});
    }
    if (r_.rows > kScreenRows) {
      r_.problems.push_back({first_hidden_, Num(r_.rows) +
                                                " rows, more than 480: rows from 480 on (from "
                                                "this byte) do not show"});
    }
  }

 private:
  Report& r_;
  uint64_t pixels_ = 0;
  uint64_t first_hidden_ = 0;
};

// Empty when the file could be read; else what went wrong.
std::string CheckFile(const std::string& path, Report& report) {
  FILE* f = fopen(path.c_str(), "rbe");
  if (f == nullptr) return strerror(errno);
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    return "is a directory";
  }
  std::vector<uint8_t> buf(65536);
  uint8_t header[2] = {0, 0};
  RunWalk walk(report);
  bool width_ok = false;
  std::string err;
  for (;;) {
    const size_t n = fread(buf.data(), 1, buf.size(), f);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t offset = report.bytes + i;
      if (offset < kHeaderBytes) {
        header[offset] = buf[i];
        if (offset == 1) {
          report.width = HeaderWidth(header[0], header[1]);
          width_ok = PictureWidthValid(report.width);
          if (!width_ok) break;
        }
      } else {
        walk.Run(offset, buf[i]);
      }
    }
    report.bytes += n;
    if (report.bytes >= kHeaderBytes && !width_ok) break;
    if (n < buf.size()) {
      if (ferror(f)) err = strerror(errno);
      break;
    }
  }
  if (err.empty() && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    report.bytes = std::max<uint64_t>(report.bytes, static_cast<uint64_t>(st.st_size));
  }
  fclose(f);
  if (!err.empty()) return err;

  if (report.bytes < kHeaderBytes) {
    report.problems.push_back({report.bytes,
                               "shorter than 2 bytes: the show takes the missing "
                               "header bytes from what the picture before left "
                               "(0 for the first)"});
    return {};
  }
  if (!width_ok) {
    report.problems.push_back(
        {0, "width " + Num(report.width) + " is out of range (16 to 640): the show ends here"});
    return {};
  }
  walk.End();
  if (report.bytes > static_cast<uint64_t>(kMaxPictureFileBytes)) {
    // The block count is 8 bits: the show makes only this many full reads.
    const uint64_t length = std::min<uint64_t>(report.bytes, INT32_MAX);
    const uint8_t count = CountBlocks(static_cast<int32_t>(length));
    const uint64_t read = kHeaderBytes + uint64_t{count == 0 ? 256u : count} * kReadBufferBytes;
    if (read < report.bytes) {
      report.problems.push_back(
          {read, "longer than 1,048,573 bytes: the show reads only the first " + Num(read) +
                     " bytes; the last " + Plural(report.bytes - read, "byte is", "bytes are") +
                     " not read"});
    }
  }
  std::stable_sort(report.problems.begin(), report.problems.end(),
                   [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
  return {};
}

std::string Summary(const Report& r) {
  const uint64_t runs = r.bytes > kHeaderBytes ? r.bytes - kHeaderBytes : 0;
  std::string s;
  if (r.bytes < kHeaderBytes) {
    s = "no width";
  } else if (!PictureWidthValid(r.width)) {
    s = "width " + Num(r.width) + " (out of range)";
  } else {
    s = "width " + Num(r.width) + ", " + Plural(r.rows, "row", "rows");
  }
  return s + ", " + Plural(r.bytes, "byte", "bytes") + ", " + Plural(runs, "run", "runs");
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
    Report report;
    const std::string err = CheckFile(path, report);
    if (!err.empty()) {
      Error(path, err);
      any_unreadable = true;
      continue;
    }
    if (!quiet) printf("%s: %s\n", path.c_str(), Summary(report).c_str());
    for (const Problem& p : report.problems) {
      printf("%s: offset %llu: %s\n", path.c_str(), static_cast<unsigned long long>(p.offset),
             p.what.c_str());
    }
    any_bad = any_bad || !report.problems.empty();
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
