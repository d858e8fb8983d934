// Whole shows on the modelled PC, for the tests of the show: picture files in
// a temporary folder, scripted keys, and a record of what the show did at
// each wait and just before it ended.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "linux_platform.hpp"
#include "machine.hpp"
#include "runner.hpp"
#include "screen.hpp"
#include "scripted.hpp"
#include "show_events.hpp"
#include "show_folder.hpp"

namespace showtest {

// Header and run bytes of one picture file.
inline std::vector<uint8_t> Picture(uint16_t width, const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  bytes.insert(bytes.end(), runs.begin(), runs.end());
  return bytes;
}

// A 640-wide picture of `rows` whole rows, row r in colour (r % 15) + 1, each
// row forty runs of 16 pixels: one span per row.
inline std::vector<uint8_t> Bands(int rows) {
  std::vector<uint8_t> runs;
  for (int r = 0; r < rows; ++r) {
    runs.insert(runs.end(), 40, static_cast<uint8_t>(((r % 15) + 1) << 4 | 0x0F));
  }
  return Picture(640, runs);
}

// What was in force when the show set a video mode for the last time, which
// for every ending through Terminate is the mode set of Terminate itself.
struct ModeSetState {
  bool seen = false;
  uint8_t mode = 0;
  bool refresh_on = false;
  uint8_t pic_mask = 0;
  int open_files = -1;
  uint8_t enable_set_reset = 0;
  uint8_t bit_mask = 0;
  bool keys_waiting = false;    // the BIOS keyboard buffer holds keystrokes
  std::vector<uint8_t> screen;  // colour numbers of rows 0-479
};

struct Options {
  std::vector<uint16_t> keys;
  pc::Settings machine;
  bool display_available = true;
  const char* program_path = nullptr;  // the folder's werbshow when not given
  bool keep_screens = true;            // the screen at every wait
  // A show that waits more often than this is stopped (it ends with 255 at
  // its next file operation), so that a show that never ends fails at once.
  size_t max_waits = 1000;
  // Sees every access of the show, after the record has.
  std::function<void(const pc::Access&)> on_access;
  // Sees every event of the show (show_events.hpp), after the record has.
  std::function<void(const front::ShowEvent&)> on_event;
  // At the start of each wait, before the scripted key is typed.
  std::function<void(uint16_t number)> on_wait;
};

struct Result {
  int code = -1;
  std::vector<uint16_t> waits;                // the picture numbers waited on
  std::vector<bool> key_waiting_at_start;     // per wait: the first poll found a key
  std::vector<std::vector<uint8_t>> screens;  // per wait, with keep_screens
  ModeSetState last_mode_set;
  int open_files_at_end = -1;  // as the program ends, before the files are released
  int refresh_switches = 0;    // refresh switched off or on
  uint8_t final_mode = 0;
  uint8_t final_rows = 0;
};

namespace internal {

class Recorder : public pc::AccessObserver {
 public:
  Recorder(Result& result, const Options& options)
      : result_(result),
        options_(options),
        events_([this](const front::ShowEvent& e) { Event(e); }) {}
  void Observe(const pc::Access& a) override {
    events_.Observe(a);
    if (options_.on_access) options_.on_access(a);
  }

 private:
  void Event(const front::ShowEvent& e) {
    if (e.kind == front::ShowEventKind::kModeSet) {
      ModeSetState& s = result_.last_mode_set;
      s.seen = true;
      s.mode = pc::gMachine.VideoMode();
      s.refresh_on = pc::gMachine.RefreshOn();
      s.pic_mask = pc::gMachine.PicMask();
      s.open_files = linux_platform::OpenFileCount();
      s.enable_set_reset = pc::gMachine.EnableSetReset();
      s.bit_mask = pc::gMachine.BitMask();
      s.keys_waiting = !pc::gMachine.KeyboardBufferEmpty();
      s.screen = pc::ScreenColours(pc::gMachine);
    } else if (e.kind == front::ShowEventKind::kRefreshOff ||
               e.kind == front::ShowEventKind::kRefreshOn) {
      ++result_.refresh_switches;
    }
    if (options_.on_event) options_.on_event(e);
  }

  Result& result_;
  const Options& options_;
  front::ShowEvents events_;
};

class Front : public front::ScriptedFrontEnd {
 public:
  explicit Front(Result& result) : result_(result) {}
  void RefreshSet(bool on) override {
    wait_starts_ = on;
    ScriptedFrontEnd::RefreshSet(on);
  }
  void KeyPolled(bool waiting) override {
    if (wait_starts_) result_.key_waiting_at_start.push_back(waiting);
    wait_starts_ = false;
    ScriptedFrontEnd::KeyPolled(waiting);
  }

 private:
  Result& result_;
  bool wait_starts_ = false;
};

}  // namespace internal

inline Result Play(const front::ShowFolder& folder, const Options& options = {}) {
  Result result;
  internal::Recorder recorder(result, options);
  internal::Front front(result);
  front.keys = options.keys;
  front.display_available = options.display_available;
  front.on_wait = [&](uint16_t number) {
    result.waits.push_back(number);
    if (result.waits.size() > options.max_waits) linux_platform::RequestUserInterrupt();
    if (options.keep_screens) result.screens.push_back(pc::ScreenColours(pc::gMachine));
    if (options.on_wait) options.on_wait(number);
  };
  front.on_end = [&](uint8_t) { result.open_files_at_end = linux_platform::OpenFileCount(); };
  front::ShowSetup setup;
  setup.machine = options.machine;
  setup.program_path =
      options.program_path != nullptr ? options.program_path : folder.ProgramPath();
  setup.front = &front;
  setup.observer = &recorder;
  result.code = front::RunShow(setup);
  result.final_mode = pc::gMachine.VideoMode();
  result.final_rows = pc::gMachine.TextRows();
  return result;
}

// The numbers first to last.
inline std::vector<uint16_t> Numbers(uint16_t first, uint16_t last) {
  std::vector<uint16_t> out;
  for (uint32_t n = first; n <= last; ++n) out.push_back(static_cast<uint16_t>(n));
  return out;
}

}  // namespace showtest
