/*
 * Turns drawing calls given in logical coordinates into calls on a device that the context owns. A
 * drawing call maps its points by the viewport origin, charges an estimate of its work when a
 * budget is set, and then hands the device a snapshot of the current state from CurrentState; a
 * refused charge leaves the drawing out. While a path is open, the shapes that can be recorded
 * append elements in device coordinates instead of drawing. A path goes through BeginPath, the
 * shapes, EndPath and then a fill, stroke or region call, which uses it up. Selected objects are
 * borrowed by pointer, whereas a clip region is copied.
 */
#include "platform/gdi/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/shape_geometry.h"

namespace qsx::gdi {

namespace {

// Coordinates come from files: sums saturate instead of overflowing.
int32_t Sat(int64_t v) {
  // With 32-bit limits, 2147483647 + 10 stays 2147483647 instead of wrapping to a negative
  // coordinate.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// INT32_MIN has no positive counterpart in 32 bits, so std::abs on it would be undefined; the
// nearest value stands in for it.
int32_t Abs(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

// The stock objects a new device context holds.
const Pen& StockPen() {
  // Function-local statics keep one address for the life of the program, so device contexts can
  // hold plain pointers to them and hand them back as the previous object.
  static const Pen pen(kPsSolid, 1, 0x000000);
  return pen;
}
const Brush& StockBrush() {
  static const Brush brush(0xFFFFFF);
  return brush;
}

// The em of a font in device units, as far as its height says (the default
// font's is small).
double TextEm(const Font* font) {
  // The result feeds the cost estimate of text calls, not the drawing. A height may be negative,
  // and it becomes a double before its sign is dropped, so that INT32_MIN does not overflow.
  constexpr double kDefaultEm = 16;
  if (font == nullptr || font->Params().height == 0) return kDefaultEm;
  return std::abs(static_cast<double>(font->Params().height));
}

// Splits a cubic Bézier into line segments, appending the end points.
void FlattenCubic(std::vector<Point>& out, Point p0, Point p1, Point p2, Point p3) {
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y);
  // The control polygon is at least as long as the curve, so a segment covers four units or less
  // on average until the cap is reached: a length of 100 gives 25 segments, 2000 gives 256, and a
  // curve of no length still gives 1, its end point.
  const int n = std::clamp(static_cast<int>(std::ceil(len / 4.0)), 1, 256);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1.0 - t;
    const double x =
        u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
    const double y =
        u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
    out.push_back(
        Point{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
  }
}

// The figures of a path as closed polygons.
std::vector<Region::Polygon> PathPolygons(const PathData& path) {
  std::vector<Region::Polygon> polygons;
  Region::Polygon current;
  Point last;
  auto finish = [&]() {
    // A figure of fewer than three points encloses nothing and is dropped. Whoever reads the
    // result can therefore take points[0] of a polygon without a check, but a recorded two-point
    // line leaves no polygon at all.
    if (current.points.size() >= 3) polygons.push_back(std::move(current));
    current = Region::Polygon{};
  };
  for (const auto& e : path.elements) {
    switch (e.op) {
      case PathData::Op::kMoveTo:
        finish();
        current.points.push_back(e.p[0]);
        last = e.p[0];
        break;
      case PathData::Op::kLineTo:
        current.points.push_back(e.p[0]);
        last = e.p[0];
        break;
      case PathData::Op::kCurveTo:
        // The start point is already in the list from the element before, so the curve is given it
        // separately and appends just the points after it.
        FlattenCubic(current.points, last, e.p[0], e.p[1], e.p[2]);
        last = e.p[2];
        break;
      case PathData::Op::kClose:
        finish();
        break;
    }
  }
  // A figure that was never closed explicitly ends here or at the next move, and from then on
  // counts as closed.
  finish();
  return polygons;
}

}  // namespace

// Takes over the device. The font may stay null, which TextEm reads as the default font. The
// system palette is stored directly, without HoldPalette, because it keeps no list of holders.
DeviceContext::DeviceContext(std::unique_ptr<Device> device, const DeviceContextOptions& options)
    : device_(std::move(device)),
      pen_(&StockPen()),
      brush_(&StockBrush()),
      font_(nullptr),
      palette_(&Palette::SystemDefault()),
      printing_(options.printing) {}

DeviceContext::~DeviceContext() {
  // A memory device must not keep drawing into a bitmap its owner deletes.
  if (bitmap_ != nullptr) device_->SelectBitmap(nullptr);
  // Takes this context off its palette's list of holders; otherwise a palette deleted later would
  // reach for a context that is gone.
  HoldPalette(nullptr);
}

// Keeps the palette's list of holders in step, so that a palette deleted while
// selected can hand this device context back the default one.
void DeviceContext::HoldPalette(const Palette* palette) {
  const Palette* system = &Palette::SystemDefault();
  // The old entry goes before the new one is added, so selecting the same palette twice still
  // leaves this context in its list once.
  if (palette_ != nullptr && palette_ != system) std::erase(palette_->heldBy_, this);
  palette_ = palette != nullptr ? palette : system;
  if (palette_ != system) palette_->heldBy_.push_back(this);
}

// Paints the colours from `top` downwards as rectangles one row high. Coordinates are device
// units, and `top` plus the number of colours must not pass INT32_MAX; DeviceContext::FillRows
// sees to that by handing over rows that are not empty after mapping.
void Device::FillRows(const DrawState& s, int32_t left, int32_t right, int32_t top,
                      std::span<const ColorRef> colors) {
  int32_t y = top;
  for (const ColorRef color : colors) {
    FillRect(s, Rect{left, y, right, y + 1}, Brush(color));
    ++y;
  }
}

// The mapping is a shift without scaling: with the origin at x = 10, logical 5 becomes device 15.
Point DeviceContext::ToDevice(Point p) const {
  return Point{Sat(int64_t{p.x} + viewportOrigin_.x), Sat(int64_t{p.y} + viewportOrigin_.y)};
}

// The corners are mapped one by one and keep their order, so callers that need left <= right
// normalise first. Near the limits a rectangle can lose its size: left and right edges that both
// saturate at INT32_MAX give a width of 0, which counts as empty.
Rect DeviceContext::ToDevice(Rect r) const {
  const Point a = ToDevice(Point{r.left, r.top});
  const Point b = ToDevice(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

// The snapshot holds pointers, not copies, of the selected objects and of the clip. It is meant
// for the one device call it is made for, as selecting a new clip or moving the origin frees the
// region it points to.
DrawState DeviceContext::CurrentState() const {
  DrawState s = state_;
  s.pen = pen_;
  s.brush = brush_;
  s.font = font_;
  s.palette = palette_;
  s.viewportOrigin = viewportOrigin_;
  if (clip_) {
    // The clip is kept in logical units and its shifted form is built on first use, then reused.
    // Whatever changes the clip or the origin must reset clipDevice_, or the device would go on
    // clipping at the old place.
    if (!clipDevice_) clipDevice_ = clip_->Offset(viewportOrigin_.x, viewportOrigin_.y);
    s.clip = clipDevice_.get();
  } else {
    s.clip = nullptr;
  }
  return s;
}

// --- work -------------------------------------------------------------------

namespace {

// What recording a call into the open path costs: it is paid when the path
// is filled or stroked.
WorkCount PathRecordWork(size_t points) {
  WorkCount c;
  c.calls = 1;
  c.points = static_cast<int64_t>(points);
  return c;
}

}  // namespace

Rect DeviceContext::VisibleDeviceBox() const {
  const DeviceCaps caps = device_->Caps();
  Rect box{0, 0, caps.horzRes, caps.vertRes};
  // An empty paint area means that there is no such limit, not that nothing is visible. The clip
  // counts with its bounding box, so for a clip that is not a rectangle the cost estimates lean
  // high.
  if (!paintArea_.IsEmpty()) box = box.Intersect(paintArea_);
  if (clip_) box = box.Intersect(ToDevice(clip_->Box()));
  return box;
}

WorkCount DeviceContext::StrokeWork(std::span<const Point> points, bool closed) const {
  // PenOf reads a DrawState, so a bare one with just the pen is enough here; going through
  // CurrentState would also build the device clip. A pen that draws nothing costs nothing.
  DrawState s;
  s.pen = pen_;
  const PenSpec pen = PenOf(s);
  if (!pen.visible) return WorkCount{};
  WorkCount c = StrokeCost(points, closed, pen.width, pen.dashes, VisibleDeviceBox(), LineScale());
  c.calls = 0;  // part of the call it belongs to
  return c;
}

// Costs a shape by its bounding box, as one call in total: the fill and the outline add their work
// with their own call counts cleared, so a filled and outlined box is not counted as three calls.
WorkCount DeviceContext::BoxWork(const Rect& box, bool fill, bool outline) const {
  const Rect visible = VisibleDeviceBox();
  WorkCount c;
  c.calls = 1;
  if (fill) {
    WorkCount f = BoxFillCost(box, visible);
    f.calls = 0;
    c += f;
  }
  DrawState s;
  s.pen = pen_;
  const PenSpec pen = PenOf(s);
  if (outline && pen.visible) {
    WorkCount o = BoxStrokeCost(box, pen.width, pen.dashes, visible);
    o.calls = 0;
    c += o;
  }
  return c;
}

WorkCount DeviceContext::PathWork(bool fill, bool stroke) const {
  const std::vector<Region::Polygon> polygons = PathPolygons(path_);
  // The spans look into `polygons`, which must therefore stay alive and unchanged until the costs
  // are added up.
  std::vector<std::span<const Point>> outlines;
  outlines.reserve(polygons.size());
  for (const auto& polygon : polygons) outlines.push_back(polygon.points);
  WorkCount c;
  if (fill) {
    c = FillCost(outlines, VisibleDeviceBox(), LineScale());
  } else {
    // StrokeWork counts no call, so a path that is stroked without being filled gets its one call
    // here.
    c.calls = 1;
  }
  if (stroke) {
    // The outlines are costed as closed, since PathPolygons has turned the figures into polygons.
    for (const auto& outline : outlines) c += StrokeWork(outline, true);
  }
  return c;
}

// --- objects ----------------------------------------------------------------

const Pen* DeviceContext::SelectPen(const Pen* pen) {
  // The previous pen is returned so that the caller can select it again; it may be the stock pen.
  // The context does not own the pen, which has to live for as long as it is selected.
  const Pen* previous = pen_;
  pen_ = pen != nullptr ? pen : &StockPen();
  return previous;
}

const Brush* DeviceContext::SelectBrush(const Brush* brush) {
  const Brush* previous = brush_;
  brush_ = brush != nullptr ? brush : &StockBrush();
  return previous;
}

const Font* DeviceContext::SelectFont(const Font* font) {
  const Font* previous = font_;
  // Unlike a pen or a brush, null is stored as it is, and so the previous font returned may be
  // null too.
  font_ = font;
  return previous;
}

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) {
  Bitmap* previous = bitmap_;
  bitmap_ = bitmap;
  // The device draws into the bitmap, while bitmap_ is what StretchBlt reads when this context is
  // the source, so the two must change together.
  device_->SelectBitmap(bitmap);
  return previous;
}

const Palette* DeviceContext::SelectPalette(const Palette* palette, bool background) {
  const Palette* previous = palette_;
  // Runs before the note is made, so that the entry count reported is that of the new palette. A
  // refused charge drops just the note; the selection stands.
  HoldPalette(palette);
  const int64_t args[] = {static_cast<int64_t>(palette_->Entries().size()), background ? 1 : 0};
  if (Charge(WorkCount{.calls = 1})) device_->Note(CurrentState(), "SelectPalette", args);
  return previous;
}

uint32_t DeviceContext::RealizePalette() {
  const int64_t args[] = {static_cast<int64_t>(palette_->Entries().size())};
  if (Charge(WorkCount{.calls = 1})) device_->Note(CurrentState(), "RealizePalette", args);
  return static_cast<uint32_t>(palette_->Entries().size());
}

std::span<const PaletteEntry> DeviceContext::PaletteEntries() const { return palette_->Entries(); }

// --- settings ---------------------------------------------------------------

ColorRef DeviceContext::SetTextColor(ColorRef c) {
  return std::exchange(state_.textColor, KeptColor(c));
}

ColorRef DeviceContext::SetBkColor(ColorRef c) {
  return std::exchange(state_.bkColor, KeptColor(c));
}

int32_t DeviceContext::SetBkMode(int32_t mode) {
  // An unknown mode answers 0 and leaves the setting as it was. The stretch, fill and map mode
  // setters work the same way.
  if (mode != kTransparent && mode != kOpaque) return 0;
  return std::exchange(state_.bkMode, mode);
}

uint32_t DeviceContext::SetTextAlign(uint32_t align) {
  return std::exchange(state_.textAlign, align);
}

int32_t DeviceContext::SetStretchBltMode(int32_t mode) {
  if (mode < kBlackOnWhite || mode > kHalftone) return 0;
  return std::exchange(state_.stretchMode, mode);
}

int32_t DeviceContext::SetPolyFillMode(int32_t mode) {
  if (mode != kAlternate && mode != kWinding) return 0;
  return std::exchange(state_.polyFillMode, mode);
}

int32_t DeviceContext::SetMapMode(int32_t mode) {
  // Only MM_TEXT is supported: logical units are device units.
  if (mode != kMmText) return 0;
  return std::exchange(mapMode_, mode);
}

Point DeviceContext::SetViewportOrg(Point origin) {
  // The clip itself is in logical units and moves along with the origin, so its cached device form
  // no longer fits.
  clipDevice_.reset();
  return std::exchange(viewportOrigin_, origin);
}

// --- clipping and visibility -------------------------------------------------

void DeviceContext::SelectClipRegion(const Region* region) {
  clipDevice_.reset();
  if (region == nullptr) {
    clip_.reset();
    if (Charge(WorkCount{.calls = 1})) device_->Note(CurrentState(), "SelectClipRgn", {});
    return;
  }
  // A device clips to the region's outline: as costly as filling it.
  WorkCount cost;
  if (budget_ != nullptr) {
    std::vector<std::span<const Point>> outlines;
    for (const auto& polygon : region->Outline()) outlines.push_back(polygon.points);
    // Measured before the new clip is stored, so the cost is limited by the clip that was in force
    // until now.
    const Rect device = VisibleDeviceBox();
    // The region's outline is in logical units, so the device box is shifted back by the origin to
    // compare like with like.
    cost = FillCost(outlines, device.Offset(-viewportOrigin_.x, -viewportOrigin_.y), LineScale());
  }
  // An offset of zero makes a copy, so the caller may delete its region right after the call. The
  // clip takes effect even when the charge below is refused; then just the note is left out.
  clip_ = region->Offset(0, 0);
  const Rect b = region->Box();
  const int64_t args[] = {b.left, b.top, b.right, b.bottom};
  if (Charge(cost)) device_->Note(CurrentState(), "SelectClipRgn", args);
}

// The area is in device units and the viewport origin does not move it. Setting an empty one lifts
// the limit.
void DeviceContext::SetPaintArea(Rect deviceArea) { paintArea_ = deviceArea.Normalized(); }

Rect DeviceContext::ClipBox() const {
  const DeviceCaps caps = device_->Caps();
  Rect box{0, 0, caps.horzRes, caps.vertRes};
  if (!paintArea_.IsEmpty()) box = box.Intersect(paintArea_);
  if (clip_) box = box.Intersect(ToDevice(clip_->Box()));
  // Goes back from device to logical units: on an 800 by 600 device with the origin at (100, 50)
  // and no other limit, the box is (-100, -50, 700, 550).
  return box.Offset(-viewportOrigin_.x, -viewportOrigin_.y);
}

// A quick test for leaving out hidden drawing. The rectangle is held against the device, the paint
// area and the clip's bounding box one at a time, so false means that nothing would show, while
// true does not promise that a pixel changes.
bool DeviceContext::RectVisible(Rect logical) const {
  const Rect r = ToDevice(logical.Normalized());
  if (r.IsEmpty()) return false;
  const DeviceCaps caps = device_->Caps();
  if (!r.Intersects(Rect{0, 0, caps.horzRes, caps.vertRes})) return false;
  if (!paintArea_.IsEmpty() && !r.Intersects(paintArea_)) return false;
  if (clip_ && !r.Intersects(ToDevice(clip_->Box()))) return false;
  return true;
}

// --- shapes -------------------------------------------------------------------

bool DeviceContext::Polyline(std::span<const Point> points) {
  if (points.size() < 2) return false;
  // Points are mapped before they are recorded, so a later SetViewportOrg does not move what a
  // path already holds.
  std::vector<Point> device(points.size());
  std::transform(points.begin(), points.end(), device.begin(),
                 [&](Point p) { return ToDevice(p); });
  if (pathState_ == PathState::kOpen) {
    if (!Charge(PathRecordWork(device.size()))) return false;
    // Starts a figure of its own: a second polyline in the same path does not join on to the
    // first.
    path_.elements.push_back({PathData::Op::kMoveTo, {device[0]}});
    for (size_t i = 1; i < device.size(); ++i)
      path_.elements.push_back({PathData::Op::kLineTo, {device[i]}});
    return true;
  }
  if (budget_ != nullptr) {
    WorkCount cost = StrokeWork(device, false);
    // StrokeWork leaves the call count at 0, so the call and its points are filled in here.
    cost.calls = 1;
    cost.points = static_cast<int64_t>(device.size());
    if (!Charge(cost)) return false;
  }
  device_->Polyline(CurrentState(), device);
  return true;
}

bool DeviceContext::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return false;
  std::vector<Point> device(points.size());
  std::transform(points.begin(), points.end(), device.begin(),
                 [&](Point p) { return ToDevice(p); });
  if (pathState_ == PathState::kOpen) {
    if (!Charge(PathRecordWork(device.size()))) return false;
    path_.elements.push_back({PathData::Op::kMoveTo, {device[0]}});
    for (size_t i = 1; i < device.size(); ++i)
      path_.elements.push_back({PathData::Op::kLineTo, {device[i]}});
    // The close ends the figure, and the last point need not repeat the first.
    path_.elements.push_back({PathData::Op::kClose, {}});
    return true;
  }
  if (budget_ != nullptr) {
    WorkCount cost = FillCost(device, VisibleDeviceBox(), LineScale());
    cost += StrokeWork(device, true);
    if (!Charge(cost)) return false;
  }
  device_->Polygon(CurrentState(), device);
  return true;
}

bool DeviceContext::PolyBezier(std::span<const Point> points) {
  // A start point is followed by three points for each curve, so 4, 7 or 10 points are accepted
  // and 5 or 6 are not.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return false;
  std::vector<Point> device(points.size());
  std::transform(points.begin(), points.end(), device.begin(),
                 [&](Point p) { return ToDevice(p); });
  if (pathState_ == PathState::kOpen) {
    if (!Charge(PathRecordWork(device.size()))) return false;
    path_.elements.push_back({PathData::Op::kMoveTo, {device[0]}});
    // Each round takes two control points and an end point: with 7 points i is 1 and then 4, and
    // each curve starts where the one before it ended.
    for (size_t i = 1; i + 2 < device.size(); i += 3)
      path_.elements.push_back({PathData::Op::kCurveTo, {device[i], device[i + 1], device[i + 2]}});
    return true;
  }
  if (budget_ != nullptr) {
    // A curve lies within its control points and is no longer than their
    // polygon.
    WorkCount cost = StrokeWork(device, false);
    cost.calls = 1;
    cost.points = static_cast<int64_t>(device.size());
    if (!Charge(cost)) return false;
  }
  device_->PolyBezier(CurrentState(), device);
  return true;
}

bool DeviceContext::Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
  // Swapped corners are put in order first, so the recorded figure runs from the top left through
  // the top right whichever way they were given.
  const Rect d = ToDevice(Rect{l, t, r, b}.Normalized());
  if (pathState_ == PathState::kOpen) {
    if (!Charge(PathRecordWork(4))) return false;
    path_.elements.push_back({PathData::Op::kMoveTo, {{d.left, d.top}}});
    path_.elements.push_back({PathData::Op::kLineTo, {{d.right, d.top}}});
    path_.elements.push_back({PathData::Op::kLineTo, {{d.right, d.bottom}}});
    path_.elements.push_back({PathData::Op::kLineTo, {{d.left, d.bottom}}});
    path_.elements.push_back({PathData::Op::kClose, {}});
    return true;
  }
  if (budget_ != nullptr && !Charge(BoxWork(d, true, true))) return false;
  device_->Rectangle(CurrentState(), d);
  return true;
}

bool DeviceContext::RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  // Rounded rectangles, arcs, pies and text have no recorded form here, so they fail while a path
  // is open instead of drawing past it.
  if (pathState_ == PathState::kOpen) return false;
  const Rect d = ToDevice(Rect{l, t, r, b}.Normalized());
  if (budget_ != nullptr && !Charge(BoxWork(d, true, true))) return false;
  device_->RoundRect(CurrentState(), d, Abs(w), Abs(h));
  return true;
}

bool DeviceContext::Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
  const Rect d = ToDevice(Rect{l, t, r, b}.Normalized());
  if (pathState_ == PathState::kOpen) {
    // One start point and three points for each of the four curves make 13.
    if (!Charge(PathRecordWork(13))) return false;
    // Four quarter arcs as Béziers (kappa = 0.5523).
    const double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    const double rx = d.Width() / 2.0, ry = d.Height() / 2.0, k = 0.5522847498;
    auto P = [](double x, double y) {
      return Point{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
    };
    // The figure runs from the rightmost point over the top, the left and the bottom back to its
    // start. For the box (0, 0, 100, 100) it starts at (100, 50), and the first curve has the
    // control points (100, 22) and (78, 0) and ends at (50, 0).
    path_.elements.push_back({PathData::Op::kMoveTo, {P(cx + rx, cy)}});
    path_.elements.push_back({PathData::Op::kCurveTo,
                              {P(cx + rx, cy - k * ry), P(cx + k * rx, cy - ry), P(cx, cy - ry)}});
    path_.elements.push_back({PathData::Op::kCurveTo,
                              {P(cx - k * rx, cy - ry), P(cx - rx, cy - k * ry), P(cx - rx, cy)}});
    path_.elements.push_back({PathData::Op::kCurveTo,
                              {P(cx - rx, cy + k * ry), P(cx - k * rx, cy + ry), P(cx, cy + ry)}});
    path_.elements.push_back({PathData::Op::kCurveTo,
                              {P(cx + k * rx, cy + ry), P(cx + rx, cy + k * ry), P(cx + rx, cy)}});
    path_.elements.push_back({PathData::Op::kClose, {}});
    return true;
  }
  if (budget_ != nullptr && !Charge(BoxWork(d, true, true))) return false;
  device_->Ellipse(CurrentState(), d);
  return true;
}

bool DeviceContext::Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys,
                        int32_t xe, int32_t ye) {
  if (pathState_ == PathState::kOpen) return false;
  const Rect d = ToDevice(Rect{l, t, r, b}.Normalized());
  // Charged as an outline around the whole box, however short the arc is; Pie likewise pays for
  // the full box, filled and outlined.
  if (budget_ != nullptr && !Charge(BoxWork(d, false, true))) return false;
  device_->Arc(CurrentState(), d, ToDevice(Point{xs, ys}), ToDevice(Point{xe, ye}));
  return true;
}

bool DeviceContext::Pie(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys,
                        int32_t xe, int32_t ye) {
  if (pathState_ == PathState::kOpen) return false;
  const Rect d = ToDevice(Rect{l, t, r, b}.Normalized());
  if (budget_ != nullptr && !Charge(BoxWork(d, true, true))) return false;
  device_->Pie(CurrentState(), d, ToDevice(Point{xs, ys}), ToDevice(Point{xe, ye}));
  return true;
}

bool DeviceContext::FillRect(Rect r, const Brush& brush) {
  const Rect d = ToDevice(r.Normalized());
  // An empty rectangle is a success that costs nothing, so it cannot make a caller think that the
  // budget has run out.
  if (d.IsEmpty()) return true;
  if (budget_ != nullptr && !Charge(BoxWork(d, true, false))) return false;
  device_->FillRect(CurrentState(), d, brush);
  return true;
}

// Answers how many rows were dealt with, so a result below the number given tells the caller where
// the painting stopped.
size_t DeviceContext::FillRows(int32_t left, int32_t right, int32_t top,
                               std::span<const ColorRef> colors) {
  // Keeps y + 1 within 32 bits: with top at INT32_MAX - 2 there is room for two rows, and further
  // colours are dropped.
  const int64_t room = int64_t{INT32_MAX} - top;
  if (static_cast<uint64_t>(room) < colors.size()) colors = colors.first(static_cast<size_t>(room));
  // Consecutive device rows of one width go to the device together; each row
  // is charged as its own FillRect.
  Rect run;
  size_t runStart = 0, runRows = 0;
  // Hands the rows gathered so far to the device in one call. The run's colours are taken as one
  // stretch from runStart, so a run may hold just neighbouring rows of the same width.
  const auto flush = [&] {
    if (runRows > 0)
      device_->FillRows(CurrentState(), run.left, run.right, run.top,
                        colors.subspan(runStart, runRows));
    runRows = 0;
  };
  for (size_t i = 0; i < colors.size(); ++i) {
    const int32_t y = top + static_cast<int32_t>(i);
    const Rect d = ToDevice(Rect{left, y, right, y + 1}.Normalized());
    if (d.IsEmpty()) continue;
    if (budget_ != nullptr && !Charge(BoxWork(d, true, false))) {
      // Rows that were already paid for are still painted. If row 5 is refused, rows 0 to 4 reach
      // the device and the answer is 5.
      flush();
      return i;
    }
    // The mapping only moves rows: one that is not empty is one device row.
    if (runRows > 0 && d.left == run.left && d.right == run.right &&
        int64_t{d.top} == int64_t{run.top} + static_cast<int64_t>(runRows)) {
      ++runRows;
      continue;
    }
    flush();
    run = d;
    runStart = i;
    runRows = 1;
  }
  flush();
  return colors.size();
}

bool DeviceContext::GradientFillRect(Rect r, ColorRef top, ColorRef bottom) {
  // A device without rectangle gradients answers false before anything is charged, which leaves
  // the caller free to paint the colours another way.
  if (!(device_->Caps().shadeBlendCaps & kSbGradRect)) return false;
  const Rect d = ToDevice(r.Normalized());
  if (d.IsEmpty()) return true;
  if (budget_ != nullptr) {
    // A shading stands for the rows an image paints a call each: it costs
    // them (as on the reference slide), so that a slide stops where it stops
    // on an image.
    WorkCount cost = BoxWork(d, true, false);
    const Rect seen = d.Intersect(VisibleDeviceBox());
    // Rows outside the visible box add no calls: 300 visible rows at a line scale of 0.5 add 150.
    cost.calls += static_cast<int64_t>(std::llround(seen.Height() * LineScale()));
    if (!Charge(cost)) return false;
  }
  // The top byte of a colour is not part of its red, green and blue values and is cleared before
  // the device sees it.
  device_->GradientFill(CurrentState(), d, top & 0x00FFFFFF, bottom & 0x00FFFFFF);
  return true;
}

// --- paths ----------------------------------------------------------------------

bool DeviceContext::BeginPath() {
  // Starting again throws away whatever was recorded before, whether or not that path had been
  // ended.
  path_ = PathData{};
  pathState_ = PathState::kOpen;
  return true;
}

bool DeviceContext::EndPath() {
  if (pathState_ != PathState::kOpen) return false;
  pathState_ = PathState::kClosed;
  return true;
}

bool DeviceContext::AbortPath() {
  path_ = PathData{};
  pathState_ = PathState::kNone;
  return true;
}

bool DeviceContext::FlattenPath() {
  // The path must be ended but not yet used. It stays closed afterwards, so it can still be
  // filled, stroked or made into a region.
  if (pathState_ != PathState::kClosed) return false;
  PathData flat;
  flat.flattened = true;
  for (const auto& polygon : PathPolygons(path_)) {
    // Taking the first point is sound because PathPolygons leaves out figures with fewer than
    // three points; such figures are gone from the flattened path.
    flat.elements.push_back({PathData::Op::kMoveTo, {polygon.points[0]}});
    for (size_t i = 1; i < polygon.points.size(); ++i)
      flat.elements.push_back({PathData::Op::kLineTo, {polygon.points[i]}});
    flat.elements.push_back({PathData::Op::kClose, {}});
  }
  path_ = std::move(flat);
  return true;
}

bool DeviceContext::FillPath() {
  if (pathState_ != PathState::kClosed) return false;
  if (budget_ != nullptr && !Charge(PathWork(true, false))) {
    // A refused path is used up just like a painted one, so the next attempt has to begin with
    // BeginPath. The two stroking calls do the same.
    AbortPath();
    return false;
  }
  device_->FillPath(CurrentState(), path_);
  AbortPath();
  return true;
}

bool DeviceContext::StrokeAndFillPath() {
  if (pathState_ != PathState::kClosed) return false;
  if (budget_ != nullptr && !Charge(PathWork(true, true))) {
    AbortPath();
    return false;
  }
  device_->StrokeAndFillPath(CurrentState(), path_);
  AbortPath();
  return true;
}

bool DeviceContext::StrokePath() {
  if (pathState_ != PathState::kClosed) return false;
  if (budget_ != nullptr && !Charge(PathWork(false, true))) {
    AbortPath();
    return false;
  }
  device_->StrokePath(CurrentState(), path_);
  AbortPath();
  return true;
}

std::unique_ptr<Region> DeviceContext::PathToRegion() {
  if (pathState_ != PathState::kClosed) return nullptr;
  // The polygons have to be taken before the curves, since keeping the curves moves the elements
  // out of path_.
  auto polygons = PathPolygons(path_);
  // Its curves as they are, for the devices that clip with curves.
  std::shared_ptr<const PathData> curves;
  if (std::any_of(path_.elements.begin(), path_.elements.end(),
                  [](const PathData::Element& e) { return e.op == PathData::Op::kCurveTo; }))
    curves = std::make_shared<PathData>(std::move(path_));
  AbortPath();
  // A path that encloses nothing gives no region, and it has been used up all the same.
  if (polygons.empty()) return nullptr;
  // The fill mode in force now, not the one at BeginPath, decides which parts of overlapping
  // figures are inside.
  auto region = Region::FromOutline(std::move(polygons), state_.polyFillMode, std::move(curves));
  // Regions are kept in logical units.
  return region->Offset(-viewportOrigin_.x, -viewportOrigin_.y);
}

// --- bitmaps --------------------------------------------------------------------

std::unique_ptr<DeviceContext> DeviceContext::CreateCompatibleDC() {
  auto device = device_->CreateMemoryDevice();
  if (!device) return nullptr;
  auto dc = std::make_unique<DeviceContext>(std::move(device));
  // Antialiasing is carried over, while the pen, brush, palette and other settings start at their
  // defaults. The budget is shared, so drawing in memory counts towards the same limit as drawing
  // here.
  dc->state_.antialias = state_.antialias;
  dc->budget_ = budget_;
  return dc;
}

std::unique_ptr<Bitmap> DeviceContext::CreateCompatibleBitmap(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return nullptr;
  // The product is formed in 64 bits, because two sides that are each allowed could together
  // overflow 32.
  if (static_cast<int64_t>(width) * height > kPixelBudget) return nullptr;
  // A new bitmap is cleared: each of its pixels is written once.
  if (!Charge(WorkCount{.calls = 1, .pixels = static_cast<double>(width) * height})) return nullptr;
  return device_->CreateBitmap(width, height);
}

bool DeviceContext::StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext& src,
                               int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
  if (rop != kSrcCopy || src.bitmap_ == nullptr) return false;
  const Point d = ToDevice(Point{x, y});
  // The source position goes through the source's own origin, which may differ from that of this
  // context.
  const Point s = src.ToDevice(Point{sx, sy});
  const Rect dest{d.x, d.y, Sat(int64_t{d.x} + w), Sat(int64_t{d.y} + h)};
  // The source is a bitmap and not a DIB to be converted, so no source pixels are charged. A
  // negative width or height is passed on as it is, in a rectangle whose right edge lies left of
  // its left edge.
  if (budget_ != nullptr && !Charge(BlitCost(dest, 0, VisibleDeviceBox()))) return false;
  device_->StretchBlt(CurrentState(), dest, *src.bitmap_,
                      Rect{s.x, s.y, Sat(int64_t{s.x} + sw), Sat(int64_t{s.y} + sh)});
  return true;
}

namespace {

// A DIB the layer draws: a depth it knows, bottom-up rows, and bits that hold
// every row. Answers its height, or 0 when it is refused.
int32_t CheckDib(const DibView& dib) {
  const BitmapInfoHeader& h = dib.header;
  if (h.size < 40 || h.compression != 0 || h.planes != 1) return 0;
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24) return 0;
  // A negative height would mean rows stored from the top down; these are refused along with empty
  // bitmaps.
  if (h.width <= 0 || h.height <= 0) return 0;
  if (static_cast<int64_t>(h.width) * h.height > kPixelBudget) return 0;
  // DIB rows are padded to a multiple of four bytes: 10 pixels of 24 bits need 30 bytes and take
  // up 32.
  const int64_t stride = ((static_cast<int64_t>(h.width) * h.bitCount + 31) / 32) * 4;
  if (static_cast<int64_t>(dib.bits.size()) < stride * h.height) return 0;
  return h.height;
}

// The pixels of a DIB that a copy of a `width` x `height` part of it reads
// (a device converts them first).
double SourcePixels(const DibView& dib, int32_t width, int32_t height) {
  // The size may be negative for a mirrored copy, and no more than the bitmap holds is counted: a
  // part of -200 by 50 from a 100 by 100 bitmap counts as 5000 pixels.
  const double w = std::min<double>(std::abs(static_cast<double>(width)), dib.header.width);
  const double h = std::min<double>(std::abs(static_cast<double>(height)), dib.header.height);
  return w * h;
}

}  // namespace

int32_t DeviceContext::StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                     int32_t sy, int32_t sw, int32_t sh, const DibView& dib,
                                     uint32_t usage, uint32_t rop) {
  if (usage != kDibRgbColors || rop != kSrcCopy) return 0;
  const int32_t height = CheckDib(dib);
  if (height == 0 || w == 0 || h == 0 || sw == 0 || sh == 0) return 0;
  const Point d = ToDevice(Point{x, y});
  const Rect dest{d.x, d.y, Sat(int64_t{d.x} + w), Sat(int64_t{d.y} + h)};
  if (budget_ != nullptr && !Charge(BlitCost(dest, SourcePixels(dib, sw, sh), VisibleDeviceBox())))
    return 0;
  device_->DrawDib(CurrentState(), dest, dib, sx, sy, sw, sh, "StretchDIBits");
  // Success answers the full height of the bitmap, even when a smaller part was copied; 0 stands
  // for failure.
  return height;
}

int32_t DeviceContext::SetDIBitsToDevice(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                         int32_t sy, uint32_t startScan, uint32_t scanLines,
                                         const DibView& dib, uint32_t usage) {
  if (usage != kDibRgbColors) return 0;
  const int32_t height = CheckDib(dib);
  if (height == 0 || w <= 0 || h <= 0) return 0;
  // Only whole bitmaps are handed over, from their first scan line.
  if (startScan != 0 || scanLines == 0) return 0;
  const Point d = ToDevice(Point{x, y});
  const Rect dest{d.x, d.y, Sat(int64_t{d.x} + w), Sat(int64_t{d.y} + h)};
  if (budget_ != nullptr && !Charge(BlitCost(dest, SourcePixels(dib, w, h), VisibleDeviceBox())))
    return 0;
  device_->DrawDib(CurrentState(), dest, dib, sx, sy, w, h, "SetDIBitsToDevice");
  // The line count is capped before the cast, as a large unsigned value would turn negative. For a
  // bitmap of 100 rows and 40 scan lines the answer is 40.
  return std::min<int32_t>(height, static_cast<int32_t>(std::min<uint32_t>(scanLines, INT32_MAX)));
}

// --- text -------------------------------------------------------------------------

bool DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (pathState_ == PathState::kOpen) return false;
  // The charge depends on the bytes of text, the size of the font and the visible area, and comes
  // before the device measures or draws anything.
  if (budget_ != nullptr && !Charge(TextCost(text.size(), TextEm(font_), VisibleDeviceBox())))
    return false;
  device_->TextOut(CurrentState(), ToDevice(Point{x, y}), text);
  return true;
}

int32_t DeviceContext::DrawText(std::string_view text, Rect r, uint32_t format) {
  if (pathState_ == PathState::kOpen) return 0;
  if (budget_ != nullptr && !Charge(TextCost(text.size(), TextEm(font_), VisibleDeviceBox())))
    return 0;
  device_->DrawText(CurrentState(), ToDevice(r.Normalized()), text, format);
  // The height is that of the text as TextExtent measures it; neither the rectangle nor the format
  // enters into it.
  return device_->TextExtent(font_, text).cy;
}

// A refused charge answers a size of zero, the same as text that takes no room, so callers must
// not divide by the result unchecked.
Size DeviceContext::GetTextExtent(std::string_view text) {
  // A query, not a drawing call: measuring costs by the text, as decoding it
  // does where text is only collected.
  if (!Charge(WorkCount{.textBytes = static_cast<int64_t>(text.size())})) return Size{};
  return device_->TextExtent(font_, text);
}

// --- queries ------------------------------------------------------------------------

int32_t DeviceContext::GetDeviceCaps(int32_t index) const {
  const DeviceCaps caps = device_->Caps();
  switch (index) {
    case kHorzRes:
      return caps.horzRes;
    case kVertRes:
      return caps.vertRes;
    case kLogPixelsX:
      return caps.logPixelsX;
    case kLogPixelsY:
      return caps.logPixelsY;
    case kRasterCaps:
      return caps.rasterCaps;
    case kShadeBlendCaps:
      return caps.shadeBlendCaps;
    // An index that is not handled answers 0, which a caller cannot tell from a capability the
    // device lacks.
    default:
      return 0;
  }
}

}  // namespace qsx::gdi
