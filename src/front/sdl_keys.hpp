// Real keys as BIOS key words: what INT 16h would hand the show for a key of
// the PC keyboard pressed with or without Shift, Ctrl and Alt. Keys are taken
// by their position (SDL scan codes), as the BIOS knows them, with the
// characters of the US layout.
#pragma once

#include <SDL2/SDL_keyboard.h>
#include <stdint.h>

#include <optional>

namespace front {

// The key word for `key` pressed with the modifiers `mod` (SDL's KMOD_ bits:
// Shift, Ctrl, Alt, Caps Lock, Num Lock). Nothing for keys a PC keyboard
// lacks, and for combinations the BIOS gives no key word for.
std::optional<uint16_t> BiosKeyWord(SDL_Scancode key, uint16_t mod);

}  // namespace front
