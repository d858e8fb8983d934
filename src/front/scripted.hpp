// A front end without a window: it types a scripted key each time the show
// starts waiting for one, and tells its owner about every moment worth a
// look (the start of each wait, mode and refresh changes, the end).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "key_names.hpp"
#include "machine.hpp"
#include "show_events.hpp"

namespace front {

constexpr uint16_t kKeySpace = keys::kSpace;
constexpr uint16_t kKeyEsc = keys::kEsc;

class ScriptedFrontEnd : public pc::FrontEnd {
 public:
  // Keys typed one per wait, in order; once used up, Space.
  std::vector<uint16_t> keys;
  bool display_available = true;
  // Called when the show starts waiting for the key of picture `number` (the
  // number of the picture file it opened last), before the key is typed.
  std::function<void(uint16_t number)> on_wait;
  std::function<void(uint8_t mode)> on_mode;
  std::function<void(bool on)> on_refresh;
  std::function<void(uint8_t code)> on_end;

  size_t keys_typed() const { return next_key_; }

  bool DisplayAvailable() override { return display_available; }
  void VideoModeSet(uint8_t mode) override;
  void RefreshSet(bool on) override;
  void KeyPolled(bool waiting) override;
  void AwaitKeystroke() override;
  void ProgramEnding(uint8_t code) override;

 private:
  uint16_t NextKey();
  bool wait_pending_ = false;
  size_t next_key_ = 0;
  uint16_t picture_ = 0;
  // Told only the file operations: the picture number comes from the open.
  ShowEvents events_{[this](const ShowEvent& e) { picture_ = e.picture; }};
};

}  // namespace front
