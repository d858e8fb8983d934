// The Linux bus: every access goes to the modelled PC.
#pragma once

#include "machine.hpp"

namespace bus {

inline void Out8(uint16_t port, uint8_t value) { pc::gMachine.Out8(port, value); }
inline void Out16(uint16_t port, uint16_t value) { pc::gMachine.Out16(port, value); }
inline uint8_t In8(uint16_t port) { return pc::gMachine.In8(port); }
inline uint8_t Read8(uint16_t segment, uint16_t offset) {
  return pc::gMachine.Read8(segment, offset);
}
inline void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  pc::gMachine.Write8(segment, offset, value);
}
inline uint16_t Read16(uint16_t segment, uint16_t offset) {
  return pc::gMachine.Read16(segment, offset);
}
inline void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  pc::gMachine.Write16(segment, offset, value);
}
inline void VideoBios(Registers& r) { pc::gMachine.VideoBios(r.ax, r.bx, r.cx, r.dx); }
inline void KeyboardBios(Registers& r) { pc::gMachine.KeyboardBios(r.ax, r.bx, r.cx, r.dx); }

}  // namespace bus
