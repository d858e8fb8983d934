// werbshow in a browser page: what the page calls. The show's pictures are
// given to the in-memory folder, then the show runs to its end; the page can
// start it again.
#include <emscripten.h>

#include <string>
#include <vector>

#include "canvas_front.hpp"
#include "hid_keys.hpp"
#include "memory_files.hpp"
#include "runner.hpp"

namespace {
web::CanvasFrontEnd g_front;
}  // namespace

extern "C" {

// A buffer of `size` bytes for the page to fill; freed by the call it is
// passed to.
EMSCRIPTEN_KEEPALIVE uint8_t* werb_buffer(int size) {
  return new uint8_t[size > 0 ? size : 1];
}

// Puts `size` bytes at `bytes` (a werb_buffer) into the show's folder as
// `name`. 1 when stored, 0 when the name cannot be a file there.
EMSCRIPTEN_KEEPALIVE int werb_put_file(const char* name, uint8_t* bytes, int size) {
  std::vector<uint8_t> data(bytes, bytes + (size > 0 ? size : 0));
  delete[] bytes;
  return memory_files::Put(name, std::move(data)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void werb_clear_files() {
  memory_files::Clear();
}

// The BIOS key word of the key at KeyboardEvent.code `code` with the
// modifier bits (shift 1, ctrl 2, alt 4, caps lock 8, num lock 16); -1 for a
// key the PC keyboard lacks or a combination without a key word.
EMSCRIPTEN_KEEPALIVE int werb_key_word(const char* code, int modifiers) {
  const auto word =
      front::BiosKeyWordOfUsage(front::UsageOfKeyCode(code), static_cast<uint8_t>(modifiers));
  return word ? *word : -1;
}

// Runs the show to its end and returns its exit code.
EMSCRIPTEN_KEEPALIVE int werb_run_show() {
  front::ShowSetup setup;
  setup.program_path = std::string(memory_files::kShowFolder) + "werbshow";
  setup.front = &g_front;
  setup.observer = &g_front;
  return front::RunShow(setup);
}

}  // extern "C"

int main() {
  return 0;
}
