// The modelled PC's quick way of drawing a block of run bytes: decoded into
// rows of colour numbers and packed into the planes a row at a time, with the
// same outcome as drawing the spans one by one through the Graphics
// Controller. Taken only while nothing attends to the machine.
#pragma once

#include <stdint.h>

#include "picture/colour_rows.hpp"

namespace pc {

// Packs 640 colour numbers (0: not drawn) into the 80 plane words of a row:
// the drawn pixels take their colours in all four planes, the others keep
// theirs. The colour numbers are left all 0, ready for the next block.
void PackColourRow(uint8_t* colours, uint32_t* planes);
// The ways it is done: without SIMD, for every target; and on x86-64 with
// SSE2 or AVX2, the best that the processor has being taken.
void PackColourRowPortable(uint8_t* colours, uint32_t* planes);
#if defined(__x86_64__)
void PackColourRowSse2(uint8_t* colours, uint32_t* planes);
void PackColourRowAvx2(uint8_t* colours, uint32_t* planes);
#endif

// Decodes `count` run bytes and draws what they draw into gMachine's display
// memory, except the last span given out (end.last, when end.gave_span),
// which the caller draws with FillSpan, after the keyboard buffer flush that
// end.closed_row asks for. Returns false, having changed nothing, where the
// quick way does not apply: something attends to the machine, Enable
// Set/Reset is not 0Fh, or the block could reach rows near the end of
// display memory.
bool PaintRunBytes(SpanDecoder& d, const uint8_t* bytes, uint16_t count, ColourRowsBlock& end);

}  // namespace pc
