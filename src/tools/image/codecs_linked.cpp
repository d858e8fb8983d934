// The rarer kinds' readers linked in: for the tests, the fuzz target and
// the programs that are not werbpic.
#include "image/codecs.hpp"

namespace image {

const Codecs* FindCodecs(ImageKind, std::string&) {
  static const Codecs codecs = {kCodecsVersion, ReadWebp, ReadTiff, ReadHeif, ReadJxl};
  return &codecs;
}

}  // namespace image
