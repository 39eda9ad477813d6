// Value types and constants of the graphics layer: points, sizes, rectangles and
// colours in the form the drawing interpreters use (signed 32-bit device units,
// COLORREF 0x00BBGGRR).
#pragma once

#include <algorithm>
#include <cstdint>

namespace qsx::gdi {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// left, top, right, bottom. Right and bottom are exclusive wherever the
// platform treats them so (Rectangle, FillRect, regions).
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // The same rectangle with left <= right and top <= bottom.
  Rect Normalized() const {
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
  }
  Rect Offset(int32_t dx, int32_t dy) const {
    return Rect{left + dx, top + dy, right + dx, bottom + dy};
  }
  bool Intersects(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    if (r.IsEmpty()) return Rect{};
    return r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 0x00BBGGRR.
using ColorRef = uint32_t;

constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
         (static_cast<ColorRef>(b) << 16);
}
constexpr uint8_t RedOf(ColorRef c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GreenOf(ColorRef c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(ColorRef c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Pen styles.
enum PenStyle : int32_t {
  kPsSolid = 0,
  kPsDash = 1,
  kPsDot = 2,
  kPsDashDot = 3,
  kPsDashDotDot = 4,
  kPsNull = 5,
  kPsInsideFrame = 6,
  kPsUserStyle = 7,
  kPsAlternate = 8,
};

// Background modes.
enum BkMode : int32_t { kTransparent = 1, kOpaque = 2 };

// Polygon fill modes.
enum PolyFillMode : int32_t { kAlternate = 1, kWinding = 2 };

// Stretch modes.
enum StretchMode : int32_t {
  kBlackOnWhite = 1,
  kWhiteOnBlack = 2,
  kColorOnColor = 3,
  kHalftone = 4,
};

// Text alignment flags.
enum TextAlign : uint32_t {
  kTaLeft = 0,
  kTaTop = 0,
  kTaRight = 2,
  kTaCenter = 6,
  kTaBottom = 8,
  kTaBaseline = 24,
};

// DrawText format flags used by the system.
enum DrawTextFormat : uint32_t {
  kDtLeft = 0x00,
  kDtCenter = 0x01,
  kDtRight = 0x02,
  kDtVCenter = 0x04,
  kDtBottom = 0x08,
  kDtSingleLine = 0x20,
  kDtNoClip = 0x100,
};

// GetDeviceCaps indexes.
enum DeviceCapIndex : int32_t {
  kHorzRes = 8,
  kVertRes = 10,
  kRasterCaps = 38,
  kLogPixelsX = 88,
  kLogPixelsY = 90,
  kShadeBlendCaps = 120,
};

constexpr int32_t kRcStretchBlt = 0x0800;
// SHADEBLENDCAPS: the device paints rectangle gradients itself (GradientFill).
constexpr int32_t kSbGradRect = 0x0010;

// Raster operation of the block transfers; only SRCCOPY is used.
constexpr uint32_t kSrcCopy = 0x00CC0020;

// Usage of a DIB colour table.
constexpr uint32_t kDibRgbColors = 0;

// Mapping mode; only MM_TEXT is used.
constexpr int32_t kMmText = 1;

// Character sets given to font creation.
constexpr int32_t kAnsiCharset = 0;
constexpr int32_t kDefaultCharset = 1;

}  // namespace qsx::gdi
