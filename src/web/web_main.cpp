// werbshow in a browser page: what the page calls. The show's pictures are
// given to the in-memory folder, then the show runs to its end; the page can
// start it again.
#include <emscripten.h>

#include <string>
#include <vector>

#include "canvas_front.hpp"
#include "hid_keys.hpp"
#include "image/formats.hpp"
#include "image/make_picture.hpp"
#include "image_list.hpp"
#include "memory_files.hpp"
#include "runner.hpp"

// Resolves once the page has given the show's folder `name` (or taken back an
// announced file of that name): 1; with 0 when nothing will come for it; -1
// when the page is being left.
EM_ASYNC_JS(int, PageBringFile, (const char* name),
            { return await werbshowPage.bringFile(UTF8ToString(name)); });

namespace web {
int BringFile(const std::string& name) {
  return PageBringFile(name.c_str());
}
}  // namespace web

namespace {
web::CanvasFrontEnd g_front;
std::string g_found;  // werb_lookup_file's answer
// The last picture made by werb_encode, or what went wrong (a C string).
std::vector<uint8_t> g_encoded;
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

// Announces `name`: a file the page has and gives when the show opens it.
EMSCRIPTEN_KEEPALIVE int werb_announce_file(const char* name) {
  return memory_files::Announce(name) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void werb_forget_file(const char* name) {
  memory_files::Forget(name);
}

// The name of the folder's file that the show opens for `name` ("" for
// none), as a C string valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* werb_lookup_file(const char* name) {
  g_found = memory_files::Lookup(name);
  return g_found.c_str();
}

// Whether name `a` comes before `b` in the order werbpic encode takes a
// folder's images in.
EMSCRIPTEN_KEEPALIVE int werb_name_before(const char* a, const char* b) {
  return tools::NaturalLess(a, b) ? 1 : 0;
}

// The BIOS key word of the key at KeyboardEvent.code `code` with the
// modifier bits (shift 1, ctrl 2, alt 4, caps lock 8, num lock 16); -1 for a
// key the PC keyboard lacks or a combination without a key word.
EMSCRIPTEN_KEEPALIVE int werb_key_word(const char* code, int modifiers) {
  const auto word =
      front::BiosKeyWordOfUsage(front::UsageOfKeyCode(code), static_cast<uint8_t>(modifiers));
  return word ? *word : -1;
}

// Makes a picture of `width` x `height` pixels of 8-bit RGB with straight
// alpha at `rgba` (a werb_buffer), as werbpic encode does with its default
// options: the pixels are in the colour space of the ICC profile of
// `icc_size` bytes at `icc` (a werb_buffer, or null), converted to sRGB as
// werbpic converts them, or sRGB without one. Returns the picture's size,
// with its bytes at werb_encoded(); or -1, with the reason there as text.
EMSCRIPTEN_KEEPALIVE int werb_encode(uint8_t* rgba, int width, int height, uint8_t* icc,
                                     int icc_size) {
  image::ImageMeta meta;
  if (icc != nullptr) {
    meta.icc.assign(icc, icc + (icc_size > 0 ? icc_size : 0));
    delete[] icc;
  }
  image::Image source;
  std::string error;
  if (width <= 0 || height <= 0) {
    error = "the image has no pixels";
  } else if (static_cast<int64_t>(width) * height > image::kMaxImagePixels) {
    error = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels, more than the " + std::to_string(image::kMaxImagePixels) + " that are read";
  } else {
    source.width = width;
    source.height = height;
    source.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  }
  delete[] rgba;
  if (error.empty()) {
    image::ConvertToSrgb(source, meta);
    error =
        image::MakePicture(source, image::SizeWish{}, image::Dither::kFloydSteinberg, g_encoded);
  }
  if (!error.empty()) {
    g_encoded.assign(error.begin(), error.end());
    g_encoded.push_back(0);
    return -1;
  }
  return static_cast<int>(g_encoded.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* werb_encoded() {
  return g_encoded.data();
}

// Runs the show to its end and returns its exit code.
EMSCRIPTEN_KEEPALIVE int werb_run_show() {
  front::ShowSetup setup;
  setup.program_path = std::string(memory_files::kShowFolder) + "werbshow";
  setup.front = &g_front;
  return front::RunShow(setup);
}

}  // extern "C"

int main() {
  memory_files::SetBringer(web::BringFile);
  return 0;
}
