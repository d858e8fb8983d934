// werbpic check's two halves: picture files (check.cpp) and a show folder
// (check_folder.cpp).
#pragma once

#include <stddef.h>

#include <string>

namespace tools {

// Checks the picture file at `path` ("-": standard input) and prints, as
// NAME: ..., its summary line (unless `quiet`) and every finding, adding
// their number to `findings`. Returns an empty string, or why the file
// cannot be read.
std::string CheckAndPrint(const std::string& path, const std::string& name, bool quiet,
                          size_t& findings);

// The same, with what it would print added to `text` instead; safe to call
// from several threads at once.
std::string CheckToText(const std::string& path, const std::string& name, bool quiet,
                        std::string& text, size_t& findings);

// check DIR; returns the exit code.
int CheckFolder(const std::string& dir, bool quiet);

}  // namespace tools
