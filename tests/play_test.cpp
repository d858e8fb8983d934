// werbpic play as a program: its exit codes, its shots, its trace and its
// own failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen.hpp"
#include "show_folder.hpp"
#include "show_harness.hpp"

// Runs the built werbpic program as a child process and judges it from outside, by its exit code,
// its stderr text and the PNG files it leaves. A test puts numbered pictures into a show folder,
// starts `play` on it and compares the result. Start spawns the child, Finish waits for it and
// collects code and text, and Run does both in one go. All children of one test share a single
// stderr path, so each must be finished before the next is started. Without WERB_BUILD in the
// environment the tests are skipped.
extern char** environ;

namespace {

using showtest::Bands;
using showtest::Picture;

// 20 pixels wide, two rows: 12 of colour 1, 4 of 0 and 4 of 4, then 16 of 0
// and 4 of 5: three spans.
const std::vector<uint8_t> kThreeSpansOnTwoRows = {0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53};

// A code of -1 means that the child was not started or did not exit by itself; no real exit code
// equals it, since those are 0 to 255.
struct Ran {
  int code = -1;
  std::string err;
};

class PlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = getenv("WERB_BUILD");
    // The skip also returns from SetUp, so the null pointer never reaches the std::string below.
    if (build == nullptr) GTEST_SKIP() << "WERB_BUILD is not set";
    werbpic_ = std::string(build) + "/werbpic";
    ASSERT_EQ(access(werbpic_.c_str(), X_OK), 0) << werbpic_;
    ASSERT_TRUE(show_.ok() && out_.ok());
  }

  // Starts `werbpic play ARGS` under timeout, stderr to a file; 0 when it
  // cannot be started.
  pid_t Start(const std::vector<std::string>& args) {
    // A child that hangs is ended after 60 seconds and timeout then exits with its own code, 124,
    // which no test here expects. Otherwise timeout hands on the exit code of werbpic.
    std::vector<std::string> words = {"timeout", "60", werbpic_, "play"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so the loop must take references, and `words` may
    // not change until the spawn is done.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting pid to a usable value, so a failure
    // is turned into 0 for Finish to recognise.
    const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
  }

  Ran Finish(pid_t pid) {
    Ran ran;
    if (pid == 0) return ran;
    int status = 0;
    // Blocks until the child is over, so that its stderr file is complete when it is read below.
    waitpid(pid, &status, 0);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(ErrPath());
    std::stringstream text;
    text << in.rdbuf();
    ran.err = text.str();
    unlink(ErrPath().c_str());
    return ran;
  }

  Ran Run(const std::vector<std::string>& args) { return Finish(Start(args)); }

  std::string ErrPath() const { return out_.dir() + "/stderr"; }
  // Only a path: nothing here creates the folder, so a test can leave that to the program or make
  // it beforehand.
  std::string Shots() const { return out_.dir() + "/shots"; }

  std::string werbpic_;
  front::ShowFolder show_;
  front::ShowFolder out_;
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// An RGB PNG read back: 640 x 480 x 3 bytes, or nothing.
std::vector<uint8_t> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: 640 x 480
  // x 3 = 921600 bytes for RGB.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // The size is tested first, so an image of other dimensions is never decoded and comes back as
  // an empty vector.
  const bool ok = image.width == 640 && image.height == 480 &&
                  png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok ? rgb : std::vector<uint8_t>{};
}

// The codes follow from how keys are read. F1 gives 0 on picture 1 and leaves scan code 59
// pending; picture 2 reads that 59 and the typed Esc is lost, so the show runs on to the missing
// picture 4 and exits with 3. The word 0x1B00 also gives 0 first, but leaves 0x1B, the code of
// Esc, so picture 2 ends the show with 1.
TEST_F(PlayCommand, ExitsWithTheShowsExitCode) {
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"no picture", {}, {}, 3},
      {"three pictures, Space to the end",
       {kThreeSpansOnTwoRows, Bands(2), kThreeSpansOnTwoRows},
       {},
       3},
      {"Esc on picture 2",
       {kThreeSpansOnTwoRows, Bands(2), kThreeSpansOnTwoRows},
       {"--keys", "space,esc"},
       1},
      {"F1 then Esc: Esc flushed",
       {kThreeSpansOnTwoRows, Bands(2), kThreeSpansOnTwoRows},
       {"--keys", "f1,esc"},
       3},
      {"Alt+] by key word", {kThreeSpansOnTwoRows, Bands(2)}, {"--keys", "0x1B00"}, 1},
      {"bad width", {kThreeSpansOnTwoRows, Picture(641, {})}, {}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, as a picture left from a longer case would carry a shorter show
    // past its end.
    front::ShowFolder show;
    for (size_t i = 0; i < c.pictures.size(); ++i) {
      ASSERT_TRUE(show.Put(static_cast<uint16_t>(i + 1), c.pictures[i]));
    }
    std::vector<std::string> args = {show.dir()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.err, "");
  }
}

TEST_F(PlayCommand, WritesTheScreenOfEachWait) {
  ASSERT_TRUE(show_.Put(1, kThreeSpansOnTwoRows));
  ASSERT_TRUE(show_.Put(2, Bands(480)));
  ASSERT_TRUE(show_.Put(3, kThreeSpansOnTwoRows));
  // A relative show folder and a shots folder that does not exist yet.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  // The child inherits this folder, which is what makes "." the show. The program and output paths
  // must therefore be absolute, as relative ones would now be looked up from here.
  ASSERT_EQ(chdir(show_.dir().c_str()), 0);
  const Ran ran = Run({".", "--keys", "space,space,esc", "--shots", Shots()});
  // EXPECT and not ASSERT, so that a failure still goes on to free cwd.
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.err, "");

  const std::vector<uint8_t> first = ReadPng(Shots() + "/001.png");
  ASSERT_EQ(first.size(), 640u * 480u * 3u);
  const auto pixel = [&first](int x, int y) {
    // Rows lie one after another, three bytes a pixel: (16, 1) starts at (640 + 16) * 3 = 1968.
    const size_t at = (static_cast<size_t>(y) * 640 + x) * 3;
    return std::vector<uint8_t>(first.begin() + at, first.begin() + at + 3);
  };
  const std::vector<uint8_t> black = {0, 0, 0}, blue = {0, 0, 0xAA}, red = {0xAA, 0, 0},
                             magenta = {0xAA, 0, 0xAA};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::vector<uint8_t> want = black;
      // Row 0 is 0x1B, 0x03, 0x43: colour in the high four bits, length less one in the low four.
      // That gives blue at 0 to 11, black at 12 to 15 and red at 16 to 19.
      if (y == 0 && x < 12) want = blue;
      if (y == 0 && x >= 16 && x < 20) want = red;
      if (y == 1 && x >= 16 && x < 20) want = magenta;
      ASSERT_EQ(pixel(x, y), want) << x << "," << y;
    }
  }
  // The others are what the show in this process has on its screen at the
  // same waits.
  const front::ShowRecord record = front::RecordShow(show_, {0x3920, 0x3920, 0x011B});
  ASSERT_EQ(record.screens.size(), 3u);
  for (int n = 2; n <= 3; ++n) {
    const std::vector<uint8_t> shot = ReadPng(Shots() + "/00" + std::to_string(n) + ".png");
    ASSERT_EQ(shot.size(), 640u * 480u * 3u) << n;
    std::vector<uint8_t> want;
    // A screen holds one colour number per pixel, and the palette turns each into the three bytes
    // the PNG has. Shots count from 1 and screens from 0, hence n - 1.
    for (uint8_t colour : record.screens[n - 1]) {
      want.insert(want.end(),
                  {pc::kPalette[colour].r, pc::kPalette[colour].g, pc::kPalette[colour].b});
    }
    // Compared as a bool, since EXPECT_EQ would try to print two vectors of 921600 bytes.
    EXPECT_TRUE(shot == want) << n;
  }
  EXPECT_FALSE(Exists(Shots() + "/004.png"));
}

TEST_F(PlayCommand, TracesEveryEvent) {
  ASSERT_TRUE(show_.Put(1, kThreeSpansOnTwoRows));
  // A header alone, with width 0x000F = 15, one below the smallest width accepted.
  ASSERT_TRUE(show_.Put(2, {0x00, 0x0F}));
  const std::string at = show_.dir() + "/WERB00";
  Ran ran = Run({show_.dir(), "--trace", "--keys", "f1"});
  EXPECT_EQ(ran.code, 4);
  // The 7 bytes are 2 of header and 5 of runs; two of the five runs have colour 0 and are not
  // drawn, which leaves 3 spans.
  EXPECT_EQ(ran.err, "picture 1: opened " + at + "1.PIC (7 bytes)\n" +
                         "picture 1: width 20\n"
                         "picture 1: 1 block read, 5 bytes\n"
                         "picture 1: 3 spans drawn\n"
                         "picture 1: key f1 read as 0, scan code 59 pending\n"
                         "picture 2: opened " +
                         at + "2.PIC (2 bytes)\n" +
                         "picture 2: width 15 is outside 16 to 640\n"
                         "exit 4 (bad width)\n");
  // Takes the place of the bad picture 2, so that the show now gets as far as its second key.
  ASSERT_TRUE(show_.Put(2, kThreeSpansOnTwoRows));
  ran = Run({show_.dir(), "--trace", "--keys", "f1,esc"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.err.find("picture 2: key esc typed; the pending scan code 59 is read in its "
                         "place\npicture 3: " +
                         at + "3.PIC cannot be opened\nexit 3 (no picture)\n"),
            std::string::npos)
      << ran.err;
}

TEST_F(PlayCommand, CtrlCEndsWith255) {
  // Enough pictures that the signal arrives while the show is still going; one that ran to its end
  // would exit with 3.
  for (uint16_t n = 1; n <= 999; ++n) ASSERT_TRUE(show_.Put(n, Picture(16, {})));
  const pid_t pid = Start({show_.dir(), "--shots", Shots()});
  // Must stop the test here: kill with pid 0 would send SIGINT to the test's own process group.
  ASSERT_NE(pid, 0);
  // Once the first shot is there, the show is running.
  for (int i = 0; i < 2000 && !Exists(Shots() + "/001.png"); ++i) usleep(10000);
  kill(pid, SIGINT);  // timeout passes it on
  const Ran ran = Finish(pid);
  EXPECT_EQ(ran.code, 255);
  EXPECT_FALSE(Exists(Shots() + "/999.png"));
}

// Shots never replace the user's own files without --force: play is
// refused before the show starts, and the files keep their bytes.
TEST_F(PlayCommand, KeepsFilesInTheShotsFolderWithoutForce) {
  ASSERT_TRUE(show_.Put(1, kThreeSpansOnTwoRows));
  ASSERT_TRUE(show_.Put(2, kThreeSpansOnTwoRows));
  ASSERT_EQ(mkdir(Shots().c_str(), 0777), 0);
  // Each file holds its own name, so both a replaced file and a mixed-up one would show in the
  // comparison.
  const auto own = [this](const char* name) {
    std::ofstream(Shots() + "/" + name) << "my own " << name;
  };
  const auto contents = [this](const char* name) {
    std::ifstream in(Shots() + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  own("001.png");
  own("002.png");
  Ran ran = Run({show_.dir(), "--trace", "--shots", Shots()});
  EXPECT_EQ(ran.code, 73);
  // The whole of stderr is compared although --trace is on, which proves that no picture was
  // opened before the refusal.
  EXPECT_EQ(ran.err, "werbpic: " + Shots() + "/001.png: exists already (--force replaces it)\n");
  EXPECT_EQ(contents("001.png"), "my own 001.png");
  EXPECT_EQ(contents("002.png"), "my own 002.png");

  // A file of a later picture, which this show never reaches, refuses it too.
  ASSERT_EQ(unlink((Shots() + "/001.png").c_str()), 0);
  ASSERT_EQ(unlink((Shots() + "/002.png").c_str()), 0);
  own("999.png");
  ran = Run({show_.dir(), "--shots", Shots()});
  EXPECT_EQ(ran.code, 73);
  EXPECT_NE(ran.err.find("999.png: exists already"), std::string::npos) << ran.err;
  EXPECT_FALSE(Exists(Shots() + "/001.png"));
  EXPECT_EQ(contents("999.png"), "my own 999.png");

  // With --force they are replaced (a folder in a shot's place still is not).
  own("001.png");
  ran = Run({show_.dir(), "--shots", Shots(), "--force"});
  EXPECT_EQ(ran.code, 3);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ReadPng(Shots() + "/001.png").size(), 640u * 480u * 3u);
  EXPECT_EQ(ReadPng(Shots() + "/002.png").size(), 640u * 480u * 3u);
  // Even --force touches only the shots that are written: this show ends after picture 2, so
  // 999.png stays.
  EXPECT_EQ(contents("999.png"), "my own 999.png");
  ASSERT_EQ(unlink((Shots() + "/002.png").c_str()), 0);
  ASSERT_EQ(mkdir((Shots() + "/002.png").c_str(), 0777), 0);
  ran = Run({show_.dir(), "--shots", Shots(), "--force"});
  EXPECT_EQ(ran.code, 73);
  EXPECT_NE(ran.err.find("002.png: is a folder"), std::string::npos) << ran.err;
}

TEST_F(PlayCommand, ItsOwnFailuresComeBeforeTheShow) {
  ASSERT_TRUE(show_.Put(1, kThreeSpansOnTwoRows));
  // A real file, used below wherever a folder is expected.
  const std::string file = show_.dir() + "/WERB001.PIC";
  // In these cases 64 goes with mistakes in the command line, 66 with a show folder that cannot be
  // used and 73 with a shots folder that cannot be written.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"unknown key name", {show_.dir(), "--keys", "esc,foo"}, 64, "unknown key name \"foo\""},
      {"empty key name", {show_.dir(), "--keys", "esc,"}, 64, "empty key name"},
      {"--keys without a list", {show_.dir(), "--keys"}, 64, "--keys: needs a value"},
      {"no show folder", {"--trace"}, 64, "needs the show folder"},
      {"two show folders", {show_.dir(), show_.dir()}, 64, "one show folder only"},
      {"unknown option", {show_.dir(), "--fast"}, 64, "--fast: unknown option"},
      {"missing show folder", {show_.dir() + "/none"}, 66, "No such file or directory"},
      {"show folder is a file", {file}, 66, "not a directory"},
      {"shots folder is a file", {show_.dir(), "--shots", file}, 73, "not a directory"},
      {"shots folder under a file",
       {show_.dir(), "--shots", file + "/shots"},
       73,
       "cannot write shots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--trace"};  // nothing of the show may come out
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.code, c.code);
    // rfind from position 0 can match only at the very start, so this tests for the prefix.
    EXPECT_EQ(ran.err.rfind("werbpic: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("picture 1"), std::string::npos) << ran.err;
  }
}

}  // namespace
