// werbpic decode: a picture file as the show draws it, as a PNG of the whole
// 640 x 480 screen.
#include <stdio.h>

#include <string>
#include <vector>

#include "command.hpp"
#include "control/show.hpp"
#include "output_file.hpp"
#include "png_writer.hpp"
#include "screen.hpp"
#include "show_folder.hpp"

namespace tools {

namespace {

constexpr int kDecodeBadPicture = 1;
constexpr int kDecodeTrouble = 2;

constexpr char kUsage[] =
    "usage: werbpic decode IN.PIC -o OUT.png [--force]\n"
    "\n"
    "Writes the 640 x 480 screen exactly as werbshow shows IN when it is the\n"
    "first picture of a show: the show itself runs, on the modelled PC, with IN\n"
    "as its only picture, and the screen is taken when it waits for the key.\n"
    "Colours are those of the default mode 12h palette.\n"
    "\n"
    "  -o OUT.png  where the PNG goes; - is standard output. It is written\n"
    "              beside OUT.png and then put in its place.\n"
    "  --force     replace OUT.png when it exists (only a regular file).\n"
    "\n"
    "Exit codes: 0 written; 1 the show would not draw IN (its width is out of\n"
    "the range 16 to 640); 2 bad arguments, IN cannot be read, or OUT cannot\n"
    "be written.\n";

int Run(const std::vector<std::string>& args) {
  std::string in, out;
  bool have_out = false;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      if (i + 1 == args.size()) {
        Error(a, "needs a file name (see werbpic decode --help)");
        return kDecodeTrouble;
      }
      out = args[++i];
      have_out = true;
    } else if (a == "--force") {
      force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      Error(a, "unknown option (see werbpic decode --help)");
      return kDecodeTrouble;
    } else if (in.empty()) {
      in = a;
    } else {
      Error(a, "only one picture at a time (see werbpic decode --help)");
      return kDecodeTrouble;
    }
  }
  if (in.empty() || !have_out || out.empty()) {
    Error("decode", "needs IN.PIC and -o OUT.png (see werbpic decode --help)");
    return kDecodeTrouble;
  }

  // Refused before any work: an existing OUT.png is kept without --force,
  // and only a regular file is replaced.
  const std::string not_writable = out == "-" ? "" : linux_platform::WhyNotWritable(out, force);
  if (!not_writable.empty()) {
    Error(out, not_writable);
    return kDecodeTrouble;
  }

  front::ShowFolder folder;
  if (!folder.ok()) {
    Error(folder.TemporaryBase(), "cannot make a temporary folder for the show: " + folder.error());
    return kDecodeTrouble;
  }
  const front::CopyResult copied = folder.CopyIn(1, in);
  if (!copied.error.empty()) {
    Error(copied.writing ? folder.PicturePath(1) : in, copied.error);
    return kDecodeTrouble;
  }
  const front::ShowRecord shown = front::RecordShow(folder, {front::kKeyEsc});
  if (shown.exit_code == ExitBadWidth) {
    Error(in, "width " + std::to_string(PictureWidth) + " is out of range (16 to 640)");
    return kDecodeBadPicture;
  }
  if (shown.exit_code != ExitEscape || shown.screens.size() != 1) {
    Error(in, "the show ended with exit code " + std::to_string(shown.exit_code) +
                  " before showing it");
    return kDecodeTrouble;
  }

  const std::vector<uint8_t> nibbles =
      pc::PackNibbles(shown.screens[0], pc::kScreenWidth, pc::kScreenHeight);
  const std::string write_error = pc::WritePalettePngFile(out, nibbles.data(), pc::kScreenWidth,
                                                          pc::kScreenHeight, pc::kPalette, force);
  if (!write_error.empty()) {
    Error(out == "-" ? "standard output" : out, write_error);
    return kDecodeTrouble;
  }
  return 0;
}

const bool registered =
    RegisterCommand({"decode", "a picture as the show draws it, to PNG", kUsage, Run});

}  // namespace

}  // namespace tools
