// A bus that is declared only: the show's code is compiled against it to show
// that it needs nothing from a hosted environment.
#pragma once

namespace bus {

template <typename Body>
inline void Run(Body&& body) {
  body(Direct{});
}

inline bool PaintRunBytes(SpanDecoder&, const uint8_t*, uint16_t, ColourRowsBlock&) {
  return false;
}

inline const uint8_t* DrawWithinRow(SpanDecoder&, const uint8_t*, const uint8_t*) {
  return nullptr;
}

}  // namespace bus
