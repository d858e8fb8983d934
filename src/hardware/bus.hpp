// The narrow set of machine accesses that the show's code makes: port output
// (8 and 16 bit), port input, memory reads and writes by segment and offset,
// and calls into the video and keyboard BIOS.
//
// Each target supplies "bus_target.hpp" on its include path with inline
// definitions of these functions: the modelled PC on Linux, real instructions
// on DOS. The show's code sees only the declarations below.
#pragma once

#include <stdint.h>

struct SpanDecoder;
struct ColourRowsBlock;

namespace bus {

// Register values passed to and returned from a BIOS call.
struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

inline uint8_t High(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint8_t Low(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}

void Out8(uint16_t port, uint8_t value);
void Out16(uint16_t port, uint16_t value);
uint8_t In8(uint16_t port);
uint8_t Read8(uint16_t segment, uint16_t offset);
void Write8(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t Read16(uint16_t segment, uint16_t offset);
void Write16(uint16_t segment, uint16_t offset, uint16_t value);
// `count` byte writes of `value` at `offset`, `offset` + 1, ... in that order:
// the same accesses as that many Write8 calls, in one string store where
// the target has one. The offsets must not pass FFFFh.
void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
void VideoBios(Registers& regs);     // INT 10h
void KeyboardBios(Registers& regs);  // INT 16h

// The accesses above, as members: what a body given to Run draws through.
struct Direct {
  static void Out16(uint16_t port, uint16_t value) { bus::Out16(port, value); }
  static uint8_t Read8(uint16_t segment, uint16_t offset) { return bus::Read8(segment, offset); }
  static void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
    bus::Write8(segment, offset, value);
  }
  static void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    bus::WriteRun8(segment, offset, count, value);
  }
};

// template <typename Body> void Run(Body&& body): calls body(io) once, where
// io has the static members of Direct, to port 3CEh and display memory only.
// The machine sees the same accesses in the same order as through Direct; a
// target may hand over a quicker io where it can tell that they need nothing
// beyond their effect.

// bool PaintRunBytes(SpanDecoder& d, const uint8_t* bytes, uint16_t count,
// ColourRowsBlock& end): decodes a block of run bytes and draws it in one
// step, leaving the machine and the decoder as decoding each byte with
// FillSpan and FlushKeyboardBuffer as the outlets would, once the caller has
// flushed the keyboard buffer if end.closed_row and drawn end.last with
// FillSpan if end.gave_span. A target returns false where it does not (real
// hardware never does), and the caller decodes byte by byte.

// const uint8_t* DrawWithinRow(SpanDecoder& d, const uint8_t* p, const
// uint8_t* end): decodes and draws the run bytes from p on, each exactly as
// DecodeRunByte with FillSpan as the sink would, up to the first byte that
// would close a row, or to end; returns where it stopped (which may be p).
// A target returns nullptr where it does not, and the caller decodes byte
// by byte.

}  // namespace bus

#include "bus_target.hpp"
