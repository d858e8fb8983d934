// A running account of a show, one line per event: a picture opened (or
// not), its width, the blocks read, the spans drawn, the key read, and the
// exit. It reads the show's events (show_events.hpp), so the show's code
// carries no trace calls. Set it as the machine's observer for one run.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "machine.hpp"
#include "show_events.hpp"

namespace front {

class ShowTrace : public pc::AccessObserver {
 public:
  explicit ShowTrace(std::function<void(const std::string& line)> emit)
      : emit_(std::move(emit)), events_([this](const ShowEvent& e) { Event(e); }) {}

  void Observe(const pc::Access& access) override { events_.Observe(access); }
  // The show ended its program with `code`.
  void Exit(int code);

 private:
  enum class Phase : uint8_t { kBetween, kOpening, kOpened, kDrawing, kShown, kEnded };

  void Event(const ShowEvent& e);
  void Line(const std::string& text);
  void PictureLine(const std::string& text);
  void WaitEnded(const ShowEvent& poll);

  std::function<void(const std::string&)> emit_;
  Phase phase_ = Phase::kBetween;
  uint16_t number_ = 0;
  bool failure_told_ = false;
  bool decoding_ = false;
  uint32_t blocks_ = 0;
  uint32_t bytes_ = 0;
  uint32_t spans_ = 0;
  ShowEvents events_;  // last: it calls Event from construction on
};

// "no picture" for 3, and so on; empty for codes the show does not use.
const char* ExitCodeName(int code);

}  // namespace front
