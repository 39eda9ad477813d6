// Fonts of the web backend: the page hands over the font files it ships, face
// names resolve through the native build's face table (web/face_table.h), and
// text is measured from the files' own tables as the native build measures it.
// The canvas draws each file under a family name of its own (`cssFamily`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/font_sizes.h"
#include "platform/gdi/objects.h"
#include "platform/web/gdi/font_tables.h"

namespace qsx::gdi {

struct Font::Resolved {
  std::string family;                  // as the native build names the face it chooses
  std::string cssFamily;               // the family the page registered the file under; empty: none
  const FontTables* tables = nullptr;  // null: no font at all (text measures, draws nothing)
  double unitsPerEm = 2048;
  double ascent = 1854;
  double descent = 434;
  double avgCharWidth = 0;
  double underlinePosition = -217;
  double underlineThickness = 150;
  double strikeoutPosition = 530;
  double strikeoutSize = 102;
};

// Registers a font file: the family the native build gives it, its weight and
// slant, and the family name the page loaded it under. False when the file
// cannot be read as a TrueType font. The bytes are read at once and not kept.
bool RegisterFontFile(std::string_view family, bool bold, bool italic, std::string_view cssFamily,
                      std::span<const uint8_t> file);

// A face at one em size and horizontal stretch, with whole-pixel advances.
// `view`, when given, is the same font at the view's size: text is laid out by
// its advances and line height, times the device units of a view pixel (as
// the native build does for printed pages).
class SizedFont {
 public:
  SizedFont(const Font::Resolved& face, double em, double xScale,
            std::shared_ptr<SizedFont> view = nullptr, double unitsPerPixelX = 1.0,
            double unitsPerPixelY = 1.0);
  const Font::Resolved& Face() const { return face_; }
  double Em() const { return em_; }
  double XScale() const { return xScale_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  // The height of a line of text, and the ascent and descent text is placed
  // by: the view's enlarged when the font is laid out as on the view.
  int32_t LineHeight() const;
  double LayoutAscent() const;
  double LayoutDescent() const;
  double Advance(uint8_t byte) const;
  // The pen position of each byte of `text` from 0; answers the total advance.
  double Layout(std::string_view text, std::vector<double>* positions) const;

 private:
  const Font::Resolved& face_;
  double em_;
  double xScale_;
  int32_t ascent_;
  int32_t descent_;
  std::shared_ptr<SizedFont> view_;
  double unitsPerPixelX_;
  double unitsPerPixelY_;
};

std::shared_ptr<SizedFont> SizeFont(const Font* font);
const Font& DefaultFont();

}  // namespace qsx::gdi
