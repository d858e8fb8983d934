// The one command line parser of werbpic's commands: `--name value`,
// `--name=value`, `-n value`, `-nvalue`, flags bundled as `-qv`, `--` to end
// the options, and `-` as an operand (standard input or output).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

struct OptionSpec {
  const char* name;  // without the dashes: "output"
  char short_name;   // 'o', or 0 for none
  bool takes_value;
};

struct ParsedArgs {
  std::vector<std::string> operands;
  // Every option given, in order, by its long name; a flag's value is empty.
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(const std::string& name) const;
  // The value given last for `name`.
  std::optional<std::string> Value(const std::string& name) const;
};

struct ParseError {
  std::string what;     // the argument at fault
  std::string message;  // what is wrong with it
};

// Parses `args` against `specs`; --help (-h) is always known. Returns the
// error when the command line is wrong.
std::optional<ParseError> ParseArgs(const std::vector<std::string>& args,
                                    const std::vector<OptionSpec>& specs, ParsedArgs& out);

// The number of single-character edits from `a` to `b` (for suggestions).
size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace tools
