// Where the text calls place a line of text, whatever device draws it: by
// TextOut's alignment flags around its reference point, by DrawText's format
// flags in its rectangle, and turned by the font's escapement.
#pragma once

#include <cstdint>

#include "platform/gdi/objects.h"

namespace qsx::gdi {

// TextOut puts a line of text of `width` (whose ascent and descent are those
// it is laid out by) at its reference point by the alignment flags: `along` is
// how far the line starts along its baseline from the point (centred, to its
// right end or from its left), `across` how far below the point the baseline
// lies (at it, above it by the descent, or below it by the ascent, for the
// top).
struct TextOffset {
  double along = 0;
  double across = 0;
};
TextOffset TextOutOffset(uint32_t textAlign, double width, double ascent, double descent);

// DrawText puts a line of `width` by `height` into the rectangle (left, top,
// right, bottom) by its format flags (centred or to the right; on a single
// line also to the bottom or centred upright): the top left corner of the
// line.
struct TextOrigin {
  double x = 0;
  double y = 0;
};
TextOrigin DrawTextOrigin(uint32_t format, double left, double top, double right, double bottom,
                          double width, double height);

// The escapement of a font as the angle by which a device turns the frame of
// its text (radians, y down: negative turns counter-clockwise on screen); 0
// for none.
double TextTurn(const LogFont& logFont);

}  // namespace qsx::gdi
