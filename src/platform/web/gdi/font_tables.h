// What text measurement needs from a TrueType font file, read from its own
// tables (head, hhea, hmtx, maxp, cmap, OS/2, post, loca, glyf), and the
// advance of a glyph at a size computed in FreeType's fixed-point arithmetic:
// the page measures text to the same whole pixels as the native build, whose
// advances come from FreeType (unhinted outlines, advances rounded to pixels).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/font_sizes.h"

namespace qsx::gdi {

struct FontTables {
  // Metrics in font units, as the native layer takes them (OS/2 winAscent and
  // winDescent for the cell; the post table's underline; OS/2 strikeout).
  FaceMetrics metrics;
  // Glyph index of each Windows-1252 byte (0: the missing-glyph box).
  std::array<uint32_t, 256> glyphs{};
  // Per byte, in font units: where FreeType puts the glyph's left phantom
  // point (xMin - left side bearing) and its advance width.
  std::array<int32_t, 256> phantomLeft{};
  std::array<int32_t, 256> advance{};
  // The character the canvas is given to draw each byte's glyph: the byte's
  // own code point; for a soft hyphen, which a browser does not draw alone,
  // a hyphen; 0 for control codes, which draw nothing.
  std::array<uint16_t, 256> drawCodes{};

  // The outline of the missing-glyph box (glyph 0), which the native build
  // draws for bytes the font has no glyph for: closed contours of points in
  // font units (y up), each point on the curve or a quadratic control point.
  struct OutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool onCurve = true;
  };
  std::vector<std::vector<OutlinePoint>> missingGlyph;

  // Null when the data is not a TrueType font this reader takes (every offset
  // and count in it is checked against the data).
  static std::optional<FontTables> Read(std::span<const uint8_t> file);
};

// FreeType's 16.16 helpers, rounding as it does.
int64_t FreeTypeMulFix(int64_t a, int64_t b);
int64_t FreeTypeDivFix(int64_t a, int64_t b);

// The whole-pixel advance of `byte` for a font whose em is `em` pixels and
// whose horizontal stretch is `xScale`, as cairo over FreeType gives it with
// hinted metrics and unhinted outlines.
double GlyphAdvancePixels(const FontTables& font, uint8_t byte, double em, double xScale);

}  // namespace qsx::gdi
