/*
 * Builds the objects a device context draws with: fonts, clip regions, palettes and bitmaps. The
 * region factories reduce each shape to the same parts: the arguments as passed, a flattened
 * polygon outline and a bounding box, with the curves kept beside them for a path. A region that
 * covers nothing has an empty outline and a zero box, and moving it keeps it so. Palettes turn
 * index colours into RGB and release their holders when destroyed.
 */
#include "platform/gdi/objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <utility>

#include "platform/gdi/device_context.h"

namespace qsx::gdi {

namespace {

// Starts at 1, so no object gets id 0.
std::atomic<uint64_t> nextObjectId{1};

// The first point seeds the box; otherwise the zeros of a default Rect would pull it to the
// origin. Right and bottom are the largest coordinates themselves: points (10,10), (30,10),
// (30,20) give 10,10,30,20.
Rect BoundingBox(const std::vector<Region::Polygon>& polygons) {
  bool any = false;
  Rect box;
  for (const auto& polygon : polygons) {
    for (const Point& p : polygon.points) {
      if (!any) {
        box = Rect{p.x, p.y, p.x, p.y};
        any = true;
      } else {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
      }
    }
  }
  // A degenerate box becomes all zeros, so callers see a single form of empty.
  if (box.IsEmpty()) return Rect{};
  return box;
}

// Number of segments for a quarter of an ellipse of radius r: fine enough that
// the flattened outline stays within half a pixel.
int QuarterSegments(double r) {
  // Radius 100 gives ceil(10 * 2) = 20 segments. Radii below 1 count as 1 and give 2 segments;
  // from radius 1024 on the count stays at 64.
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(std::max(r, 1.0)) * 2.0)), 2, 64);
}

// Appends the quarter arc of the ellipse centred at (cx, cy) with radii rx, ry
// from angle a0 to a1 (radians, y down).
void AppendArc(std::vector<Point>& out, double cx, double cy, double rx, double ry, double a0,
               double a1) {
  // The larger radius sets the step count for both axes. Both end points are emitted, so arcs
  // appended one after another join up, repeating the shared point.
  const int n = QuarterSegments(std::max(rx, ry));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    out.push_back(Point{static_cast<int32_t>(std::lround(cx + rx * std::cos(a))),
                        static_cast<int32_t>(std::lround(cy + ry * std::sin(a)))});
  }
}

}  // namespace

// Relaxed order is enough: ids only have to differ, and no other data is published through the
// counter.
GdiObject::GdiObject() : id_(nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

// --- Font ------------------------------------------------------------------------

Font::Font(LogFont logFont, ViewLayout layout) : params_(std::move(logFont)), layout_(layout) {
  // Longer names are cut to kMaxFaceName bytes, not rejected.
  if (params_.faceName.size() > kMaxFaceName) params_.faceName.resize(kMaxFaceName);
}

Font::~Font() = default;

const Font& DefaultFont() {
  // Built on the first call and shared by later ones; the language makes that first construction
  // thread-safe.
  static const Font font{LogFont{}};
  return font;
}

Region::~Region() = default;

std::unique_ptr<Region> Region::FromRect(Rect r) {
  std::unique_ptr<Region> region(new Region());
  const Rect n = r.Normalized();
  region->kind_ = Kind::kRect;
  // The arguments keep the edges as the caller gave them, while the box and outline use the
  // normalized rectangle.
  region->arguments_ = {r.left, r.top, r.right, r.bottom};
  if (!n.IsEmpty()) {
    region->box_ = n;
    region->outline_.push_back(
        Polygon{{{n.left, n.top}, {n.right, n.top}, {n.right, n.bottom}, {n.left, n.bottom}}});
  }
  return region;
}

std::unique_ptr<Region> Region::FromPolygon(std::span<const Point> points, int32_t fillMode) {
  std::unique_ptr<Region> region(new Region());
  region->kind_ = Kind::kPolygon;
  // Any mode other than kWinding is stored as kAlternate.
  region->fillMode_ = fillMode == kWinding ? kWinding : kAlternate;
  // The point count comes first, then x and y of each point, so a triangle records 7 values. This
  // happens even when there are too few points to enclose an area.
  region->arguments_.push_back(static_cast<int32_t>(points.size()));
  for (const Point& p : points) {
    region->arguments_.push_back(p.x);
    region->arguments_.push_back(p.y);
  }
  if (points.size() >= 3) {
    region->outline_.push_back(Polygon{std::vector<Point>(points.begin(), points.end())});
    region->box_ = BoundingBox(region->outline_);
    // Points without area leave no outline, in step with the zeroed box.
    if (region->box_.IsEmpty()) region->outline_.clear();
  }
  return region;
}

std::unique_ptr<Region> Region::FromRoundRect(Rect r, int32_t cornerWidth, int32_t cornerHeight) {
  std::unique_ptr<Region> region(new Region());
  region->kind_ = Kind::kRoundRect;
  region->arguments_ = {r.left, r.top, r.right, r.bottom, cornerWidth, cornerHeight};
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return region;
  // Corner sizes are full ellipse diameters, hence the halving. The cap at half the side keeps
  // opposite corners from overlapping: width 30 with cornerWidth 80 gives min(40, 15) = 15.
  // Converting to double before abs keeps INT32_MIN from overflowing.
  const double rx = std::min(std::abs(static_cast<double>(cornerWidth)) / 2.0, n.Width() / 2.0);
  const double ry = std::min(std::abs(static_cast<double>(cornerHeight)) / 2.0, n.Height() / 2.0);
  std::vector<Point> pts;
  constexpr double kPi = std::numbers::pi;
  // Corners run clockwise on screen from the top right, since y points down and -pi/2 is the top.
  // The straight sides are the joins between the end of one arc and the start of the next, so the
  // order matters.
  AppendArc(pts, n.right - rx, n.top + ry, rx, ry, -kPi / 2, 0);
  AppendArc(pts, n.right - rx, n.bottom - ry, rx, ry, 0, kPi / 2);
  AppendArc(pts, n.left + rx, n.bottom - ry, rx, ry, kPi / 2, kPi);
  AppendArc(pts, n.left + rx, n.top + ry, rx, ry, kPi, 3 * kPi / 2);
  region->outline_.push_back(Polygon{std::move(pts)});
  region->box_ = n;
  return region;
}

std::unique_ptr<Region> Region::FromEllipse(Rect r) {
  std::unique_ptr<Region> region(new Region());
  region->kind_ = Kind::kEllipse;
  region->arguments_ = {r.left, r.top, r.right, r.bottom};
  const Rect n = r.Normalized();
  if (n.IsEmpty()) return region;
  const double cx = (n.left + n.right) / 2.0;
  const double cy = (n.top + n.bottom) / 2.0;
  const double rx = n.Width() / 2.0;
  const double ry = n.Height() / 2.0;
  std::vector<Point> pts;
  constexpr double kPi = std::numbers::pi;
  for (int q = 0; q < 4; ++q) AppendArc(pts, cx, cy, rx, ry, q * kPi / 2, (q + 1) * kPi / 2);
  region->outline_.push_back(Polygon{std::move(pts)});
  region->box_ = n;
  return region;
}

std::unique_ptr<Region> Region::FromOutline(std::vector<Polygon> polygons, int32_t fillMode,
                                            std::shared_ptr<const PathData> curves) {
  std::unique_ptr<Region> region(new Region());
  region->kind_ = Kind::kPath;
  region->fillMode_ = fillMode == kWinding ? kWinding : kAlternate;
  // Dropped before the box is computed, so that stray points and lines do not widen it.
  std::erase_if(polygons, [](const Polygon& p) { return p.points.size() < 3; });
  region->outline_ = std::move(polygons);
  region->box_ = BoundingBox(region->outline_);
  if (region->box_.IsEmpty()) {
    // Curves are kept only with an outline; for an empty region they are discarded.
    region->outline_.clear();
  } else {
    region->curves_ = std::move(curves);
  }
  return region;
}

// Sums are made in 64 bits and clamped, so a shift past the int32_t range stops at its limit
// instead of wrapping.
std::unique_ptr<Region> Region::Offset(int32_t dx, int32_t dy) const {
  auto sat = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  std::unique_ptr<Region> region(new Region(*this));
  for (auto& polygon : region->outline_) {
    for (Point& p : polygon.points) {
      p.x = sat(int64_t{p.x} + dx);
      p.y = sat(int64_t{p.y} + dy);
    }
  }
  // The zero box of an empty region must stay put.
  if (!region->box_.IsEmpty()) {
    const Rect b = region->box_;
    region->box_ = Rect{sat(int64_t{b.left} + dx), sat(int64_t{b.top} + dy),
                        sat(int64_t{b.right} + dx), sat(int64_t{b.bottom} + dy)};
  }
  // The curves are shared and const, so they are copied before being moved; other regions holding
  // them keep theirs. A zero offset needs no copy.
  if (curves_ && (dx != 0 || dy != 0)) {
    auto moved = std::make_shared<PathData>(*curves_);
    for (auto& e : moved->elements) {
      for (Point& p : e.p) {
        p.x = sat(int64_t{p.x} + dx);
        p.y = sat(int64_t{p.y} + dy);
      }
    }
    region->curves_ = std::move(moved);
  }
  return region;
}

// Entries past the 256th are ignored.
Palette::Palette(std::span<const PaletteEntry> entries)
    : entries_(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256)) {}

void Palette::SetEntries(std::span<const PaletteEntry> entries) {
  entries_.assign(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256));
}

// The list is read afresh each round because HoldPalette(nullptr) shrinks it; an iterator would
// not survive that.
Palette::~Palette() {
  // Each holder drops this palette, which takes it off the list.
  while (!heldBy_.empty()) heldBy_.back()->HoldPalette(nullptr);
}

// Plain colours only lose their top byte. For an index, the low 16 bits choose the entry: with 20
// entries, index 25 falls back to entry 0, and an empty palette gives black.
ColorRef ResolveColor(ColorRef color, const Palette& palette) {
  if (!IsPaletteIndex(color)) return color & 0x00FFFFFF;
  const auto entries = palette.Entries();
  if (entries.empty()) return 0;
  const size_t index = color & 0xFFFF;
  const PaletteEntry& e = entries[index < entries.size() ? index : 0];
  return Rgb(e.red, e.green, e.blue);
}

const Palette& Palette::SystemDefault() {
  // The twenty static colours every device context starts with.
  static const PaletteEntry kEntries[20] = {
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
      {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
      {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
      {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
      {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  };
  static const Palette palette{std::span<const PaletteEntry>(kEntries)};
  return palette;
}

Bitmap::Bitmap(int32_t width, int32_t height, std::unique_ptr<Storage> storage)
    : width_(width), height_(height), storage_(std::move(storage)) {}

Bitmap::~Bitmap() = default;

// Null storage, as from a failed allocation, passes through as a null bitmap, so callers test one
// result. The constructor itself accepts null storage, for bitmaps without pixels.
std::unique_ptr<Bitmap> Bitmap::Make(int32_t width, int32_t height,
                                     std::unique_ptr<Storage> storage) {
  if (storage == nullptr) return nullptr;
  try {
    return std::make_unique<Bitmap>(width, height, std::move(storage));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::gdi
