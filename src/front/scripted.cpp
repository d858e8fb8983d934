#include "scripted.hpp"

namespace front {

uint16_t ScriptedFrontEnd::NextKey() {
  const uint16_t key = next_key_ < keys.size() ? keys[next_key_] : kKeySpace;
  ++next_key_;
  return key;
}

void ScriptedFrontEnd::VideoModeSet(uint8_t mode) {
  wait_pending_ = false;
  if (on_mode) on_mode(mode);
}

void ScriptedFrontEnd::RefreshSet(bool on) {
  // The show switches the refresh on right before it starts to wait.
  wait_pending_ = on;
  if (on_refresh) on_refresh(on);
}

void ScriptedFrontEnd::KeyPolled(bool /*waiting*/) {
  if (!wait_pending_) return;
  wait_pending_ = false;
  if (on_wait) on_wait(picture_);
  pc::gMachine.TypeKey(NextKey());
}

void ScriptedFrontEnd::AwaitKeystroke() {
  pc::gMachine.TypeKey(NextKey());
}

void ScriptedFrontEnd::ProgramEnding(uint8_t code) {
  if (on_end) on_end(code);
}

}  // namespace front
