// Real instructions for the bus: ports with in and out, memory of other
// segments (display memory at A000h, the BIOS data area at 0040h) through FS,
// so that DS, ES and SS stay the program's own segment, and the BIOS through
// software interrupts.
//
// The code is 32-bit code run in real mode (gcc -m16): addresses are 32-bit
// registers whose high word is zero, so every offset is zero-extended.
#pragma once

#include <stdint.h>

namespace dos_bus {

inline void Out8(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

inline void Out16(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

inline uint8_t In8(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

inline uint8_t Read8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %b0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

// Display memory through FS, once FS holds A000h (LoadVideoSegment): the
// accesses of one span without loading FS again for each.
inline void LoadVideoSegment() {
  asm volatile("movw %w0, %%fs" : : "r"(uint16_t{0xA000}) : "memory");
}
inline uint8_t ReadVideo8(uint16_t offset) {
  uint8_t value;
  asm volatile("movb %%fs:(%1), %b0" : "=q"(value) : "r"(static_cast<uint32_t>(offset)) : "memory");
  return value;
}
inline void WriteVideo8(uint16_t offset, uint8_t value) {
  asm volatile("movb %b1, %%fs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "q"(value) : "memory");
}

// A string store through ES, which is the program's own segment again
// afterwards.
inline void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  uint32_t di = offset;
  uint32_t cx = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep stosb\n\tpopw %%es"
               : "+D"(di), "+c"(cx)
               : "a"(value), "r"(segment)
               : "cc", "memory");
}

inline uint16_t Read16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %w0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

inline void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// A software interrupt with AX, BX, CX and DX in and out; returns the carry
// flag. The BIOS and DOS may change SI, DI and BP, and some calls return a
// pointer in ES:BP (INT 10h AX=1130h): those are kept around the call.
template <uint8_t Vector>
inline bool Interrupt(uint16_t& r_ax, uint16_t& r_bx, uint16_t& r_cx, uint16_t& r_dx) {
  uint32_t ax = r_ax, bx = r_bx, cx = r_cx, dx = r_dx;
  uint8_t carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "int %5\n\t"
      "popw %%es\n\t"
      "popl %%ebp\n\t"
      "setc %b4"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=qm"(carry)
      : "i"(Vector)
      : "esi", "edi", "cc", "memory");
  r_ax = static_cast<uint16_t>(ax);
  r_bx = static_cast<uint16_t>(bx);
  r_cx = static_cast<uint16_t>(cx);
  r_dx = static_cast<uint16_t>(dx);
  return carry != 0;
}

}  // namespace dos_bus
