/*
 * Sorts a command's argument words into options and operands, driven by the command's own table.
 * ParseArgs walks the words once, looks names up through FindLong and FindShort, and stores each
 * hit under its long name, so later lookups needn't know which spelling was typed. The first
 * mistake ends the walk and is returned for the caller to tell. EditDistance serves only the hint
 * for a misspelt long name.
 */
#include "options.hpp"

#include <algorithm>

namespace tools {

namespace {
// Looked up before the table, so a command's own entry named help or h would never be reached.
const OptionSpec kHelp = {"help", 'h', false};

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
  if (name == kHelp.name) return &kHelp;
  for (const OptionSpec& s : specs) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char c) {
  if (c == kHelp.short_name) return &kHelp;
  for (const OptionSpec& s : specs) {
    if (s.short_name != 0 && c == s.short_name) return &s;
  }
  return nullptr;
}
}  // namespace

bool ParsedArgs::Has(const std::string& name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  // Searched from the back, so the last one wins: --width 20 --width 30 gives 30. A flag that was
  // given yields an empty string, not nullopt.
  for (auto o = options.rbegin(); o != options.rend(); ++o) {
    if (o->first == name) return o->second;
  }
  return std::nullopt;
}

// Results are appended to `out`, and those stored before an error stay there.
std::optional<ParseError> ParseArgs(const std::vector<std::string>& args,
                                    const std::vector<OptionSpec>& specs, ParsedArgs& out) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a[1] == '-') {
      const size_t equals = a.find('=');
      const std::string name =
          a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const std::string shown = "--" + name;
      const OptionSpec* known = FindLong(specs, name);
      if (known == nullptr) {
        // The nearest known option, when it is at most two edits away.
        const char* nearest = nullptr;
        // A distance must be below this to count, so a two-letter name needs a match one edit
        // away; otherwise replacing all its letters would pass as a likeness. On a tie the earlier
        // table entry stays.
        size_t best = std::min<size_t>(3, name.size());
        for (const OptionSpec& candidate : specs) {
          const size_t d = EditDistance(name, candidate.name);
          if (d < best) best = d, nearest = candidate.name;
        }
        if (nearest != nullptr) {
          return ParseError{shown, std::string("unknown option; did you mean --") + nearest + "?"};
        }
        return ParseError{shown, "unknown option"};
      }
      if (!known->takes_value) {
        if (equals != std::string::npos) return ParseError{shown, "takes no value"};
        out.options.emplace_back(known->name, "");
      } else if (equals != std::string::npos) {
        out.options.emplace_back(known->name, a.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, even with a leading dash; the increment
        // keeps the outer loop from parsing it again.
        out.options.emplace_back(known->name, args[++i]);
      } else {
        return ParseError{shown, "needs a value"};
      }
      continue;
    }
    // Short options: flags may be bundled; one that takes a value takes the
    // rest of the word, or else the next argument.
    for (size_t k = 1; k < a.size(); ++k) {
      const OptionSpec* known = FindShort(specs, a[k]);
      const std::string shown = std::string("-") + a[k];
      if (known == nullptr) return ParseError{shown, "unknown option"};
      if (!known->takes_value) {
        out.options.emplace_back(known->name, "");
        continue;
      }
      if (k + 1 < a.size()) {
        // For -w20, k is 1 and the value is "20".
        out.options.emplace_back(known->name, a.substr(k + 1));
      } else if (i + 1 < args.size()) {
        out.options.emplace_back(known->name, args[++i]);
      } else {
        return ParseError{shown, "needs a value"};
      }
      break;
    }
  }
  return std::nullopt;
}

// Keeps one row of the edit table: after pass i, row[j] is the distance from the first i
// characters of `a` to the first j of `b`. Two swapped neighbours cost 2, so widht is still near
// enough to width to be suggested.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, as the next column needs it as its
      // diagonal.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace tools
