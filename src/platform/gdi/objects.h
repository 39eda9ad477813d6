// Drawing objects: pens, brushes, fonts, regions, palettes, bitmaps, and the
// device-independent bitmap header. Objects are made by the caller (owned through
// std::unique_ptr), selected into a DeviceContext for one drawing step, and
// deselected and deleted at its end; SelectionGuard below does both.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace qsx::gdi {

class DeviceContext;

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  // A number unique in the process, shown by the trace device.
  uint64_t Id() const { return id_; }

 protected:
  GdiObject();

 private:
  uint64_t id_;
};

class Pen final : public GdiObject {
 public:
  Pen(int32_t style, int32_t width, ColorRef color) : style(style), width(width), color(color) {}
  int32_t style;
  int32_t width;  // in logical units; drawn at least one device pixel wide
  ColorRef color;
};

class Brush final : public GdiObject {
 public:
  explicit Brush(ColorRef color) : color(color) {}
  ColorRef color;
};

// The arguments of CreateFontA, in its order.
struct LogFont {
  int32_t height = 0;  // < 0: character (em) height; > 0: cell height; 0: default
  int32_t width = 0;
  int32_t escapement = 0;   // tenths of a degree, counter-clockwise
  int32_t orientation = 0;  // tenths of a degree
  int32_t weight = 400;
  uint32_t italic = 0;
  uint32_t underline = 0;
  uint32_t strikeOut = 0;
  uint32_t charSet = kDefaultCharset;
  uint32_t outPrecision = 0;
  uint32_t clipPrecision = 0;
  uint32_t quality = 0;
  uint32_t pitchAndFamily = 0;
  std::string faceName;  // as asked; at most kMaxFaceName characters are kept
};

// The longest face name a font keeps.
constexpr size_t kMaxFaceName = 31;

// How a font made for a printed page lays its text out: by the metrics of the
// same font on the view (its whole-pixel advances and line height), enlarged
// by the device units of one view pixel, so that text breaks, stacks and
// spaces on paper as on the screen whatever the printer's resolution. A
// height of 0 lays text out by the font's own metrics.
struct ViewLayout {
  int32_t height = 0;           // the LogFont height the view asks for
  double unitsPerPixelX = 1.0;  // device units of one view pixel
  double unitsPerPixelY = 1.0;
  bool Active() const { return height != 0; }
  friend bool operator==(const ViewLayout&, const ViewLayout&) = default;
};

class Font final : public GdiObject {
 public:
  explicit Font(LogFont params, ViewLayout layout = {});
  ~Font() override;
  const LogFont& Params() const { return params_; }
  const ViewLayout& Layout() const { return layout_; }
  // The family the backend's font mapper chose for the face asked for (for example
  // "Liberation Serif" for "Times New Roman"); also what the trace shows.
  const std::string& ResolvedFamily() const;

  // The face the backend chose, kept by its face cache (defined by the
  // backend's font engine).
  struct Resolved;
  const Resolved& Face() const;

 private:
  LogFont params_;
  ViewLayout layout_;
  mutable const Resolved* resolved_ = nullptr;
};

// The font of a device context none is selected into.
const Font& DefaultFont();

// A region in the logical coordinates of the device context it is used with.
// (Unlike the platform, a region made from logical points stays in logical
// units, so a clip region lines up with the shape on a scrolled view.)
// A path as recorded between BeginPath and EndPath: figures of line and cubic
// Bézier segments in device coordinates.
struct PathData {
  enum class Op : uint8_t { kMoveTo, kLineTo, kCurveTo, kClose };
  struct Element {
    Op op;
    Point p[3];  // kMoveTo/kLineTo use p[0]; kCurveTo p[0..2]
  };
  std::vector<Element> elements;
  bool flattened = false;
};

class Region final : public GdiObject {
 public:
  enum class Kind { kRect, kPolygon, kRoundRect, kEllipse, kPath };
  ~Region() override;

  Kind GetKind() const { return kind_; }
  // GetRgnBox: the bounding box, right and bottom exclusive. Empty for an empty
  // region.
  Rect Box() const { return box_; }
  bool IsEmpty() const { return box_.IsEmpty(); }

  // Outline of the region as closed polygons with its fill rule; ellipses and
  // rounded corners are flattened. Used by the devices to clip.
  struct Polygon {
    std::vector<Point> points;
  };
  const std::vector<Polygon>& Outline() const { return outline_; }
  int32_t FillMode() const { return fillMode_; }
  // The path a region made of a path with curves was made from, its Bézier
  // segments as they are; null for every other region. A vector device clips
  // with it: the page keeps the curves, not the thousands of points each one
  // is flattened to.
  const PathData* Curves() const { return curves_.get(); }
  // The arguments it was made with (for the trace).
  const std::vector<int32_t>& Arguments() const { return arguments_; }

  static std::unique_ptr<Region> FromRect(Rect r);
  static std::unique_ptr<Region> FromPolygon(std::span<const Point> points, int32_t fillMode);
  static std::unique_ptr<Region> FromRoundRect(Rect r, int32_t cornerWidth, int32_t cornerHeight);
  static std::unique_ptr<Region> FromEllipse(Rect r);
  static std::unique_ptr<Region> FromOutline(std::vector<Polygon> polygons, int32_t fillMode,
                                             std::shared_ptr<const PathData> curves = nullptr);
  // The same region moved by (dx, dy).
  std::unique_ptr<Region> Offset(int32_t dx, int32_t dy) const;

 private:
  Region() = default;
  Kind kind_ = Kind::kRect;
  Rect box_;
  std::vector<Polygon> outline_;
  int32_t fillMode_ = kAlternate;
  std::vector<int32_t> arguments_;
  std::shared_ptr<const PathData> curves_;
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

class Palette final : public GdiObject {
 public:
  // Up to 256 entries; more are cut.
  explicit Palette(std::span<const PaletteEntry> entries);
  // A palette that goes while device contexts hold it leaves them holding the
  // default palette, never a deleted one.
  ~Palette() override;
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;
  std::span<const PaletteEntry> Entries() const { return entries_; }
  // Replaces the entries (up to 256) in place, so that every device context
  // holding the palette sees the new colours and none is left holding a
  // deleted one.
  void SetEntries(std::span<const PaletteEntry> entries);
  // The default palette of a new device context: the 20 static system colours.
  static const Palette& SystemDefault();

 private:
  friend class DeviceContext;
  std::vector<PaletteEntry> entries_;
  mutable std::vector<DeviceContext*> heldBy_;  // device contexts it is selected into
};

// A colour in the palette-index form of the platform (PALETTEINDEX): 0x01 in
// the high byte, the entry's number in the low 16 bits.
constexpr bool IsPaletteIndex(ColorRef color) { return (color >> 24) == 0x01; }
// `color` as it is painted with `palette` selected: a palette index is that
// entry of it (its first, for a number beyond its entries, as the platform
// takes it), any other form its low 24 bits (red, green, blue).
ColorRef ResolveColor(ColorRef color, const Palette& palette);
// The form a device context keeps a colour in: a palette index as such (to be
// resolved when it is drawn), any other its low 24 bits.
constexpr ColorRef KeptColor(ColorRef color) {
  return IsPaletteIndex(color) ? color & 0x0100FFFF : color & 0x00FFFFFF;
}

// A device-dependent bitmap made by CreateCompatibleBitmap: pixels that belong to
// the device it was made for (an image for the cairo devices; only a size for the
// trace device).
class Bitmap final : public GdiObject {
 public:
  ~Bitmap() override;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Device-specific pixels.
  struct Storage {
    virtual ~Storage() = default;
  };
  Storage* GetStorage() const { return storage_.get(); }
  Bitmap(int32_t width, int32_t height, std::unique_ptr<Storage> storage);
  // A bitmap of the pixels `storage` holds; null when there is no storage or
  // memory runs out (the storage is then released).
  static std::unique_ptr<Bitmap> Make(int32_t width, int32_t height,
                                      std::unique_ptr<Storage> storage);

 private:
  int32_t width_;
  int32_t height_;
  std::unique_ptr<Storage> storage_;
};

// BITMAPINFOHEADER, 40 bytes, as laid out in a device-independent bitmap.
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // > 0: rows stored bottom row first
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // BI_RGB
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// A colour-table entry: blue, green, red, 0.
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};

// A device-independent bitmap handed to StretchDIBits / SetDIBitsToDevice:
// 1, 4, 8 or 24 bits per pixel, BI_RGB, rows of a stride rounded up to 4 bytes.
// The layer checks that `bits` holds every row before it reads a byte.
struct DibView {
  BitmapInfoHeader header;
  std::span<const RgbQuad> colors;
  std::span<const uint8_t> bits;
};

}  // namespace qsx::gdi
