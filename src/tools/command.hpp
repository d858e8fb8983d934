// werbpic's subcommands register themselves here, one file each.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct Command {
  const char* name;
  const char* summary;  // one line for `werbpic --help`
  const char* usage;    // the full `werbpic NAME --help` text
  int (*run)(const std::vector<std::string>& args);  // args after the command name
};

// Registers a command at start-up; returns true so it can initialise a static.
bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// "werbpic: WHAT: message" on stderr.
void Error(const std::string& what, const std::string& message);
// "werbpic: message" on stderr.
void Error(const std::string& message);

// True when args hold "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace tools
