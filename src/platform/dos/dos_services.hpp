// INT 21h for the DOS half of the platform: calls with the carry flag as
// their failure, the program's own segment, and interrupt vectors.
#pragma once

#include <stdint.h>

#include "dos_bus.hpp"

// What the critical-error handler (handlers.S) saw: its code (low byte) and
// whether it ran since the file service last cleared the flag.
extern "C" {
extern uint16_t CriticalErrorCode;
extern uint8_t CriticalErrorSeen;
}

namespace dos {

struct Call {
  uint16_t ax, bx, cx, dx;
};

// INT 21h; true when DOS sets the carry flag (AX then holds the error code).
inline bool Int21(Call& c) {
  return dos_bus::Interrupt<0x21>(c.ax, c.bx, c.cx, c.dx);
}

// The offset of a location in the program's one segment (DS = ES = SS = CS).
inline uint16_t Near(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint16_t ProgramSegment() {
  uint16_t ds;
  asm volatile("movw %%ds, %w0" : "=r"(ds));
  return ds;
}

// A far pointer as the interrupt vector table holds it: offset, then segment.
struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

// INT 21h AH=35h.
inline FarPointer GetVector(uint8_t vector) {
  uint32_t ax = 0x3500u | vector;
  uint32_t bx;
  uint16_t es;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %w2\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(bx), "=r"(es)
      :
      : "cc", "memory");
  return FarPointer{static_cast<uint16_t>(bx), es};
}

// INT 21h AH=25h, with DS:DX the new vector.
inline void SetVector(uint8_t vector, FarPointer to) {
  uint32_t ax = 0x2500u | vector;
  uint32_t dx = to.offset;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "+d"(dx)
      : "r"(to.segment)
      : "cc", "memory");
}

}  // namespace dos
