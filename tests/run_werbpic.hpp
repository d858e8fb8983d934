// Running werbpic from the build folder as a program, for the tests of its
// command line: what it ended with and what it printed.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// build/werbpic, or the build folder that WERB_BUILD names.
inline std::string Werbpic() {
  const char* build = getenv("WERB_BUILD");
  return std::string(build != nullptr ? build : ".") + "/werbpic";
}

// Runs the shell command line `command`, which sends its output to the file
// `out` and its errors to `err`, and reads both back.
inline Ran RunShell(const std::string& command, const std::string& out, const std::string& err) {
  Ran ran;
  const int status = system(command.c_str());
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadAll(out);
  ran.err = ReadAll(err);
  return ran;
}
