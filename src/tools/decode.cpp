// werbpic decode: a picture file as the show draws it, as a PNG of the whole
// 640 x 480 screen.
#include <stdio.h>

#include <string>
#include <vector>

#include "command.hpp"
#include "control/show.hpp"
#include "image/image_io.hpp"
#include "png_writer.hpp"
#include "screen.hpp"
#include "show_folder.hpp"

namespace tools {

const char kDecodeUsage[] =
    "usage: werbpic decode IN.PIC -o OUT.png\n"
    "\n"
    "Writes the 640 x 480 screen exactly as werbshow shows IN when it is the\n"
    "first picture of a show: the show itself runs, on the modelled PC, with IN\n"
    "as its only picture, and the screen is taken when it waits for the key.\n"
    "Colours are those of the default mode 12h palette. IN may be - for\n"
    "standard input.\n"
    "\n"
    "  -o, --output OUT.png  where the PNG goes; - is standard output.\n"
    "\n"
    "Exit code 1: the show would not draw IN (its width is out of the range\n"
    "16 to 640).\n";

int RunDecode(const ParsedArgs& args) {
  if (args.operands.size() > 1) {
    return UsageError("decode", args.operands[1], "only one picture at a time");
  }
  const std::optional<std::string> out = args.Value("output");
  if (args.operands.empty() || !out || out->empty()) {
    return UsageError("decode", "decode", "needs IN.PIC and -o OUT.png");
  }
  const std::string& in = args.operands[0];
  const std::string in_name = in == "-" ? "standard input" : in;

  front::ShowFolder folder;
  if (!folder.ok()) {
    Error(in_name, "cannot make a temporary folder for the show");
    return kExitCantCreate;
  }
  if (in == "-") {
    std::vector<uint8_t> bytes;
    const std::string read_error = image::ReadWholeFile("-", bytes);
    if (!read_error.empty()) {
      Error(in_name, read_error);
      return kExitIo;
    }
    if (!folder.Put(1, bytes)) {
      Error(in_name, "cannot copy it for the show");
      return kExitCantCreate;
    }
  } else {
    const std::string copy_error = folder.CopyIn(1, in);
    if (!copy_error.empty()) {
      Error(in_name, copy_error);
      return kExitNoInput;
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

  std::vector<uint8_t> rgb;
  rgb.reserve(shown.screens[0].size() * 3);
  for (const uint8_t colour : shown.screens[0]) {
    const pc::Rgb& c = pc::kPalette[colour & 0x0F];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  bool opened = true;
  const std::string write_error =
      pc::WritePngFile(*out, rgb.data(), pc::kScreenWidth, pc::kScreenHeight, &opened);
  if (!write_error.empty()) {
    Error(*out == "-" ? "standard output" : *out, write_error);
    return opened ? kExitIo : kExitCantCreate;
  }
  return kExitOk;
}

}  // namespace tools
