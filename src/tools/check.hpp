// werbpic check's two halves: a picture file (check.cpp) and a show folder
// (check_folder.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace tools {

struct Problem {
  uint64_t offset;
  std::string what;
};

struct Report {
  uint64_t bytes = 0;
  uint16_t width = 0;
  uint64_t rows = 0;
  std::vector<Problem> problems;  // by offset
};

// Reads the picture file at `path` ("-": standard input) into `report`.
// Empty when the file could be read; else what went wrong.
std::string CheckFile(const std::string& path, Report& report);
// "width 20, 2 rows, 7 bytes, 5 runs".
std::string Summary(const Report& report);
// The summary line (unless `quiet`) and one line per problem, as NAME: ...
void PrintReport(const std::string& name, const Report& report, bool quiet);

// check DIR; returns the exit code.
int CheckFolder(const std::string& dir, bool quiet);

}  // namespace tools
