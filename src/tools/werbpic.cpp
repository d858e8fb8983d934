// werbpic: the companion tool of werbshow. One subcommand per file.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "command.hpp"
#include "linux_platform.hpp"
#include "output_file.hpp"

namespace tools {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(FILE* out) {
  fprintf(out, "usage: werbpic COMMAND [ARGS...]\n\ncommands:\n");
  std::vector<Command> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return strcmp(a.name, b.name) < 0; });
  for (const Command& c : sorted) fprintf(out, "  %-8s %s\n", c.name, c.summary);
  fprintf(out, "\n`werbpic COMMAND --help` tells more about each.\n");
}
}  // namespace

bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<Command>& Commands() {
  return Registry();
}

void Error(const std::string& what, const std::string& message) {
  fprintf(stderr, "werbpic: %s: %s\n", what.c_str(), message.c_str());
}

void Error(const std::string& message) {
  fprintf(stderr, "werbpic: %s\n", message.c_str());
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

namespace {

constexpr int kExitIo = 74;

// What standard output did not take is an I/O error, even after success. A
// command that failed has told its own reason already.
int FlushOutput(int code) {
  errno = 0;
  const bool lost = fflush(stdout) != 0 || ferror(stdout);
  if (!lost || code != 0) return code;
  Error("standard output", strerror(errno != 0 ? errno : EIO));
  return kExitIo;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return 64;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return FlushOutput(0);
  }
  for (const Command& c : Commands()) {
    if (name == c.name) {
      std::vector<std::string> args(argv + 2, argv + argc);
      if (WantsHelp(args)) {
        fputs(c.usage, stdout);
        return FlushOutput(0);
      }
      return FlushOutput(c.run(args));
    }
  }
  Error(name, "no such command (see werbpic --help)");
  return 64;
}

}  // namespace

}  // namespace tools

int main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the first file opened,
  // and messages meant for it would land in that file.
  if (!linux_platform::OpenStandardDescriptors()) return 74;
  linux_platform::InstallCleanup();
  try {
    return tools::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    tools::Error("out of memory");
    return 1;
  }
}
