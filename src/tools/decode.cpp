// werbpic decode: a picture file as the show draws it, as a PNG of the whole
// 640 x 480 screen.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command.hpp"
#include "control/show.hpp"
#include "output_file.hpp"
#include "png_writer.hpp"
#include "screen.hpp"
#include "show_folder.hpp"

namespace tools {

const char kDecodeUsage[] =
    "usage: werbpic decode IN.PIC -o OUT.png [--force]\n"
    "\n"
    "Writes the 640 x 480 screen exactly as werbshow shows IN when it is the\n"
    "first picture of a show: the show itself runs, on the modelled PC, with IN\n"
    "as its only picture, and the screen is taken when it waits for the key.\n"
    "Colours are those of the default mode 12h palette. IN may be - for\n"
    "standard input.\n"
    "\n"
    "  -o, --output OUT.png  where the PNG goes; - is standard output. It is\n"
    "                        written beside OUT.png and then put in its place.\n"
    "  -f, --force           replace OUT.png when it exists (only a regular\n"
    "                        file).\n"
    "  -h, --help            this text.\n"
    "\n"
    "Exit code 1: the show would not draw IN (its width is out of the range\n"
    "16 to 640).\n";

namespace {

// Standard input as picture 1 of `folder`: what the show reads of it, and a
// file of its whole length (the rest a hole), since the length sets how many
// blocks the show reads. The show counts any length past 2^31 - 1 as
// 2^31 - 1: reading stops there, as no further byte can change the screen.
// Returns an exit code, having told what is wrong.
int StandardInputIn(front::ShowFolder& folder) {
  constexpr size_t kMostRead = 2 + 256 * 4096;
  std::vector<uint8_t> kept;
  uint64_t length = 0;
  constexpr uint64_t kLongestLength = INT32_MAX;
  std::vector<uint8_t> buffer(1 << 20);
  while (length <= kLongestLength) {
    const size_t ask =
        static_cast<size_t>(std::min<uint64_t>(buffer.size(), kLongestLength + 1 - length));
    const ssize_t n = read(STDIN_FILENO, buffer.data(), ask);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error("standard input", strerror(errno));
      return kExitIo;
    }
    if (n == 0) break;
    const size_t keep = std::min(static_cast<size_t>(n), kMostRead - kept.size());
    kept.insert(kept.end(), buffer.begin(), buffer.begin() + static_cast<long>(keep));
    length += static_cast<uint64_t>(n);
  }
  if (!folder.Put(1, kept) ||
      truncate(folder.PicturePath(1).c_str(), static_cast<off_t>(length)) != 0) {
    Error(folder.PicturePath(1), "cannot copy standard input there for the show");
    return kExitCantCreate;
  }
  return kExitOk;
}

}  // namespace

int RunDecode(const ParsedArgs& args) {
  if (args.operands.size() > 1) {
    return UsageError("decode", args.operands[1], "only one picture at a time");
  }
  const std::optional<std::string> out_given = args.Value("output");
  if (args.operands.empty() || !out_given || out_given->empty()) {
    return UsageError("decode", "decode", "needs IN.PIC and -o OUT.png");
  }
  const std::string& out = *out_given;
  const bool force = args.Has("force");
  const std::string& in = args.operands[0];
  const std::string in_name = in == "-" ? "standard input" : in;

  // Refused before any work: an existing OUT.png is kept without --force,
  // and only a regular file is replaced.
  const std::string not_writable = out == "-" ? "" : linux_platform::WhyNotWritable(out, force);
  if (!not_writable.empty()) {
    Error(out, not_writable);
    return kExitCantCreate;
  }

  front::ShowFolder folder;
  if (!folder.ok()) {
    Error(folder.TemporaryBase(), "cannot make a temporary folder for the show: " + folder.error());
    return kExitCantCreate;
  }
  if (in == "-") {
    if (const int code = StandardInputIn(folder)) return code;
  } else {
    const front::CopyResult copied = folder.CopyIn(1, in);
    if (!copied.error.empty()) {
      Error(copied.writing ? folder.PicturePath(1) : in, copied.error);
      return copied.writing ? kExitCantCreate : kExitNoInput;
    }
  }
  const front::ShowRecord shown = front::RecordShow(folder, {front::kKeyEsc});
  if (shown.exit_code == ExitBadWidth) {
    Error(in_name, "width " + std::to_string(PictureWidth) + " is out of range (16 to 640)");
    return kExitData;
  }
  if (shown.exit_code != ExitEscape || shown.screens.size() != 1) {
    Error(in_name, "the show ended with exit code " + std::to_string(shown.exit_code) +
                       " before showing it");
    return kExitData;
  }

  const std::vector<uint8_t> nibbles =
      pc::PackNibbles(shown.screens[0], pc::kScreenWidth, pc::kScreenHeight);
  bool opened = true;
  const std::string write_error = pc::WritePalettePngFile(
      out, nibbles.data(), pc::kScreenWidth, pc::kScreenHeight, pc::kPalette, force, &opened);
  if (!write_error.empty()) {
    Error(out == "-" ? "standard output" : out, write_error);
    return opened ? kExitIo : kExitCantCreate;
  }
  return kExitOk;
}

}  // namespace tools
