/*
 * Turns an SDL scan code and modifier state into a BIOS key word by repacking the modifiers and
 * asking the usage table of hid_keys. The scan code is passed on as a plain number, so the two
 * numberings must agree; a compile-time check on sample keys guards that.
 */
#include "sdl_keys.hpp"

#include "hid_keys.hpp"

namespace front {

namespace {

// SDL's scan codes are the HID usages that the key table is keyed by.
constexpr bool SameAsUsages() {
  // Runs are sampled at their ends, such as A and Z or F1 and F12; the keys between them are not
  // compared.
  constexpr struct {
    SDL_Scancode sdl;
    uint16_t usage;
  } kPairs[] = {
      {SDL_SCANCODE_A, hid::kA},
      {SDL_SCANCODE_Z, hid::kZ},
      {SDL_SCANCODE_1, hid::k1},
      {SDL_SCANCODE_0, hid::k0},
      {SDL_SCANCODE_RETURN, hid::kReturn},
      {SDL_SCANCODE_BACKSLASH, hid::kBackslash},
      {SDL_SCANCODE_SEMICOLON, hid::kSemicolon},
      {SDL_SCANCODE_SLASH, hid::kSlash},
      {SDL_SCANCODE_F1, hid::kF1},
      {SDL_SCANCODE_F12, hid::kF12},
      {SDL_SCANCODE_PRINTSCREEN, hid::kPrintScreen},
      {SDL_SCANCODE_UP, hid::kUp},
      {SDL_SCANCODE_KP_DIVIDE, hid::kKpDivide},
      {SDL_SCANCODE_KP_ENTER, hid::kKpEnter},
      {SDL_SCANCODE_KP_1, hid::kKp1},
      {SDL_SCANCODE_KP_PERIOD, hid::kKpPeriod},
      {SDL_SCANCODE_NONUSBACKSLASH, hid::kNonUsBackslash},
  };
  for (const auto& p : kPairs) {
    if (static_cast<uint16_t>(p.sdl) != p.usage) return false;
  }
  return true;
}
static_assert(SameAsUsages());

}  // namespace

std::optional<uint16_t> BiosKeyWord(SDL_Scancode key, uint16_t mod) {
  uint8_t modifiers = 0;
  // The Shift, Ctrl and Alt masks each cover the left and the right key, so either one sets the
  // bit.
  if (mod & KMOD_SHIFT) modifiers |= kModShift;
  if (mod & KMOD_CTRL) modifiers |= kModCtrl;
  if (mod & KMOD_ALT) modifiers |= kModAlt;
  if (mod & KMOD_CAPS) modifiers |= kModCapsLock;
  if (mod & KMOD_NUM) modifiers |= kModNumLock;
  return BiosKeyWordOfUsage(static_cast<uint16_t>(key), modifiers);
}

}  // namespace front
