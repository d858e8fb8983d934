// werbpic check: what a picture file holds, and every way in which it is not
// well-formed, each at the byte offset where it shows.
#include "check.hpp"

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
    "  - a run that crosses the end of a row, and by how many pixels;\n"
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
    "\n"
    "Exit code 0: every file is well-formed; for DIR, the show plays every\n"
    "picture in it to its end. 1: some file is not, or something in DIR will\n"
    "not play as its pictures suggest. 66: a file or DIR cannot be read.\n";

namespace {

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

}  // namespace

std::string CheckFile(const std::string& path, Report& report) {
  const bool standard_input = path == "-";
  FILE* f = standard_input ? stdin : fopen(path.c_str(), "rbe");
  if (f == nullptr) return strerror(errno);
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standard_input) fclose(f);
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
  if (!standard_input) fclose(f);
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

void PrintReport(const std::string& name, const Report& report, bool quiet) {
  if (!quiet) printf("%s: %s\n", name.c_str(), Summary(report).c_str());
  for (const Problem& p : report.problems) {
    printf("%s: offset %llu: %s\n", name.c_str(), static_cast<unsigned long long>(p.offset),
           p.what.c_str());
  }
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
    Report report;
    const std::string err = CheckFile(path, report);
    if (!err.empty()) {
      Error(name, err + (err == "is a directory" ? " (check takes one DIR at a time)" : ""));
      any_unreadable = true;
      continue;
    }
    PrintReport(name, report, quiet);
    any_bad = any_bad || !report.problems.empty();
  }
  if (fflush(stdout) != 0) {
    Error("standard output", strerror(errno));
    return kExitIo;
  }
  if (any_unreadable) return kExitNoInput;
  return any_bad ? kExitData : kExitOk;
}

}  // namespace tools
