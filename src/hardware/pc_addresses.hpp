// Where the PC keeps what the show works on: display memory, the Graphics
// Controller's ports, the interrupt mask register and the BIOS data area.
// The show's code programs these; the modelled PC answers at them.
#pragma once

#include <stdint.h>

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint32_t kDisplayMemoryBytes = 65536;  // per plane
constexpr uint16_t kGcIndexPort = 0x3CE;
constexpr uint16_t kGcDataPort = 0x3CF;
constexpr uint16_t kPicMaskPort = 0x21;

// BIOS data area, segment 0040h.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBdaKeyboardHead = 0x001A;
constexpr uint16_t kBdaKeyboardTail = 0x001C;
constexpr uint16_t kBdaScreenColumns = 0x004A;
