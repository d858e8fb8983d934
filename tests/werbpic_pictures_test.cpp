// werbpic check and werbpic decode, run as programs from the build folder.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_werbpic.hpp"
#include "show_folder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs werbpic with these arguments (already quoted where needed).
Ran RunWerbpic(const std::string& folder, const std::string& args) {
  // Both files lie in the show folder and are truncated by the shell on each run, so a run's
  // output replaces that of the run before it.
  const std::string out = folder + "/stdout", err = folder + "/stderr";
  return RunShell("timeout 60 '" + Werbpic() + "' " + args + " >'" + out + "' 2>'" + err + "'", out,
                  err);
}

// Builds a picture from one repeated run. The high four bits of run_byte are the colour and the
// low four the length less one, so 0x1F is 16 pixels of colour 1. Whether the runs fill whole rows
// depends on the caller's choice of width and run_byte.
Bytes Rows(uint16_t width, uint8_t run_byte, size_t runs) {
  // The width goes first, high byte before low: 640 becomes 02 80.
  Bytes file = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 0xFF)};
  file.insert(file.end(), runs, run_byte);
  return file;
}

TEST(WerbpicCheck, FindsEachProblemAtItsOffset) {
  Bytes straddle = Rows(16, 0x1F, 479);
  // The 479 full runs fill rows 0 to 478 from offsets 2 to 480. Then 8 pixels at offset 481 half
  // fill row 479, the 16 at offset 482 finish it and begin row 480, and the last 8 complete that
  // row. One byte therefore causes two findings, both at offset 482.
  straddle.insert(straddle.end(), {0x17, 0x1F, 0x17});
  struct Case {
    const char* name;
    Bytes file;
    std::string summary;
    std::vector<std::string> problems;  // "offset N: what", in order
  };
  // Pixels past a row's end carry on into the next row. With width 20, two runs of 16 make 32,
  // which is 12 over; the third makes 28, which is 8 over, and those 8 are all that row 2 gets.
  const std::vector<Case> cases = {
      {"empty", {}, "no width, 0 bytes, 0 runs", {"offset 0: shorter than 2 bytes"}},
      {"one byte", {0x02}, "no width, 1 byte, 0 runs", {"offset 1: shorter than 2 bytes"}},
      {"width 15",
       {0x00, 0x0F, 0x1F},
       "width 15 (out of range), 3 bytes, 1 run",
       {"offset 0: width 15 is out of range (16 to 640)"}},
      {"width 641", {0x02, 0x81}, "", {"offset 0: width 641 is out of range"}},
      {"width high byte first", {0x80, 0x02}, "", {"offset 0: width 32770 is out of range"}},
      {"runs crossing row ends",
       {0x00, 0x14, 0x1F, 0x2F, 0x3F},
       "width 20, 2 rows, 5 bytes, 3 runs",
       {"offset 3: run of 16 pixels in colour 2 crosses the end of row 0 by 12 pixels",
        "offset 4: run of 16 pixels in colour 3 crosses the end of row 1 by 8 pixels",
        "offset 5: data ends inside row 2, after 8 of its 20 pixels"}},
      {"data ending inside a row",
       {0x00, 0x14, 0x2F, 0x12},
       "width 20, 0 rows, 4 bytes, 2 runs",
       {"offset 4: data ends inside row 0, after 19 of its 20 pixels"}},
      {"481 rows",
       Rows(16, 0x1F, 481),
       "width 16, 481 rows",
       {"offset 482: 481 rows, more than 480"}},
      {"row 480 starting inside a run",
       straddle,
       "width 16, 481 rows, 484 bytes, 482 runs",
       {"offset 482: run of 16 pixels in colour 1 crosses the end of row 479 by 8 pixels",
        "offset 482: 481 rows, more than 480"}},
      {"1,048,573 bytes", Rows(16, 0x0F, 1048571), "", {"offset 482: 1048571 rows, more than 480"}},
      // Only what the show reads is looked at: the rows are those of the
      // first 4098 bytes.
      {"1,048,574 bytes",
       Rows(16, 0x0F, 1048572),
       "width 16, 4096 rows, 1048574 bytes, 1048572 runs",
       {"offset 482: 4096 rows, more than 480",
        "offset 4098: longer than 1,048,573 bytes: the show reads only the first 4098 bytes; "
        "the last 1044476 bytes are not read"}},
  };
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(folder.Put(1, c.file));
    const std::string path = folder.PicturePath(1);
    const Ran ran = RunWerbpic(folder.dir(), "check '" + path + "'");
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "");
    std::vector<std::string> lines;
    size_t start = 0;
    // Text counts as a line once its newline is found, so an unterminated last line would be
    // missing from the count below.
    for (size_t nl; (nl = ran.out.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(ran.out.substr(start, nl - start));
    }
    // The exact count catches findings that the table doesn't list, and stopping here keeps the
    // indexing below in range.
    ASSERT_EQ(lines.size(), c.problems.size() + 1) << ran.out;
    // rfind with position 0 matches at the start of the line or not at all, so the table may give
    // just the beginning of a long line.
    EXPECT_EQ(lines[0].rfind(path + ": " + c.summary, 0), 0u) << lines[0];
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(lines[i + 1].rfind(path + ": " + c.problems[i], 0), 0u) << lines[i + 1];
    }
    const Ran quiet = RunWerbpic(folder.dir(), "check --quiet '" + path + "'");
    EXPECT_EQ(quiet.code, 1);
    // --quiet must drop the summary line and leave the findings unchanged, so the expected text is
    // the first run's output after its first newline.
    EXPECT_EQ(quiet.out, ran.out.substr(ran.out.find('\n') + 1));
  }
}

TEST(WerbpicCheck, ExitCodesOverSeveralFiles) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // Row 0 is 12 + 4 + 4 pixels and row 1 is 16 + 4, so both end exactly at 20 and there is nothing
  // to report.
  ASSERT_TRUE(folder.Put(1, {0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53}));
  // Forty runs of 16 make 640 pixels, for 480 rows: the largest width and height still accepted.
  ASSERT_TRUE(folder.Put(2, Rows(640, 0xFF, 480 * 40)));
  ASSERT_TRUE(folder.Put(3, {0x00, 0x14, 0x2F, 0x12}));
  const std::string good = "'" + folder.PicturePath(1) + "' '" + folder.PicturePath(2) + "'";
  const std::string bad = "'" + folder.PicturePath(3) + "'";
  const std::string missing = "'" + folder.dir() + "/WERB009.PIC'";

  Ran ran = RunWerbpic(folder.dir(), "check " + good);
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, folder.PicturePath(1) + ": width 20, 2 rows, 7 bytes, 5 runs\n" +
                         folder.PicturePath(2) +
                         ": width 640, 480 rows, 19202 bytes, 19200 runs\n");
  EXPECT_EQ(RunWerbpic(folder.dir(), "check --quiet " + good).out, "");
  EXPECT_EQ(RunWerbpic(folder.dir(), "check " + good + " " + bad).code, 1);

  ran = RunWerbpic(folder.dir(), "check " + bad + " " + missing + " " + good);
  // A file that can't be opened outranks one with findings: 66 is returned although the bad
  // picture before it would give 1 by itself.
  EXPECT_EQ(ran.code, 66);
  EXPECT_EQ(ran.err, "werbpic: " + folder.dir() + "/WERB009.PIC: No such file or directory\n");
  EXPECT_NE(ran.out.find(folder.PicturePath(2)), std::string::npos);  // went on after it

  // Standard input.
  ran = RunWerbpic(folder.dir(), "check - <" + bad);
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out.rfind("standard input: width 20, 0 rows, 4 bytes, 2 runs\n", 0), 0u) << ran.out;
  ran = RunWerbpic(folder.dir(), "check --help");
  EXPECT_EQ(ran.code, 0);
  EXPECT_NE(ran.out.find("usage: werbpic check"), std::string::npos);
}

// Splits at newlines, leaving them out; text after the last newline is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

TEST(WerbpicCheck, TellsAHundredFindingsOfAKindThenCountsTheRest) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // Runs of 11 at width 16: 5 of every 16 runs cross a row end. 10 MB of them
  // used to be held in memory as 9 million lines before any was printed.
  ASSERT_TRUE(folder.Put(1, Rows(16, 0x1A, 10'000'000)));
  const std::string path = folder.PicturePath(1);
  const Ran ran = RunWerbpic(folder.dir(), "check --quiet '" + path + "'");
  EXPECT_EQ(ran.code, 1);
  const std::vector<std::string> lines = Lines(ran.out);
  // 100 crossings told singly, one line counting the others, one for too many rows and one for the
  // length.
  ASSERT_EQ(lines.size(), 103u) << ran.out.substr(0, 2000);
  EXPECT_EQ(lines[0], path +
                          ": offset 3: run of 11 pixels in colour 1 crosses the end of row 0 by "
                          "6 pixels");
  for (size_t i = 0; i < 100; ++i)
    EXPECT_NE(lines[i].find("crosses the end of row"), std::string::npos);
  // The show reads 565,248 runs; 353,280 of them cross, the 101st at 163.
  const uint64_t crossing = 353280;
  // Sixteen runs of 11 cover exactly 11 rows, so the pattern repeats after 16 runs, with 10
  // crossings and one run ending flush. That gives 565,248 / 16 * 10 = 353,280. The first 100
  // crossings take ten such groups, offsets 2 to 161; the run at 162 fits its row and the one at
  // 163 is the 101st to cross.
  EXPECT_EQ(lines[100], path + ": offset 163: " + std::to_string(crossing - 100) +
                            " more runs cross the end of a row from here on (not told one by one)");
  EXPECT_NE(lines[101].find("rows, more than 480"), std::string::npos);
  EXPECT_EQ(lines[102].rfind(path + ": offset 565250: longer than 1,048,573 bytes", 0), 0u);
}

TEST(WerbpicCheck, ReadsOnlyWhatTheShowReadsAndNeverWaits) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // A 5 GB file, sparse but for its header: the show reads 4,098 bytes.
  const std::string huge = folder.PicturePath(1);
  ASSERT_TRUE(folder.Put(1, {0x00, 0x10}));
  // Growing the file this way fills it with zero bytes, each a run of one pixel in colour 0. The
  // LL matters, as 5 << 30 doesn't fit a 32-bit int.
  ASSERT_EQ(truncate(huge.c_str(), 5LL << 30), 0);
  Ran ran = RunWerbpic(folder.dir(), "check '" + huge + "'");
  EXPECT_EQ(ran.code, 1);
  // The byte and run totals come from the file's size, but the rows come from the part that is
  // read: 4098 - 2 = 4096 pixels, or 256 rows of 16. That stays below 480, so the length is the
  // sole finding.
  EXPECT_EQ(ran.out, huge + ": width 16, 256 rows, 5368709120 bytes, 5368709118 runs\n" + huge +
                         ": offset 4098: longer than 1,048,573 bytes: the show reads only the "
                         "first 4098 bytes; the last 5368705022 bytes are not read\n");
  // A FIFO without a writer is refused at once, by check and by decode.
  const std::string fifo = folder.dir() + "/fifo";
  // An ordinary open for reading would block here until a writer came, and the 60-second timeout
  // would then replace the expected 66.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ran = RunWerbpic(folder.dir(), "check '" + fifo + "'");
  EXPECT_EQ(ran.code, 66);
  EXPECT_EQ(ran.err,
            "werbpic: " + fifo + ": not a regular file (the show opens only regular files)\n");
  ran = RunWerbpic(folder.dir(), "decode '" + fifo + "' -o '" + folder.dir() + "/f.png'");
  EXPECT_EQ(ran.code, 66);
  EXPECT_EQ(ran.err, "werbpic: " + fifo + ": not a regular file\n");
}

// The RGB pixels of a PNG file, or nothing.
std::vector<uint8_t> ReadPng(const std::string& bytes, int& width, int& height) {
  // libpng needs the structure zeroed, with the version set, before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Must come after the header is read, which sets the file's own format, and before
  // PNG_IMAGE_SIZE, which works out the buffer from the format chosen here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  // Set on success alone, so after a failure the caller keeps its own starting values.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

TEST(WerbpicDecode, WritesTheScreenAsTheShowDrawsIt) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // The two-row example, and a run crossing the end of its row at width 20
  // (the stub right of the picture shows, as on the show's screen).
  ASSERT_TRUE(folder.Put(1, {0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53, 0x7F, 0x73}));
  const std::string in = "'" + folder.PicturePath(1) + "'";
  const std::string out = folder.dir() + "/out.png";
  const Ran ran = RunWerbpic(folder.dir(), "decode " + in + " -o '" + out + "'");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const std::string png = ReadAll(out);
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = ReadPng(png, w, h);
  // These two checks also guard the lookup below: an unreadable PNG leaves both at 0 and stops the
  // test before the empty vector is indexed.
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  auto colour_at = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Black stands for the colour 0 runs, such as columns 12 to 15 of row 0, and for the screen
      // outside the picture.
      uint32_t want = 0x000000;
      if (y == 0 && x < 12) want = 0x0000AA;
      if (y == 0 && x >= 16 && x < 20) want = 0xAA0000;
      if (y == 1 && x >= 16 && x < 20) want = 0xAA00AA;
      if (y == 2 && x < 16) want = 0xAAAAAA;
      if (y == 2 && x >= 16 && x < 20) want = 0xAAAAAA;  // 7F 73: 16 + 4 of colour 7
      // Stops at the first wrong pixel rather than reporting up to 307,200 of them.
      ASSERT_EQ(colour_at(x, y), want) << x << "," << y;
    }
  }
  // -o - writes the same PNG to standard output.
  const Ran piped = RunWerbpic(folder.dir(), "decode " + in + " -o -");
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, png);
}

TEST(WerbpicDecode, ErrorsAndExitCodes) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // Missing width bytes count as zero when decoding: an empty file has width 0 and is refused,
  // while a lone 01 reads as 01 00, which is 256. The accepted case has to stay last, because the
  // checks after the loop reuse its picture and its out.png.
  const struct {
    const char* name;
    Bytes file;
    int code;
    std::string err;  // after "werbpic: PATH: "
  } cases[] = {
      {"width 641", {0x02, 0x81}, 1, "width 641 is out of range (16 to 640)\n"},
      {"width 15", {0x00, 0x0F, 0x1F}, 1, "width 15 is out of range (16 to 640)\n"},
      {"empty file", {}, 1, "width 0 is out of range (16 to 640)\n"},
      {"one byte 01h: width 256, blank", {0x01}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(folder.Put(1, c.file));
    const std::string out = folder.dir() + "/out.png";
    const Ran ran =
        RunWerbpic(folder.dir(), "decode '" + folder.PicturePath(1) + "' -o '" + out + "'");
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.err, c.err.empty() ? "" : "werbpic: " + folder.PicturePath(1) + ": " + c.err);
  }
  const std::string missing = folder.dir() + "/none.pic";
  Ran ran = RunWerbpic(folder.dir(), "decode '" + missing + "' -o '" + folder.dir() + "/x.png'");
  EXPECT_EQ(ran.code, 66);
  EXPECT_EQ(ran.err, "werbpic: " + missing + ": No such file or directory\n");
  const std::string nowhere = folder.dir() + "/no/such/folder/out.png";
  ran = RunWerbpic(folder.dir(), "decode '" + folder.PicturePath(1) + "' -o '" + nowhere + "'");
  // The input is still the one-byte picture that decodes, so the failure comes from the output
  // path, which has its own code, 73.
  EXPECT_EQ(ran.code, 73);
  EXPECT_EQ(ran.err, "werbpic: " + nowhere + ": No such file or directory\n");
  // Standard input, as a file name.
  ran = RunWerbpic(folder.dir(),
                   "decode - -o '" + folder.dir() + "/in.png' <'" + folder.PicturePath(1) + "'");
  EXPECT_EQ(ran.code, 0) << ran.err;
  // Reading by name and reading from standard input must give the same PNG, byte for byte.
  EXPECT_EQ(ReadAll(folder.dir() + "/in.png"), ReadAll(folder.dir() + "/out.png"));
  ran = RunWerbpic(folder.dir(), "decode --help");
  EXPECT_EQ(ran.code, 0);
  EXPECT_NE(ran.out.find("usage: werbpic decode"), std::string::npos);
}

}  // namespace
