// Laying out and drawing the lines of one text record, and freeing them.
#pragma once

#include <cstdint>

#include "text/text_context.h"
#include "text/text_line.h"

namespace qsx::text {

// Stacks the lines downward from `top` by their own heights (no spacing, no
// clipping at `bottom`, which is not used), aligns each in [left, right] and
// draws its runs on the context's device context: with TextOut at the line's top
// edge for rotated text and for format 1, with DrawText bottom-aligned in the
// line box otherwise. With a sink, the lines go to the sink instead. Returns
// true.
bool DrawTextLines(const TextContext& context, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, TextLineList& lines);

// Deletes every run of every line and every line, last line first. Returns true.
bool FreeTextLines(TextLineList& lines);

}  // namespace qsx::text
