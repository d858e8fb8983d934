// werbpic: the companion tool of werbshow. One subcommand per file.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "command.hpp"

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

const std::vector<Command>& Commands() { return Registry(); }

void Error(const std::string& what, const std::string& message) {
  fprintf(stderr, "werbpic: %s: %s\n", what.c_str(), message.c_str());
}

void Error(const std::string& message) { fprintf(stderr, "werbpic: %s\n", message.c_str()); }

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace tools

int main(int argc, char** argv) {
  if (argc < 2) {
    tools::PrintHelp(stderr);
    return 64;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    tools::PrintHelp(stdout);
    return 0;
  }
  for (const tools::Command& c : tools::Commands()) {
    if (name == c.name) {
      std::vector<std::string> args(argv + 2, argv + argc);
      if (tools::WantsHelp(args)) {
        fputs(c.usage, stdout);
        return 0;
      }
      return c.run(args);
    }
  }
  tools::Error(name, "no such command (see werbpic --help)");
  return 64;
}
