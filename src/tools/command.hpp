// werbpic's commands: one table of them (werbpic.cpp), one command line
// parser (options.hpp) and one set of exit codes for all.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "options.hpp"

namespace tools {

// The exit codes every command shares. play and show pass on the show's own
// codes (0 to 4 and 255) as well.
constexpr int kExitOk = 0;
constexpr int kExitData = 1;         // the data are not as they should be
constexpr int kExitUsage = 64;       // wrong usage
constexpr int kExitNoInput = 66;     // an input that cannot be read
constexpr int kExitCantCreate = 73;  // an output that cannot be created
constexpr int kExitIo = 74;          // an input/output error while reading or writing

// The table of exit codes, as every --help and the README tell it.
extern const char kExitCodeTable[];

struct Command {
  const char* name;
  const char* summary;  // one line for `werbpic --help`
  const char* usage;    // the text of `werbpic NAME --help`, less the exit codes
  std::vector<OptionSpec> options;
  int (*run)(const ParsedArgs& args);
};

// Every command, in the order `werbpic --help` lists them.
const std::vector<Command>& Commands();

// `text` with what a terminal would act on shown instead: control characters
// (C0, DEL, and C1 in UTF-8) as \xNN or \uNNNN, and bytes that are not
// UTF-8 as \xNN.
std::string Escaped(const std::string& text);
// Escaped(text) when `stream` is a terminal, else `text` as it is.
std::string ForTerminal(const std::string& text, FILE* stream);

// "werbpic: WHAT: message" on stderr, escaped on a terminal (as everything
// werbpic prints there that holds a name).
void Error(const std::string& what, const std::string& message);
// "werbpic: message" on stderr.
void Error(const std::string& message);
// A usage error: "werbpic: WHAT: message (see werbpic COMMAND --help)", and
// kExitUsage to return.
int UsageError(const char* command, const std::string& what, const std::string& message);

// The commands themselves, one file each.
int RunCheck(const ParsedArgs& args);
int RunDecode(const ParsedArgs& args);
int RunEncode(const ParsedArgs& args);
int RunPlay(const ParsedArgs& args);
int RunShow(const ParsedArgs& args);
extern const char kCheckUsage[];
extern const char kDecodeUsage[];
extern const char kEncodeUsage[];
extern const char kPlayUsage[];
extern const char kShowUsage[];

}  // namespace tools
