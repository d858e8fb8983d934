// draw_within_row.S reaches the decoder's fields at fixed offsets.
#include <stddef.h>

#include "picture/decoder.hpp"

// Stops the build when a field moves or the size changes, before the assembly could touch wrong
// bytes; a new layout needs draw_within_row.S changed too.
static_assert(offsetof(SpanDecoder, PictureWidth) == 0);
static_assert(offsetof(SpanDecoder, Column) == 2);
static_assert(offsetof(SpanDecoder, Row) == 4);
static_assert(offsetof(SpanDecoder, SpanStart) == 6);
static_assert(offsetof(SpanDecoder, SpanColour) == 8);
static_assert(offsetof(SpanDecoder, NewColour) == 9);
static_assert(offsetof(SpanDecoder, RunLength) == 10);
static_assert(sizeof(SpanDecoder) == 12);
