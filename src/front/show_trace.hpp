// A running account of a show, one line per event: a picture opened (or
// not), its width, the blocks read, the spans drawn, the key read, and the
// exit. It watches the show's accesses to the machine and the show's own
// state, so the show's code carries no trace calls.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "machine.hpp"

namespace front {

class ShowTrace : public pc::AccessObserver {
 public:
  explicit ShowTrace(std::function<void(const std::string& line)> emit) : emit_(std::move(emit)) {}

  void Observe(const pc::Access& access) override;
  // The show ended its program with `code`.
  void Exit(int code);

 private:
  enum class Phase : uint8_t { kBetween, kOpening, kOpened, kDrawing, kShown, kEnded };

  void Line(const std::string& text);
  void PictureLine(const std::string& text);
  void MaskChanged(bool masked);
  void WaitEnded();

  std::function<void(const std::string&)> emit_;
  Phase phase_ = Phase::kBetween;
  uint16_t number_ = 0;
  uint16_t pending_status_ = 0;  // a failure still pending when the picture began
  bool failure_told_ = false;
  bool decoding_ = false;
  uint32_t blocks_ = 0;
  uint32_t bytes_ = 0;
  uint32_t spans_ = 0;
  uint16_t tail_seen_ = 0;
  bool tail_just_read_ = false;
};

// "no picture" for 3, and so on; empty for codes the show does not use.
const char* ExitCodeName(int code);

}  // namespace front
