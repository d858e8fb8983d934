/*
 * Joins the show's own options with those for making pictures into one list.
 */
#include "show_options.hpp"

#include "picture_options.hpp"

namespace tools {

const std::vector<OptionSpec>& ShowOptionSpecs() {
  // Built at the first call and kept until the program ends, so the reference given out stays
  // valid.
  static const std::vector<OptionSpec> specs = [] {
    std::vector<OptionSpec> s = {{"recursive", 'r', false},
                                 {"delay", 0, true},
                                 {"shuffle", 0, false},
                                 {"seed", 0, true},
                                 {"start-at", 0, true}};
    const std::vector<OptionSpec>& more = PictureOptionSpecs();
    s.insert(s.end(), more.begin(), more.end());
    return s;
  }();
  return specs;
}

}  // namespace tools
