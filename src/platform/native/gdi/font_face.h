// Inside the graphics layer: the loaded face behind a Font, and a font at one
// size with the metrics and glyph advances that measuring and drawing share, so
// that every device lays text out to the same whole pixels.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/font_sizes.h"
#include "platform/gdi/objects.h"

namespace qsx::gdi {

// Faces live in a process-wide cache and are never freed: creating a Font per
// text run costs a map look-up, not a font-file parse.
struct Font::Resolved {
  std::string family;  // as fontconfig named the face it chose
  std::string file;
  int index = 0;
  cairo_font_face_t* face = nullptr;  // owned by the face cache
  // Metrics in font units. Ascent and descent are the ones the platform's text
  // metrics use (OS/2 winAscent/winDescent), so cell heights come out the same.
  double unitsPerEm = 2048;
  double ascent = 1854;
  double descent = 434;
  double avgCharWidth = 0;
  double underlinePosition = -217;  // below the baseline when negative
  double underlineThickness = 150;
  double strikeoutPosition = 530;
  double strikeoutSize = 102;
  // Glyph index of each Windows-1252 byte (0: the face's missing-glyph box).
  std::array<uint32_t, 256> glyphs{};
};

// A face at one em size and horizontal stretch.
class SizedFont {
 public:
  // `view`, when given, is the same font at the view's size: text is laid out
  // by its advances and line height, times the device units of a view pixel.
  SizedFont(const Font::Resolved& face, double em, double xScale,
            std::shared_ptr<SizedFont> view = nullptr, double unitsPerPixelX = 1.0,
            double unitsPerPixelY = 1.0);
  ~SizedFont();
  SizedFont(const SizedFont&) = delete;
  SizedFont& operator=(const SizedFont&) = delete;

  const Font::Resolved& Face() const { return face_; }
  double Em() const { return em_; }
  double XScale() const { return xScale_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  // The font matrix to draw with (em and stretch, no rotation).
  cairo_matrix_t FontMatrix() const;
  // Ascent + descent, or the view's enlarged: the height of a line of text.
  int32_t LineHeight() const;
  // Where text is placed: the ascent and descent by which it lays out (the
  // view's enlarged, when the font is laid out as on the view).
  double LayoutAscent() const;
  double LayoutDescent() const;
  // Whole-pixel advance of one byte's glyph (the view's enlarged, when the
  // font is laid out as on the view).
  double Advance(uint8_t byte);
  // Glyphs of `text` along the baseline from (0, 0); answers the total advance.
  double Layout(std::string_view text, std::vector<cairo_glyph_t>* glyphs);

 private:
  const Font::Resolved& face_;
  double em_;
  double xScale_;
  int32_t ascent_;
  int32_t descent_;
  std::shared_ptr<SizedFont> view_;
  double unitsPerPixelX_;
  double unitsPerPixelY_;
  cairo_scaled_font_t* scaled_ = nullptr;
  std::mutex mutex_;
  std::array<double, 256> advances_{};
  std::array<bool, 256> known_{};
};

// The sized font a Font (null: the default font) asks for. Kept in a bounded
// process-wide cache.
std::shared_ptr<SizedFont> SizeFont(const Font* font);

// The LogFont of the default font of a device context.
const Font& DefaultFont();

}  // namespace qsx::gdi
