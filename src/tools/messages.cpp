// werbpic's messages on standard error: "werbpic: WHAT: what is wrong".
#include <stdio.h>

#include "command.hpp"

namespace tools {

void Error(const std::string& what, const std::string& message) {
  fprintf(stderr, "werbpic: %s: %s\n", what.c_str(), message.c_str());
}

void Error(const std::string& message) {
  fprintf(stderr, "werbpic: %s\n", message.c_str());
}

int UsageError(const char* command, const std::string& what, const std::string& message) {
  Error(what, message + " (see werbpic " + command + " --help)");
  return kExitUsage;
}

}  // namespace tools
