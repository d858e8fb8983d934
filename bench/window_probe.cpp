// Measures werbshow as a person meets it on an X server: the time from start
// to the first picture on the screen, the CPU time it uses while it waits
// for a key, the time from a keystroke sent with xdotool to the next
// picture on the screen, and werbshow's CPU time per keystroke (reading the
// key, drawing the picture and showing it). Each figure comes with a baseline measured in the
// same run. The moment a keystroke reaches the X server is taken from the
// server's raw key events (XInput 2), so xdotool's own start-up is left out.
//
// usage: werb-window-probe SHOW_DIR WERBPIC KEYSTROKES
//        werb-window-probe --start-up ROUNDS WERBPIC SHOW_DIR...
// SHOW_DIR holds werbshow and one-colour pictures: picture n in colour
// 1 + (n - 1) % 15, so every keystroke changes the colour at the screen's
// centre. With --start-up, only the start-up is measured, ROUNDS times for
// each SHOW_DIR (several builds of werbshow), the shows taking turns, and
// the medians are told.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The default mode 12h palette.
constexpr unsigned long kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

unsigned long Colour(int picture) {
  return kPalette[1 + (picture - 1) % 15];
}

pid_t Spawn(const std::vector<std::string>& args, const char* dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CPU time of every thread of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
    if (f == nullptr) continue;
    unsigned long long ns = 0;
    if (fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns) * 1e-9;
    fclose(f);
  }
  closedir(d);
  return total;
}

class XScreen {
 public:
  explicit XScreen(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    x_ = DisplayWidth(display, DefaultScreen(display)) / 2;
    y_ = DisplayHeight(display, DefaultScreen(display)) / 2;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_RawKeyPress);
      XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
      XISelectEvents(display, root_, &mask, 1);
      XFlush(display);
    }
  }
  unsigned long Centre() {
    XImage* image = XGetImage(display_, root_, x_, y_, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  // Forgets the last key press seen.
  void ForgetKey() {
    Events();
    key_time_ = -1;
  }
  // When the server took the last key press, or a negative number.
  double KeyTime() const { return key_time_; }
  // Waits until the centre shows `colour`; the time it came, or a negative
  // number after `limit` seconds.
  double Await(unsigned long colour, double limit) {
    const double start = Now();
    while (Now() - start < limit) {
      const unsigned long pixel = Centre();
      Events();
      if (pixel == colour) return Now();
      usleep(200);  // leave the X server to the show between looks
    }
    return -1;
  }
  // Waits until the centre shows something else than `colour`, at most
  // `limit` seconds.
  void AwaitNot(unsigned long colour, double limit) {
    const double start = Now();
    while (Now() - start < limit && Centre() == colour) usleep(1000);
  }

 private:
  void Events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type == GenericEvent && cookie->extension == xi_opcode_ &&
          XGetEventData(display_, cookie)) {
        if (cookie->evtype == XI_RawKeyPress && key_time_ < 0) key_time_ = Now();
        XFreeEventData(display_, cookie);
      }
    }
  }

  Display* display_;
  Window root_;
  int x_ = 0;
  int y_ = 0;
  int xi_opcode_ = -1;
  double key_time_ = -1;
};

struct Stats {
  double median, worst;
};

Stats Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The headless show of `dir` from start to end, in seconds.
double HeadlessRun(const std::string& werbpic, const std::string& dir) {
  const double t0 = Now();
  Wait(Spawn({werbpic, "play", dir, "--keys", "esc"}, nullptr));
  return Now() - t0;
}

// werbshow started in `dir`; the time to its first picture on the screen in
// seconds (negative when none came), and the show left running as `show`.
double WindowStart(XScreen& screen, const std::string& dir, pid_t& show) {
  const double t0 = Now();
  show = Spawn({"./werbshow"}, dir.c_str());
  const double first = screen.Await(Colour(1), 30);
  if (first < 0) {
    int status = 0;
    const bool ended = waitpid(show, &status, WNOHANG) == show;
    fprintf(stderr, "werb-window-probe: no picture came (the centre shows %06lX; werbshow %s)\n",
            screen.Centre(), ended ? "ended" : "still runs");
    kill(show, SIGTERM);
    return -1;
  }
  return first - t0;
}

// Ends a show by SIGTERM and waits until its picture has left the screen.
void EndShow(XScreen& screen, pid_t show) {
  kill(show, SIGTERM);
  Wait(show);
  screen.AwaitNot(Colour(1), 5);
}

int StartUps(Display* display, int rounds, const std::string& werbpic,
             const std::vector<std::string>& dirs) {
  XScreen screen(display);
  std::vector<std::vector<double>> first(dirs.size());
  std::vector<std::vector<double>> headless(dirs.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t d = 0; d < dirs.size(); ++d) {
      headless[d].push_back(HeadlessRun(werbpic, dirs[d]));
      pid_t show = -1;
      const double t = WindowStart(screen, dirs[d], show);
      if (t < 0) return 1;
      first[d].push_back(t);
      EndShow(screen, show);
      usleep(400 * 1000);
    }
  }
  for (size_t d = 0; d < dirs.size(); ++d) {
    const double f = Median(first[d]);
    const double h = Median(headless[d]);
    printf(
        "%s: start-up to the first picture, median of %d: %.1f ms (headless show start to end: "
        "%.1f ms, ratio %.2f)\n",
        dirs[d].c_str(), rounds, f * 1e3, h * 1e3, f / h);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool start_ups = argc >= 5 && std::string(argv[1]) == "--start-up";
  if (!start_ups && argc != 4) {
    fprintf(stderr,
            "usage: werb-window-probe SHOW_DIR WERBPIC KEYSTROKES\n"
            "       werb-window-probe --start-up ROUNDS WERBPIC SHOW_DIR...\n");
    return 64;
  }
  if (start_ups) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      fprintf(stderr, "werb-window-probe: no X display\n");
      return 1;
    }
    const int code = StartUps(display, std::max(1, atoi(argv[2])), argv[3],
                              std::vector<std::string>(argv + 4, argv + argc));
    XCloseDisplay(display);
    return code;
  }
  const std::string dir = argv[1];
  const std::string werbpic = argv[2];
  const int strokes = atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "werb-window-probe: no X display\n");
    return 1;
  }
  XScreen screen(display);

  // Start-up: to the first picture on the screen; baseline, the headless
  // show of the same folder from start to end.
  const double headless = HeadlessRun(werbpic, dir);
  pid_t show = -1;
  const double first = WindowStart(screen, dir, show);
  if (first < 0) return 1;
  printf(
      "start-up to the first picture: %.1f ms (headless show start to end: %.1f ms, "
      "ratio %.2f)\n",
      first * 1e3, headless * 1e3, first / headless);

  // The wait: 10 seconds beside a loop that polls as tightly as the show's
  // own wait would without the window's events to sleep on.
  usleep(500 * 1000);
  std::atomic<bool> stop = false;
  std::thread spinner([&] {
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  const double show_cpu0 = CpuSeconds(show);
  const double wall0 = Now();
  sleep(10);
  const double show_cpu = CpuSeconds(show) - show_cpu0;
  const double wall = Now() - wall0;
  stop = true;
  spinner.join();
  printf("CPU while waiting %.1f s for a key: %.4f s (a tight poll: %.1f s, ratio %.5f)\n", wall,
         show_cpu, wall, show_cpu / wall);

  // Keystrokes: from the server taking one that xdotool sent to the next
  // picture on the screen; baseline, xdotool's own run from start to exit.
  std::vector<double> latency;
  std::vector<double> xdotool;
  const double strokes_cpu0 = CpuSeconds(show);
  for (int i = 1; i <= strokes; ++i) {
    usleep(100 * 1000);
    screen.ForgetKey();
    const double sent = Now();
    const pid_t key = Spawn({"xdotool", "key", "space"}, nullptr);
    const double seen = screen.Await(Colour(i + 1), 10);
    Wait(key);
    const double done = Now();
    if (seen < 0 || screen.KeyTime() < 0) {
      fprintf(stderr, "werb-window-probe: picture %d did not come\n", i + 1);
      kill(show, SIGTERM);
      return 1;
    }
    latency.push_back((seen - screen.KeyTime()) * 1e3);
    xdotool.push_back((done - sent) * 1e3);
  }
  const double strokes_cpu = CpuSeconds(show) - strokes_cpu0;
  const Stats l = Summary(latency);
  const Stats x = Summary(xdotool);
  printf(
      "keystroke to next picture over %d keystrokes: median %.1f ms, worst %.1f ms "
      "(xdotool's own run: median %.1f ms, worst %.1f ms; ratio of medians %.2f)\n",
      strokes, l.median, l.worst, x.median, x.worst, l.median / x.median);
  printf("werbshow's CPU time per keystroke: %.3f ms\n", strokes_cpu * 1e3 / strokes);

  Wait(Spawn({"xdotool", "key", "Escape"}, nullptr));
  const int code = Wait(show);
  printf("werbshow ended with %d\n", code);
  XCloseDisplay(display);
  return code == 1 ? 0 : 1;
}
