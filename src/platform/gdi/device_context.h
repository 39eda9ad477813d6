// DeviceContext: the drawing calls and queries the interpreters make, with the
// semantics of the platform's graphics interface (see the notes on each call).
// A DeviceContext keeps the selected objects and settings and hands every call,
// in device coordinates and with the objects in force, to a Device: the cairo
// device (image, PDF, SVG), the trace device, or the recording device.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"
#include "platform/gdi/work_budget.h"

namespace qsx::gdi {

// The resolution of the view (a screen): shows are made for it, and text and
// one-unit pens keep its proportions on devices of other resolutions.
constexpr int32_t kViewDpi = 96;

// What a device answers to GetDeviceCaps, and how it draws.
struct DeviceCaps {
  int32_t horzRes = 0;  // pixels
  int32_t vertRes = 0;
  int32_t logPixelsX = 96;
  int32_t logPixelsY = 96;
  int32_t rasterCaps = kRcStretchBlt;
  // kSbGradRect: gradients are painted by the device as one shading (vector
  // devices), not row by row.
  int32_t shadeBlendCaps = 0;
};

// The objects and settings in force for one call.
struct DrawState {
  const Pen* pen = nullptr;
  const Brush* brush = nullptr;
  const Font* font = nullptr;
  const Region* clip = nullptr;  // in device coordinates; null: none
  // The palette selected, which palette-index colours are painted from (see
  // ColorOf); null: the default palette.
  const Palette* palette = nullptr;
  Point viewportOrigin;  // already applied to the coordinates of the call
  // The text and background colours as set (KeptColor: palette indices stay
  // indices), like the colours of pens and brushes.
  ColorRef textColor = 0;
  ColorRef bkColor = 0xFFFFFF;
  int32_t bkMode = kOpaque;
  uint32_t textAlign = kTaLeft | kTaTop;
  int32_t stretchMode = kBlackOnWhite;
  int32_t polyFillMode = kAlternate;
  bool antialias = true;
  // What is drawn is the shadow copy of what follows it. A device that keeps
  // text as text (a PDF page) draws the text of a shadow as shapes, so that
  // the page's text is found and copied once.
  bool shadowCopy = false;
};

// A colour of the call (of its pen, brush, text or background) as devices that
// paint it themselves paint it: a palette index is the entry of the palette in
// force, as the platform resolves it. (A device on the platform itself hands
// the index to it instead.)
inline ColorRef ColorOf(const DrawState& s, ColorRef color) {
  return ResolveColor(color, s.palette != nullptr ? *s.palette : Palette::SystemDefault());
}

// The receiving end of a DeviceContext. Coordinates are device coordinates;
// rectangles arrive normalised. Implementations: the trace and recording
// devices (devices.h) and each backend's drawing devices (platform/native: cairo).
class Device {
 public:
  virtual ~Device() = default;
  virtual DeviceCaps Caps() const = 0;

  virtual void Polyline(const DrawState& s, std::span<const Point> points) = 0;
  virtual void Polygon(const DrawState& s, std::span<const Point> points) = 0;
  virtual void PolyBezier(const DrawState& s, std::span<const Point> points) = 0;
  virtual void Rectangle(const DrawState& s, Rect r) = 0;
  virtual void RoundRect(const DrawState& s, Rect r, int32_t cornerWidth, int32_t cornerHeight) = 0;
  virtual void Ellipse(const DrawState& s, Rect r) = 0;
  virtual void Arc(const DrawState& s, Rect r, Point start, Point end) = 0;
  virtual void Pie(const DrawState& s, Rect r, Point start, Point end) = 0;
  virtual void FillRect(const DrawState& s, Rect r, const Brush& brush) = 0;
  // Rows of one pixel from `top` down, row i between `left` and `right`
  // (excluded) in colors[i]: what a FillRect of each row with a brush of its
  // colour paints, in order (the rows of a gradient). `top` plus the number
  // of rows stays within int32_t. Devices that paint rows faster together
  // override it.
  virtual void FillRows(const DrawState& s, int32_t left, int32_t right, int32_t top,
                        std::span<const ColorRef> colors);
  // Paints `box` (right and bottom excluded) with the vertical gradient that
  // rows of one unit paint: its first row `top`, each row after it 1 / H of the
  // way to `bottom` (H the box's height, so `bottom` itself is never reached),
  // as one shading. Asked only of devices that report kSbGradRect.
  virtual void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) = 0;
  virtual void FillPath(const DrawState& s, const PathData& path) = 0;
  virtual void StrokeAndFillPath(const DrawState& s, const PathData& path) = 0;
  virtual void StrokePath(const DrawState& s, const PathData& path) = 0;
  // Draws the source rectangle of a bottom-up DIB into `dest` (device units,
  // left/top may exceed right/bottom: a negative extent mirrors). The source
  // rectangle is in DIB coordinates, origin at the bottom-left corner, y up:
  // x from srcX to srcX + srcWidth, y from srcY to srcY + srcHeight; the top of
  // `dest` shows y = srcY + srcHeight, its bottom y = srcY. So a negative
  // srcHeight mirrors top to bottom. `call` names the entry point for the trace.
  // The DIB has been checked: its bits hold every row.
  virtual void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t srcX,
                       int32_t srcY, int32_t srcWidth, int32_t srcHeight, const char* call) = 0;
  virtual void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) = 0;
  virtual void TextOut(const DrawState& s, Point at, std::string_view text) = 0;
  virtual void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) = 0;
  virtual Size TextExtent(const Font* font, std::string_view text) = 0;
  // A note in the trace that is not a drawing call (palette selection, clip
  // changes); devices that draw ignore it.
  virtual void Note(const DrawState& s, std::string_view what, std::span<const int64_t> args) {
    (void)s;
    (void)what;
    (void)args;
  }

  // A device for a memory device context compatible with this one, drawing into
  // the bitmap selected into it.
  virtual std::unique_ptr<Device> CreateMemoryDevice() = 0;
  // Pixels for CreateCompatibleBitmap; null when the size is refused (over the
  // pixel budget or beyond what the device takes).
  virtual std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) = 0;
  // For a memory device: the bitmap drawn into from now on (null: none).
  virtual void SelectBitmap(Bitmap* bitmap) { (void)bitmap; }
};

// What a device context is made for; fixed for its life.
struct DeviceContextOptions {
  // A printer's, or a page of a document made for printing: the text layer
  // sizes text for paper on it (IsPrinting).
  bool printing = false;
};

// Largest number of pixels of one bitmap the layer allocates (64 Mpixel).
constexpr int64_t kPixelBudget = int64_t{64} * 1024 * 1024;
// Largest side in pixels of a surface (cairo's limit).
constexpr int32_t kMaxSurfaceSide = 32767;
// Whether a bitmap or surface of width x height may be made: positive sides
// of at most kMaxSurfaceSide, at most kPixelBudget pixels.
inline bool SurfaceSizeAllowed(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         static_cast<int64_t>(width) * height <= kPixelBudget;
}

class DeviceContext {
 public:
  explicit DeviceContext(std::unique_ptr<Device> device, const DeviceContextOptions& options = {});
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  Device& GetDevice() { return *device_; }

  // --- objects ------------------------------------------------------------
  // Each Select returns the object it replaced (never null: the stock object
  // when nothing else was selected). The caller keeps ownership of what it
  // selects and must select the previous object back before deleting it
  // (SelectionGuard does this).
  const Pen* SelectPen(const Pen* pen);
  const Brush* SelectBrush(const Brush* brush);
  const Font* SelectFont(const Font* font);
  Bitmap* SelectBitmap(Bitmap* bitmap);  // memory device contexts only
  // SelectPalette: background = true selects it as a background palette.
  const Palette* SelectPalette(const Palette* palette, bool background);
  // RealizePalette: number of entries mapped.
  uint32_t RealizePalette();
  const Pen* CurrentPen() const { return pen_; }
  const Brush* CurrentBrush() const { return brush_; }
  const Font* CurrentFont() const { return font_; }
  const Palette* CurrentPalette() const { return palette_; }
  Bitmap* CurrentBitmap() const { return bitmap_; }
  // GetPaletteEntries of the selected palette.
  std::span<const PaletteEntry> PaletteEntries() const;

  // --- settings -----------------------------------------------------------
  ColorRef SetTextColor(ColorRef c);
  ColorRef GetTextColor() const { return state_.textColor; }
  ColorRef SetBkColor(ColorRef c);
  int32_t SetBkMode(int32_t mode);
  int32_t GetBkMode() const { return state_.bkMode; }
  uint32_t SetTextAlign(uint32_t align);
  uint32_t GetTextAlign() const { return state_.textAlign; }
  int32_t SetStretchBltMode(int32_t mode);
  int32_t SetPolyFillMode(int32_t mode);
  int32_t SetMapMode(int32_t mode);  // MM_TEXT only
  int32_t GetMapMode() const { return mapMode_; }
  // Logical (0,0) lands on device point `origin`.
  Point SetViewportOrg(Point origin);
  Point GetViewportOrg() const { return viewportOrigin_; }
  // Antialiasing of shapes and text; FillRect and one-unit rows never are.
  void SetAntialias(bool on) { state_.antialias = on; }
  // Marks the calls from now on as a shadow copy (DrawState::shadowCopy).
  void SetShadowCopy(bool on) { state_.shadowCopy = on; }
  bool IsShadowCopy() const { return state_.shadowCopy; }

  // --- clipping and visibility ---------------------------------------------
  // SelectClipRgn: a copy of the region (in logical units) becomes the clip;
  // null removes it.
  void SelectClipRegion(const Region* region);
  bool HasClipRegion() const { return clip_ != nullptr; }
  // The part of the device being painted, in device units (a window's update
  // region during a paint); empty Rect{} means the whole device.
  void SetPaintArea(Rect deviceArea);
  // RectVisible: does any part of the logical rectangle lie inside the clip and
  // the area being painted?
  bool RectVisible(Rect logical) const;
  // GetClipBox in logical units.
  Rect ClipBox() const;

  // --- shapes -------------------------------------------------------------
  bool Polyline(std::span<const Point> points);
  bool Polygon(std::span<const Point> points);     // filled in the poly-fill mode
  bool PolyBezier(std::span<const Point> points);  // 3n+1 points, else nothing
  bool Rectangle(int32_t l, int32_t t, int32_t r, int32_t b);
  bool RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h);
  bool Ellipse(int32_t l, int32_t t, int32_t r, int32_t b);
  bool Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe,
           int32_t ye);
  bool Pie(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe,
           int32_t ye);
  bool FillRect(Rect r, const Brush& brush);
  // FillRect of the rows (left, top + i, right, top + i + 1) with a brush of
  // colors[i] each, in order, handed to the device together. Answers the rows
  // painted: fewer than given where the work budget refused the next row (the
  // rows after it are not painted). Rows beyond the coordinates' range are
  // not painted either.
  size_t FillRows(int32_t left, int32_t right, int32_t top, std::span<const ColorRef> colors);
  // GradientFill of one rectangle, top to bottom (GRADIENT_FILL_RECT_V), on a
  // device whose SHADEBLENDCAPS include kSbGradRect: the gradient of rows of one
  // unit from `top` toward `bottom` over `r`, as the device's one shading.
  bool GradientFillRect(Rect r, ColorRef top, ColorRef bottom);

  // --- paths --------------------------------------------------------------
  bool BeginPath();
  bool EndPath();
  bool AbortPath();
  bool FlattenPath();
  bool FillPath();
  bool StrokeAndFillPath();
  bool StrokePath();
  // PathToRegion: the closed path as a region (in logical units); consumes the
  // path. Null when there is no closed path.
  std::unique_ptr<Region> PathToRegion();
  bool InPath() const { return pathState_ == PathState::kOpen; }

  // --- bitmaps ------------------------------------------------------------
  std::unique_ptr<DeviceContext> CreateCompatibleDC();
  std::unique_ptr<Bitmap> CreateCompatibleBitmap(int32_t width, int32_t height);
  bool StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext& src, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh, uint32_t rop);
  // Rows are bottom-up for a positive header height. Both answer the number of
  // scan lines drawn, 0 on failure (a DIB whose bits do not hold its rows).
  int32_t StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, const DibView& dib, uint32_t usage, uint32_t rop);
  int32_t SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                            uint32_t startScan, uint32_t scanLines, const DibView& dib,
                            uint32_t usage);

  // --- text ---------------------------------------------------------------
  // Text is single-byte Windows-1252.
  bool TextOut(int32_t x, int32_t y, std::string_view text);
  // DrawText with DT_SINGLELINE | DT_BOTTOM (and DT_CENTER, DT_RIGHT, DT_VCENTER,
  // DT_NOCLIP); answers the text height.
  int32_t DrawText(std::string_view text, Rect r, uint32_t format);
  Size GetTextExtent(std::string_view text);

  // --- work ---------------------------------------------------------------
  // The budget every drawing call is charged to before it reaches the device
  // (null: none; not owned). A call that the budget refuses is not made: it
  // answers as a call that failed (false, 0, an empty size), and settings and
  // selections still change. Memory device contexts made from this one
  // charge the same budget.
  void SetWorkBudget(WorkBudget* budget) { budget_ = budget; }
  WorkBudget* GetWorkBudget() const { return budget_; }

  // --- queries ------------------------------------------------------------
  int32_t GetDeviceCaps(int32_t index) const;
  bool IsPrinting() const { return printing_; }
  // The window the device context draws into (WindowFromDC); 0 for images,
  // documents and printers.
  uintptr_t Window() const { return window_; }
  void SetWindow(uintptr_t window) { window_ = window; }

 private:
  enum class PathState { kNone, kOpen, kClosed };
  friend class Palette;
  void HoldPalette(const Palette* palette);
  DrawState CurrentState() const;
  // Charges the budget (if any) with `cost`; false when it refuses.
  bool Charge(const WorkCount& cost) { return budget_ == nullptr || budget_->Take(cost); }
  // The device pixels a call can change: the device, the area being painted
  // and the clip.
  Rect VisibleDeviceBox() const;
  double LineScale() const { return budget_ != nullptr ? budget_->LineScale() : 1.0; }
  // The cost of outlining `points` (closed: back to the first) with the pen in
  // force; nothing for a null pen.
  WorkCount StrokeWork(std::span<const Point> points, bool closed) const;
  // The cost of filling and outlining a shape inscribed in `box`.
  WorkCount BoxWork(const Rect& box, bool fill, bool outline) const;
  // The cost of a path operation, filled and/or stroked.
  WorkCount PathWork(bool fill, bool stroke) const;
  Point ToDevice(Point p) const;
  Rect ToDevice(Rect r) const;

  std::unique_ptr<Device> device_;
  DrawState state_;
  const Pen* pen_;
  const Brush* brush_;
  const Font* font_;
  const Palette* palette_;
  Bitmap* bitmap_ = nullptr;
  std::unique_ptr<Region> clip_;                // logical units
  mutable std::unique_ptr<Region> clipDevice_;  // the clip moved to device units
  Rect paintArea_;
  Point viewportOrigin_;
  int32_t mapMode_ = kMmText;
  const bool printing_;  // fixed when the device context is made
  uintptr_t window_ = 0;
  PathState pathState_ = PathState::kNone;
  PathData path_;
  WorkBudget* budget_ = nullptr;
};

inline const Pen* SelectObject(DeviceContext& dc, const Pen* p) { return dc.SelectPen(p); }
inline const Brush* SelectObject(DeviceContext& dc, const Brush* b) { return dc.SelectBrush(b); }
inline const Font* SelectObject(DeviceContext& dc, const Font* f) { return dc.SelectFont(f); }

// Selects an owned object (pen, brush or font) for one step and, at the end of
// the scope, selects the previous object back and deletes it. A null object
// selects nothing (the step draws with what is selected already).
template <typename T>
class SelectionGuard {
 public:
  SelectionGuard(DeviceContext& dc, std::unique_ptr<T> object)
      : dc_(dc), object_(std::move(object)) {
    if (object_) previous_ = SelectObject(dc_, static_cast<const T*>(object_.get()));
  }
  ~SelectionGuard() {
    if (object_) SelectObject(dc_, previous_);
  }
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;
  T* Get() const { return object_.get(); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  DeviceContext& dc_;
  std::unique_ptr<T> object_;
  const T* previous_ = nullptr;
};

// Sets a clip region for one step and removes it (selects no clip) at the end.
class ClipGuard {
 public:
  ClipGuard(DeviceContext& dc, const Region& region) : dc_(dc) { dc_.SelectClipRegion(&region); }
  ~ClipGuard() { dc_.SelectClipRegion(nullptr); }
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

 private:
  DeviceContext& dc_;
};

}  // namespace qsx::gdi
