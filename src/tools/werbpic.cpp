// werbpic: the companion tool of werbshow. One table of commands, one file
// each; one command line and one set of exit codes for all of them.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "command.hpp"
#include "linux_platform.hpp"
#include "output_file.hpp"
#include "picture_options.hpp"
#include "show_options.hpp"
#include "version.hpp"

namespace tools {

const char kExitCodeTable[] =
    "exit codes (every command):\n"
    "  0   done; for check, everything is as it should be\n"
    "  1   the data are not as they should be (a malformed picture, an image\n"
    "      that cannot be made into a picture, a folder that will not play as\n"
    "      its pictures suggest)\n"
    "  64  wrong usage\n"
    "  66  an input that cannot be read (missing, no permission, not a file)\n"
    "  73  an output that cannot be created (it exists, or its folder cannot\n"
    "      be written)\n"
    "  74  an input/output error while reading or writing\n"
    "  play ends with the show's own codes: 0 picture 999 shown, 1 Esc, 2 no\n"
    "  display, 3 the next picture could not be opened, 4 a width out of 16 to\n"
    "  640, 255 interrupted. show ends as image viewers do: 0 when the show ran\n"
    "  to its end or Esc ended it, else the show's own code.\n";

namespace {

// Takes `specs` by value, so the joined list is a copy and the shared list in `more` is left as it
// was.
std::vector<OptionSpec> With(std::vector<OptionSpec> specs, const std::vector<OptionSpec>& more) {
  specs.insert(specs.end(), more.begin(), more.end());
  return specs;
}

// Each entry holds the name, the summary for the help, the usage text, the options ParseArgs
// accepts and the function to run. The table is built before main starts, so the option lists it
// calls for must not depend on globals of other files being ready; ShowOptionSpecs keeps its list
// in a function's static for that reason or to that effect. The order here is the order in the
// help.
const std::vector<Command> kCommands = {
    {"encode", "make pictures from photos and images (JPEG, PNG, HEIC, WebP, ...)", kEncodeUsage,
     With({{"output", 'o', true},
           {"start", 0, true},
           {"append", 'a', false},
           {"force", 'f', false},
           {"keep-going", 'k', false},
           {"split", 0, false},
           {"recursive", 'r', false},
           {"verbose", 'v', false},
           {"frames", 0, false}},
          PictureOptionSpecs()),
     RunEncode},
    {"show", "show a folder of pictures, or of photos and images, full screen", kShowUsage,
     ShowOptionSpecs(), RunShow},
    {"check",
     "what a picture file or a show folder holds, and what is wrong",
     kCheckUsage,
     {{"quiet", 'q', false}},
     RunCheck},
    {"decode",
     "a picture as the show draws it, to PNG",
     kDecodeUsage,
     {{"output", 'o', true}, {"force", 'f', false}},
     RunDecode},
    {"play",
     "run a show headless with scripted keys, saving screens",
     kPlayUsage,
     {{"keys", 'k', true}, {"shots", 's', true}, {"force", 'f', false}, {"trace", 't', false}},
     RunPlay},
};

void PrintHelp(FILE* out) {
  fprintf(out,
          "usage: werbpic COMMAND [ARGS...]\n"
          "       werbpic COMMAND --help | werbpic help COMMAND | werbpic --version\n\n"
          "commands:\n");
  for (const Command& c : kCommands) fprintf(out, "  %-8s %s\n", c.name, c.summary);
  fprintf(out,
          "\nA show of your own photos:\n"
          "  werbpic show ~/Pictures\n"
          "or, to keep it as pictures for werbshow:\n"
          "  werbpic encode ~/Pictures -o myshow\n"
          "  werbpic show myshow\n\n%s",
          kExitCodeTable);
}

void PrintUsage(const Command& c) {
  fputs(c.usage, stdout);
  fputs("\n", stdout);
  fputs(kExitCodeTable, stdout);
}

// The pointer is into kCommands, which does not change after it is built, so it stays good for the
// whole run. Null means there is no such name.
const Command* Find(const std::string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

int NoSuchCommand(const std::string& name) {
  const Command* nearest = nullptr;
  size_t best = 3;  // suggest only what is at most two edits away
  for (const Command& c : kCommands) {
    // Only a smaller distance replaces the one found, so of two commands equally near the earlier
    // in the table is suggested. "encod" is one edit from "encode" and gets it as its suggestion;
    // a name three or more edits from every command gets none.
    const size_t d = EditDistance(name, c.name);
    if (d < best) {
      best = d;
      nearest = &c;
    }
  }
  if (nearest != nullptr) {
    Error(name, std::string("no such command; did you mean ") + nearest->name + "?");
  } else {
    Error(name, "no such command (see werbpic --help)");
  }
  return kExitUsage;
}

}  // namespace

const std::vector<Command>& Commands() {
  return kCommands;
}

// What standard output did not take is an I/O error, even after success. A
// command that failed has told its own reason already.
int FlushOutput(int code) {
  // Cleared so that an old errno from earlier work is not given as the reason.
  errno = 0;
  // Text still in the buffer may fail only now, so the flush comes first. ferror also catches a
  // write that failed earlier, whose errno is gone by now; EIO then stands in for it below.
  const bool lost = fflush(stdout) != 0 || ferror(stdout);
  if (!lost || code != 0) return code;
  Error("standard output", strerror(errno != 0 ? errno : EIO));
  return kExitIo;
}

// Returns the exit code for the process. Help that was asked for goes to standard output with
// kExitOk; help printed because no command was given goes to standard error with kExitUsage, so
// that a pipe does not take it for output.
int Main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintHelp(stdout);
    return FlushOutput(kExitOk);
  }
  if (name == "--version" || name == "-V") {
    printf("werbpic %s\n", WERB_VERSION);
    return FlushOutput(kExitOk);
  }
  if (name == "help") {
    if (argc == 2) {
      PrintHelp(stdout);
      return FlushOutput(kExitOk);
    }
    const Command* c = Find(argv[2]);
    if (c == nullptr) return NoSuchCommand(argv[2]);
    PrintUsage(*c);
    return FlushOutput(kExitOk);
  }
  // A lone "-" is let through and looked up as a command name. Longer words with a dash are
  // stopped here, before they could be compared with command names for a suggestion.
  if (name.size() > 1 && name[0] == '-') {
    Error(name, "unknown option; a COMMAND comes first (see werbpic --help)");
    return kExitUsage;
  }
  const Command* c = Find(name);
  if (c == nullptr) return NoSuchCommand(name);
  ParsedArgs parsed;
  // Leaves out the program and the command: `werbpic show -r DIR` gives "-r" and "DIR".
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (const auto error = ParseArgs(args, c->options, parsed)) {
    return UsageError(c->name, error->what, error->message);
  }
  // Asked before the command runs, so --help does none of its work and needs no operands.
  if (parsed.Has("help")) {
    PrintUsage(*c);
    return FlushOutput(kExitOk);
  }
  // RunShow comes back here only when it fails, since a successful execv replaces this process.
  return FlushOutput(c->run(parsed));
}

}  // namespace tools

int main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the first file opened,
  // and messages meant for it would land in that file.
  if (!linux_platform::OpenStandardDescriptors()) return tools::kExitIo;
  // Done before Main, so that it is in place by the time a command opens its first file.
  linux_platform::InstallCleanup();
  try {
    // Memory running out on this thread anywhere below ends here with a message and an exit code.
    // An exception on another thread does not reach this handler.
    return tools::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    tools::Error("out of memory");
    return tools::kExitData;
  }
}
