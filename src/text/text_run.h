// The pieces of a text line: a run of characters in one font and colour, and a
// gap of fixed width (a tab).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"
#include "text/draw_element.h"
#include "text/print_scale.h"

namespace qsx::text {

// Style flags of SetStyle.
enum RunStyle : uint32_t {
  kStyleItalic = 0x02,
  kStyleUnderline = 0x04,
  kStyleStrikeOut = 0x08,
  kStyleBold = 0x10,
};

enum FontWeight : int32_t { kWeightNormal = 400, kWeightBold = 700 };

// The font size a run asks for is kept to this many points either way: larger
// sizes come only from damaged files and would make glyphs of absurd size.
constexpr int32_t kMaxRunPointSize = 4096;

// Characters drawn in one font and one colour. The font is made for each
// measurement and each drawing and deleted right after it.
class TextRun final : public DrawElement {
 public:
  // DrawText of `text` into `rect` with `format`; `extent` gets the size of the
  // text. Returns 0 (1 without a device context, drawing nothing).
  uint16_t Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                gdi::Size* extent) override;
  // The size of `text` in the run's font, measured once, on the first device
  // context it is asked with, and kept.
  void GetExtent(gdi::DeviceContext* dc, gdi::Size* extent) override;
  // TextOut of `text` at the rectangle's top-left corner, with a text alignment
  // taken from the DrawText format (0x20 baseline, else 0x08 bottom, else top;
  // 0x01 centre, else 0x02 right, else left). The alignment stays set.
  uint16_t DrawAtPoint(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                       gdi::Size* extent);
  void SetStyle(uint32_t flags);
  void SetText(std::string_view newText) { text.assign(newText); }

  bool IsBold() const { return weight >= kWeightBold; }
  // The arguments of font creation for the run's page (the point size turned
  // into a character height for the page's vertical resolution), or for a
  // device of `logPixelsY` dots per inch.
  gdi::LogFont PageFont() const { return FontAt(page.DpiY()); }
  gdi::LogFont FontAt(int32_t logPixelsY) const;
  // How the run's font lays its text out on its page: by its own metrics, or
  // on a printed page as on the view.
  gdi::ViewLayout PageLayout() const { return page.FontLayout(FontAt(gdi::kViewDpi).height); }

  // Font creation arguments, in the platform's order.
  int32_t pointSize = 0;
  int32_t width = 0;
  int32_t escapement = 0;   // tenths of a degree
  int32_t orientation = 0;  // tenths of a degree
  int32_t weight = kWeightNormal;
  uint32_t italic = 0;
  uint32_t underline = 0;
  uint32_t strikeOut = 0;
  uint32_t charSet = gdi::kDefaultCharset;
  uint32_t outPrecision = 0;
  uint32_t clipPrecision = 0;
  uint32_t quality = 0;
  uint32_t pitchAndFamily = 0;
  std::string faceName;  // empty: the font mapper chooses
  // The page the run is made for: its fonts are made for it.
  PrintScale page;
  // 0 leaves the device context's text colour, so black cannot be asked for.
  gdi::ColorRef runColor = 0;
  std::string text;               // single-byte, drawn as it stands
  gdi::Size cachedExtent{-1, 0};  // cx -1: not measured yet

  // A run made for one character of the maker's character sets remembers it,
  // so that text output can tell what it stands for; -1 for ordinary text.
  int32_t sourceCharSet = -1;
  uint8_t sourceCharacter = 0;

 private:
  template <typename Work>
  gdi::Size WithFont(gdi::DeviceContext& dc, Work&& work);
};

// A gap of `inches` (a tab). It draws nothing and has no height.
class SpaceRun final : public DrawElement {
 public:
  // Writes the gap's width; returns 0, or 1 without a device context.
  uint16_t Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                gdi::Size* extent) override;
  void GetExtent(gdi::DeviceContext* dc, gdi::Size* extent) override;
  // trunc(inches x LOGPIXELSX) of the run's page, kept inside the coordinate
  // range.
  int32_t Width() const;

  double inches = 0.0;
  PrintScale page;
};

// The platform's MulDiv: a * b / c rounded half away from zero, -1 when c is 0
// or the result does not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace qsx::text
