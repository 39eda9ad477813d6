// Inside the native backend of the graphics layer: what it draws and measures
// a face with (sized_font.h's FaceSource), and how cairo draws a sized font.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>

#include "platform/gdi/sized_font.h"

namespace qsx::gdi {

// A face of a font file, loaded once with its synthesis (bold, oblique) and
// kept for the life of the process.
struct FaceSource {
  cairo_font_face_t* face = nullptr;  // owned by the face cache
  // Glyph index of each Windows-1252 byte (0: the face's missing-glyph box).
  std::array<uint32_t, 256> glyphs{};
};

// The font matrix to draw `font` with (em and stretch, no rotation).
cairo_matrix_t FontMatrix(const SizedFont& font);

}  // namespace qsx::gdi
