// werbpic's one command line: the parser, natural order, the exit codes of
// every command as one table, and check DIR on a table of show folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_list.hpp"
#include "options.hpp"
#include "run_werbpic.hpp"
#include "show_folder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `PREFIX werbpic ARGS` in `dir` through the shell; ARGS are quoted
// where needed.
Ran RunWerbpic(const std::string& dir, const std::string& args, const std::string& prefix = "",
               const std::string& program = Werbpic()) {
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";
  const std::string command = "cd '" + dir + "' && " + prefix + " timeout 60 '" + program + "' " +
                              args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const Ran ran = RunShell(command, out, err);
  unlink(out.c_str());
  unlink(err.c_str());
  return ran;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// A blank picture of width 16 and one row: as small as a good one gets.
const Bytes kGood = {0x00, 0x10, 0x0F};
// A width of 641, out of range.
const Bytes kBadWidth = {0x02, 0x81, 0x0F};
// A run that crosses the end of its row.
const Bytes kCrossing = {0x00, 0x10, 0x0E, 0x01};

TEST(OptionParser, TakesEveryFormOfAnOption) {
  const std::vector<tools::OptionSpec> specs = {
      {"output", 'o', true}, {"quiet", 'q', false}, {"verbose", 'v', false}};
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::string options;  // name=value, space-separated
    std::string error;    // "what: message", or empty
  } cases[] = {
      {{"a", "-o", "x", "b"}, {"a", "b"}, "output=x", ""},
      {{"--output", "x"}, {}, "output=x", ""},
      {{"--output=x=y"}, {}, "output=x=y", ""},
      {{"--output="}, {}, "output=", ""},
      {{"-ox"}, {}, "output=x", ""},
      {{"-qvo", "x"}, {}, "quiet= verbose= output=x", ""},
      {{"-", "--", "-q", "--output"}, {"-", "-q", "--output"}, "", ""},
      {{"-h"}, {}, "help=", ""},
      {{"--quiet=yes"}, {}, "", "--quiet: takes no value"},
      {{"--output"}, {}, "", "--output: needs a value"},
      {{"-o"}, {}, "", "-o: needs a value"},
      {{"--outptu", "x"}, {}, "", "--outptu: unknown option; did you mean --output?"},
      {{"--frobnicate"}, {}, "", "--frobnicate: unknown option"},
      {{"-qx"}, {}, "", "-x: unknown option"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    tools::ParsedArgs parsed;
    const auto error = tools::ParseArgs(c.args, specs, parsed);
    EXPECT_EQ(error ? error->what + ": " + error->message : "", c.error);
    if (error) continue;
    EXPECT_EQ(parsed.operands, c.operands);
    std::string options;
    for (const auto& [name, value] : parsed.options) {
      options += (options.empty() ? "" : " ") + name + "=" + value;
    }
    EXPECT_EQ(options, c.options);
  }
  EXPECT_EQ(tools::EditDistance("chek", "check"), 1u);
  EXPECT_EQ(tools::EditDistance("shwo", "show"), 2u);
  EXPECT_EQ(tools::EditDistance("", "play"), 4u);
}

TEST(NaturalOrder, NumbersByTheirValueAndLettersIgnoringCase) {
  std::vector<std::string> names = {"img10.png", "img2.png",  "IMG1.png",  "img1.png",
                                    "img02.png", "a100b2",    "a100b10",   "a99",
                                    "img.png",   "Zebra.jpg", "apple.jpg", "Apple.jpg"};
  std::sort(names.begin(), names.end(), tools::NaturalLess);
  // Names that differ only in case, or in leading zeros, in byte order: the
  // order is the same whatever order they came in.
  EXPECT_EQ(names, (std::vector<std::string>{"a99", "a100b2", "a100b10", "Apple.jpg", "apple.jpg",
                                             "img.png", "IMG1.png", "img1.png", "img02.png",
                                             "img2.png", "img10.png", "Zebra.jpg"}));
  EXPECT_TRUE(tools::HasImageExtension("x.JPG"));
  EXPECT_TRUE(tools::HasImageExtension("x.jpeg"));
  EXPECT_FALSE(tools::HasImageExtension("x.txt"));
  EXPECT_FALSE(tools::HasImageExtension(".png"));
  EXPECT_FALSE(tools::HasImageExtension("WERB001.PIC"));
}

// The exit codes that every command shares, one row per way of going wrong.
TEST(WerbpicExitCodes, OneTableForEveryCommand) {
  front::ShowFolder work;
  ASSERT_TRUE(work.ok());
  const std::string d = work.dir();
  ASSERT_EQ(mkdir((d + "/show").c_str(), 0755), 0);
  ASSERT_TRUE(Write(d + "/show/WERB001.PIC", kGood));
  ASSERT_TRUE(Write(d + "/good.pic", kGood));
  ASSERT_TRUE(Write(d + "/wide.pic", kBadWidth));
  ASSERT_TRUE(Write(d + "/notimage.png", {'n', 'o'}));
  ASSERT_TRUE(Write(d + "/file", {'x'}));
  // A 4-pixel-wide PNG, which becomes a picture centred in 16, and a good one.
  const std::string convert = "timeout 30 /usr/bin/convert ";
  ASSERT_EQ(system((convert + "-size 4x4 xc:red '" + d + "/narrow.png'").c_str()), 0);
  ASSERT_EQ(system((convert + "-size 32x8 xc:red '" + d + "/ok.png'").c_str()), 0);
  const struct {
    const char* args;
    int code;
    const char* err;  // part of what stderr says ("" for nothing at all)
  } cases[] = {
      // werbpic itself.
      {"", 64, "usage: werbpic COMMAND"},
      {"--help", 0, ""},
      {"--version", 0, ""},
      {"--bogus", 64, "--bogus: unknown option"},
      {"chek show", 64, "chek: no such command; did you mean check?"},
      {"frobnicate", 64, "frobnicate: no such command (see werbpic --help)"},
      {"help encode", 0, ""},
      {"help nothing", 64, "nothing: no such command"},
      // Wrong usage, the same for all.
      {"encode --bogus ok.png -o x.pic", 64, "--bogus: unknown option (see werbpic encode --help)"},
      // A misspelt option: the nearest one, as for a misspelt command.
      {"encode --recursve ok.png -o x.pic", 64,
       "--recursve: unknown option; did you mean --recursive? (see werbpic encode --help)"},
      {"show --shufle show", 64, "--shufle: unknown option; did you mean --shuffle?"},
      {"decode --bogus good.pic -o x.png", 64, "--bogus: unknown option (see werbpic decode"},
      {"check --bogus good.pic", 64, "--bogus: unknown option (see werbpic check"},
      {"play --bogus show", 64, "--bogus: unknown option (see werbpic play"},
      {"show --bogus show", 64, "--bogus: unknown option (see werbpic show"},
      {"encode ok.png", 64, "no output given"},
      {"encode --output", 64, "--output: needs a value"},
      {"decode good.pic", 64, "needs IN.PIC and -o OUT.png"},
      {"check", 64, "needs a FILE or a DIR"},
      {"play", 64, "needs the show folder DIR"},
      {"show", 64, "needs the show folder DIR, images, or -"},
      {"play show show", 64, "one show folder only"},
      {"check --quiet=yes good.pic", 64, "--quiet: takes no value"},
      {"encode --start 0 ok.png -o x.pic", 64, "--start: takes a number from 1 to 999"},
      // A tiny image is made a picture, never refused.
      {"encode narrow.png -o narrow.pic", 0, ""},
      // Bad data: 1.
      {"encode notimage.png -o x.pic", 1, "notimage.png: not an image"},
      {"decode wide.pic -o x.png", 1, "wide.pic: width 641 is out of range"},
      {"check wide.pic", 1, ""},
      {"check ok.png", 1,
       "ok.png: a PNG image, not a picture: werbpic encode ok.png -o PICTURE makes one, werbpic "
       "show ok.png shows it"},
      {"show notimage.png", 1, "the image cannot be made into a picture; nothing to show"},
      {"show file", 1, "file: not an image"},
      // An input that cannot be read: 66.
      {"encode none.png -o x.pic", 66, "none.png: No such file or directory"},
      {"decode none.pic -o x.png", 66, "none.pic: No such file or directory"},
      {"check none.pic", 66, "none.pic: No such file or directory"},
      {"play none", 66, "none: No such file or directory"},
      {"show none", 66, "none: No such file or directory"},
      {"play file", 66, "file: not a directory"},
      // An output that cannot be created: 73.
      {"encode ok.png -o good.pic", 73, "good.pic: exists already (--force replaces it)"},
      {"encode ok.png -o no/such/x.pic", 73, "no/such/x.pic: No such file or directory"},
      {"encode ok.png ok.png -o file", 73, "file: is not a folder"},
      {"decode good.pic -o no/such/x.png", 73, "no/such/x.png: No such file or directory"},
      {"play show --shots file", 73, "file: cannot write shots: not a directory"},
      // The show's own codes: 3, the next picture could not be opened.
      {"play show", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran ran = RunWerbpic(d, c.args);
    EXPECT_EQ(ran.code, c.code) << ran.err;
    if (*c.err == '\0') {
      if (c.code == 0 || c.code == 3) {
        EXPECT_EQ(ran.err, "");
      }
    } else {
      EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    }
  }
  // --version is the project's; help is the command's own, with the table.
  EXPECT_EQ(RunWerbpic(d, "--version").out.rfind("werbpic ", 0), 0u);
  for (const char* command : {"encode", "decode", "check", "play", "show"}) {
    SCOPED_TRACE(command);
    const Ran help = RunWerbpic(d, std::string(command) + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: werbpic ") + command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("73  an output that cannot be created"), std::string::npos);
    EXPECT_EQ(RunWerbpic(d, std::string("help ") + command).out, help.out);
  }
  // Nothing was left behind by the failures.
  for (const char* name : {"x.pic", "x.png"}) {
    struct stat st {};
    EXPECT_NE(stat((d + "/" + name).c_str(), &st), 0) << name;
  }
}

// check DIR: the show as it will play from a folder, one line per finding
// and a summary, on a table of folders.
TEST(WerbpicCheckFolder, TellsHowTheShowWillPlay) {
  struct File {
    std::string name;
    Bytes bytes;  // a folder when empty and the name ends in /
  };
  const struct {
    const char* what;
    std::vector<File> files;
    int code;
    std::vector<std::string> lines;  // every line, NAME standing for the folder
  } cases[] = {
      {"three pictures: the usual end",
       {{"WERB001.PIC", kGood}, {"WERB002.PIC", kGood}, {"WERB003.PIC", kGood}},
       0,
       {"NAME/WERB001.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB002.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB003.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB004.PIC: missing: the show ends here with exit code 3, after picture 3",
        "NAME: 3 pictures shown, then the show ends at picture 4 with exit code 3 (no "
        "WERB004.PIC); all is well"}},
      {"a gap in the numbering",
       {{"WERB001.PIC", kGood}, {"WERB003.PIC", kGood}, {"WERB004.PIC", kGood}},
       1,
       {"NAME/WERB001.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB002.PIC: missing: the show ends here with exit code 3, after picture 1",
        "NAME/WERB003.PIC: picture 3 is never shown: the show ends at 2",
        "NAME/WERB004.PIC: picture 4 is never shown: the show ends at 2",
        "NAME: 1 picture shown, then the show ends at picture 2 with exit code 3 (no "
        "WERB002.PIC); 2 pictures after it never shown; 3 problems"}},
      {"a bad width in the middle, a malformed picture before it",
       {{"WERB001.PIC", kCrossing}, {"WERB002.PIC", kBadWidth}, {"WERB003.PIC", kGood}},
       1,
       {"NAME/WERB001.PIC: width 16, 1 row, 4 bytes, 2 runs",
        "NAME/WERB001.PIC: offset 3: run of 2 pixels in colour 0 crosses the end of row 0 by "
        "1 pixel",
        "NAME/WERB001.PIC: offset 4: data ends inside row 1, after 1 of its 16 pixels",
        "NAME/WERB002.PIC: width 641 is out of range (16 to 640): the show ends here with "
        "exit code 4",
        "NAME/WERB003.PIC: picture 3 is never shown: the show ends at 2",
        "NAME: 1 picture shown, then the show ends at picture 2 with exit code 4 (a width out "
        "of range); 1 picture after it never shown; 4 problems"}},
      {"names in another case: found, and of two the first in byte order",
       // Were wErB002.pic opened, its width would end the show.
       {{"werb001.pic", kGood}, {"wErB002.pic", kBadWidth}, {"Werb002.PIC", kGood}},
       1,
       {"NAME/werb001.pic: named in another case than WERB001.PIC; the show finds it, as DOS "
        "does, but other programs may not",
        "NAME/werb001.pic: width 16, 1 row, 3 bytes, 1 run",
        "NAME/Werb002.PIC: picture 2 has several names that differ only in case; the show "
        "opens this one, never wErB002.pic",
        "NAME/Werb002.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB003.PIC: missing: the show ends here with exit code 3, after picture 2",
        "NAME: 2 pictures shown, then the show ends at picture 3 with exit code 3 (no "
        "WERB003.PIC); 1 problem"}},
      {"a directory named like a picture",
       {{"WERB001.PIC", kGood}, {"WERB002.PIC/", {}}},
       1,
       {"NAME/WERB001.PIC: width 16, 1 row, 3 bytes, 1 run",
        "NAME/WERB002.PIC: is a directory, not a picture file: the show ends here with exit "
        "code 3",
        "NAME: 1 picture shown, then the show ends at picture 2 with exit code 3 (WERB002.PIC "
        "cannot be opened); 1 problem"}},
      {"no pictures at all, and a WERB000.PIC",
       {{"WERB000.PIC", kGood}, {"notes.txt", {'x'}}},
       1,
       {"NAME/WERB000.PIC: number 000 is never shown: the show starts at WERB001.PIC",
        "NAME/WERB001.PIC: missing: the show ends at once with exit code 3, showing nothing",
        "NAME: 0 pictures shown, then the show ends at picture 1 with exit code 3 (no "
        "WERB001.PIC); 2 problems"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    front::ShowFolder work;
    ASSERT_TRUE(work.ok());
    const std::string dir = work.dir() + "/NAME";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    for (const File& f : c.files) {
      if (f.name.back() == '/') {
        ASSERT_EQ(mkdir((dir + "/" + f.name).c_str(), 0755), 0);
      } else {
        ASSERT_TRUE(Write(dir + "/" + f.name, f.bytes));
      }
    }
    const Ran ran = RunWerbpic(work.dir(), "check NAME");
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.err, "");
    std::string want;
    for (const std::string& line : c.lines) want += line + "\n";
    EXPECT_EQ(ran.out, want);
    // --quiet leaves out the pictures that are as they should be.
    const Ran quiet = RunWerbpic(work.dir(), "check -q NAME/");
    EXPECT_EQ(quiet.code, c.code);
    EXPECT_EQ(quiet.out.find("1 run\n"), std::string::npos) << quiet.out;
  }
}

TEST(WerbpicCheckFolder, AllNineHundredNinetyNinePictures) {
  front::ShowFolder show;
  ASSERT_TRUE(show.ok());
  for (uint16_t n = 1; n <= 999; ++n) ASSERT_TRUE(show.Put(n, kGood));
  const Ran ran = RunWerbpic(show.dir(), "check --quiet .");
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, ".: 999 pictures shown, to the end (exit code 0); all is well\n");
}

// A picture that this user may read but not write: the show cannot open it
// (it opens pictures for reading and writing), and check says why. Root may
// write anything, so the check runs as the user nobody.
TEST(WerbpicCheckFolder, APictureThisUserCannotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  front::ShowFolder show;
  ASSERT_TRUE(show.ok());
  ASSERT_EQ(chmod(show.dir().c_str(), 0755), 0);
  ASSERT_TRUE(show.Put(1, kGood));
  ASSERT_TRUE(show.Put(2, kGood));
  ASSERT_TRUE(show.Put(3, kGood));
  ASSERT_EQ(chmod(show.PicturePath(1).c_str(), 0666), 0);
  ASSERT_EQ(chmod(show.PicturePath(2).c_str(), 0644), 0);
  ASSERT_EQ(chmod(show.PicturePath(3).c_str(), 0600), 0);
  // A copy of werbpic that the user can reach, wherever the build is.
  front::ShowFolder bin;
  ASSERT_TRUE(bin.ok());
  ASSERT_EQ(chmod(bin.dir().c_str(), 0755), 0);
  const std::string werbpic = bin.dir() + "/werbpic";
  std::filesystem::copy_file(Werbpic(), werbpic);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  Ran ran = RunWerbpic(show.dir(), "check .", nobody, werbpic);
  EXPECT_EQ(ran.code, 1) << ran.err;
  EXPECT_EQ(ran.out,
            "./WERB001.PIC: width 16, 1 row, 3 bytes, 1 run\n"
            "./WERB002.PIC: this user may read it but not write it (Permission denied), and the "
            "show opens its pictures for reading and writing, as DOS does (chmod u+w it, or make "
            "a copy of the folder of your own): the show ends here with exit code 3\n"
            "./WERB003.PIC: picture 3 is never shown: the show ends at 2\n"
            ".: 1 picture shown, then the show ends at picture 2 with exit code 3 (WERB002.PIC "
            "cannot be opened); 1 picture after it never shown; 2 problems\n");
  // What check foretold is what the show does for that user.
  EXPECT_EQ(RunWerbpic(show.dir(), "play .", nobody, werbpic).code, 3);
  ASSERT_EQ(chmod(show.PicturePath(2).c_str(), 0666), 0);
  ran = RunWerbpic(show.dir(), "check -q .", nobody, werbpic);
  EXPECT_NE(ran.out.find("./WERB003.PIC: this user may not read it (Permission denied): the "
                         "show ends here with exit code 3\n"),
            std::string::npos)
      << ran.out;
  // As root the same folder plays.
  EXPECT_EQ(RunWerbpic(show.dir(), "check -q .").code, 0);
}

}  // namespace
