// How large a font is drawn: the em a LogFont asks for, its horizontal
// stretch, and the whole-pixel cell, from the face's metrics in font units.
// Every backend sizes fonts by these rules, so that text lays out alike.
#pragma once

#include <cstdint>

#include "platform/gdi/objects.h"

namespace qsx::gdi {

// Largest em, stretch included, that the layer draws: FreeType and cairo draw
// no larger, and every device keeps every font's em square at or below it.
constexpr double kMaxFontPixels = 16384.0;

// A face's metrics in font units: the cell's are the ones the platform's text
// metrics use (OS/2 winAscent/winDescent), so cell heights come out the same;
// the underline's position is that of its middle, below the baseline when
// negative.
struct FaceMetrics {
  double unitsPerEm = 2048;
  double ascent = 1854;
  double descent = 434;
  double avgCharWidth = 0;
  double underlinePosition = -217;
  double underlineThickness = 150;
  double strikeoutPosition = 530;
  double strikeoutSize = 102;
};

// The em in pixels: -height for a negative height, the em whose cell is
// `height` for a positive one, 16 for 0; within 1 and kMaxFontPixels.
double EmFor(const LogFont& logFont, const FaceMetrics& face);
// The horizontal stretch a nonzero width asks for (the width of an average
// character), within 1/16 and 16 and what keeps the em in range.
double XScaleFor(const LogFont& logFont, const FaceMetrics& face, double em);

struct CellMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
};
// The cell at `em`, rounded as a whole so that a font asked for by cell height
// gets exactly that height.
CellMetrics CellFor(const FaceMetrics& face, double em);

}  // namespace qsx::gdi
