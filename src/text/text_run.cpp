/*
 * Draws and measures the pieces of a text line. Draw, DrawAtPoint and GetExtent of a TextRun go
 * through WithFont, which creates the font, sets the colour, runs the caller's drawing step,
 * measures the text and restores both. GetExtent keeps its first measurement, so layout can ask
 * again without making another font. A SpaceRun needs no font: its width comes from its inches and
 * the page's resolution.
 */
#include "text/text_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "text/text_line.h"

namespace qsx::text {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t magnitude = product < 0 ? -product : product;
  const int64_t divisor = c < 0 ? -static_cast<int64_t>(c) : c;
  // Adding half the divisor to the magnitude rounds halves away from zero once the sign is put
  // back. For 11 points at 96 dpi, (1056 + 36) / 72 gives 15, where plain division would give 14.
  int64_t result = (magnitude + divisor / 2) / divisor;
  if ((product < 0) != (c < 0)) result = -result;
  if (result > std::numeric_limits<int32_t>::max() ||
      result < std::numeric_limits<int32_t>::min()) {
    return -1;
  }
  return static_cast<int32_t>(result);
}

gdi::LogFont TextRun::FontAt(int32_t logPixelsY) const {
  gdi::LogFont params;
  const int32_t points = std::clamp(pointSize, -kMaxRunPointSize, kMaxRunPointSize);
  // Negative: a character (em) height rather than a cell height.
  params.height = -MulDiv(points, logPixelsY, 72);
  params.width = width;
  params.escapement = escapement;
  params.orientation = orientation;
  params.weight = weight;
  params.italic = italic;
  params.underline = underline;
  params.strikeOut = strikeOut;
  params.charSet = charSet;
  params.outPrecision = outPrecision;
  params.clipPrecision = clipPrecision;
  params.quality = quality;
  params.pitchAndFamily = pitchAndFamily;
  params.faceName = faceName;
  return params;
}

// Makes the run's font and colour current for `work`, measures the text in
// them, and puts the device context back as it was.
template <typename Work>
gdi::Size TextRun::WithFont(gdi::DeviceContext& dc, Work&& work) {
  std::unique_ptr<gdi::Font> font;
  try {
    font = std::make_unique<gdi::Font>(PageFont(), PageLayout());
  } catch (const std::bad_alloc&) {
    // Measured and drawn with the font already selected.
  }
  gdi::SelectionGuard<gdi::Font> selected(dc, std::move(font));
  const bool setColor = runColor != 0;
  const gdi::ColorRef previousColor = setColor ? dc.SetTextColor(runColor) : 0;
  work();
  // Measured while the run's font is still selected; `selected` puts the previous one back only
  // when the function returns.
  const gdi::Size size = dc.GetTextExtent(text);
  if (setColor) dc.SetTextColor(previousColor);
  return size;
}

uint16_t TextRun::Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                       gdi::Size* extent) {
  if (dc == nullptr) return 1;
  const gdi::Size size = WithFont(*dc, [&] { dc->DrawText(text, rect, format); });
  if (extent != nullptr) *extent = size;
  return 0;
}

void TextRun::GetExtent(gdi::DeviceContext* dc, gdi::Size* extent) {
  // Text, font fields and page must be final before the first call with a device context, because
  // later changes do not reset cachedExtent. Until then a null context yields the initial {-1, 0}.
  if (dc != nullptr && cachedExtent.cx == -1) cachedExtent = WithFont(*dc, [] {});
  if (extent != nullptr) *extent = cachedExtent;
}

uint16_t TextRun::DrawAtPoint(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                              gdi::Size* extent) {
  if (dc == nullptr) return 1;
  uint32_t vertical = gdi::kTaTop;
  // The single-line flag is tested first, so a format that also has the bottom flag, as
  // DrawTextLines passes, puts the baseline at rect.top.
  if (format & gdi::kDtSingleLine) {
    vertical = gdi::kTaBaseline;
  } else if (format & gdi::kDtBottom) {
    vertical = gdi::kTaBottom;
  }
  uint32_t horizontal = gdi::kTaLeft;
  if (format & gdi::kDtCenter) {
    horizontal = gdi::kTaCenter;
  } else if (format & gdi::kDtRight) {
    horizontal = gdi::kTaRight;
  }
  const gdi::Size size = WithFont(*dc, [&] {
    dc->SetTextAlign(vertical + horizontal);
    dc->TextOut(rect.left, rect.top, text);
  });
  if (extent != nullptr) *extent = size;
  return 0;
}

void TextRun::SetStyle(uint32_t flags) {
  italic = flags & kStyleItalic;
  underline = flags & kStyleUnderline;
  strikeOut = flags & kStyleStrikeOut;
  // Without the bold flag the weight stays as it was, so a second call can clear italic but not
  // bold.
  if (flags & kStyleBold) weight = kWeightBold;
}

int32_t SpaceRun::Width() const {
  const double units = inches * page.DpiX();
  if (!std::isfinite(units)) return 0;
  const double bounded = std::clamp(units, -double{kMaxTextCoordinate}, double{kMaxTextCoordinate});
  return ClampTextCoordinate(page.Truncate(bounded));
}

uint16_t SpaceRun::Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                        gdi::Size* extent) {
  (void)rect;
  (void)format;
  if (dc == nullptr) return 1;
  if (extent != nullptr) *extent = gdi::Size{Width(), 0};
  return 0;
}

void SpaceRun::GetExtent(gdi::DeviceContext* dc, gdi::Size* extent) {
  // Without a device context `extent` is left untouched, unlike TextRun::GetExtent, which still
  // writes its cached value.
  if (dc == nullptr || extent == nullptr) return;
  *extent = gdi::Size{Width(), 0};
}

}  // namespace qsx::text
