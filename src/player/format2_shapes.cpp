// Format-2 shapes: polylines and polygons, curves, rounded rectangles, and
// ellipses, arcs and pies, drawn with the current pen and fill, solid or with a
// vertical gradient clipped to the shape.
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "player/format2_player.h"
#include "player/region_fills.h"
#include "player/try_make.h"

namespace qsx::player {

namespace {

// Curve nodes carry three points each; more nodes than this would not fit
// pointCount.
constexpr uint32_t kMaxCurveNodes = 0xFFFF / 3;

// Points of the four Bézier quarters of a whole ellipse.
constexpr size_t kEllipseOutlinePoints = 13;

// Arcs and outlines of gradient ellipses need a box larger than this.
constexpr int32_t kSmallestArc = 2;

// Makes a region; null when it cannot be made.
template <typename Make>
std::unique_ptr<gdi::Region> TryRegion(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// The pen and the solid brush of a shape, selected for the time it is drawn.
struct Format2Player::ShapeObjects {
  ShapeObjects(gdi::DeviceContext& dc, const DrawingAttributes& a)
      : pen(dc, TryMake<gdi::Pen>(a.penStyle, 1, a.penColor)),
        brush(dc, TryMake<gdi::Brush>(a.fill.color)) {}
  gdi::SelectionGuard<gdi::Pen> pen;
  gdi::SelectionGuard<gdi::Brush> brush;
};

void Format2Player::FillShapeGradient(std::unique_ptr<gdi::Region> region) {
  if (!region) return;
  gdi::ClipGuard clip(dc, *region);
  FillRegionGradient(dc, *region, attributes.fill.gradientColor2, attributes.fill.gradientColor1);
}

bool Format2Player::ReadPointList(const RecordHeader& rec, RecordReader& in, bool curve,
                                  uint16_t& flags, Transform& t) {
  uint32_t id = 0;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);
  uint16_t count = 0;
  if (!in.ReadWord(count)) return Cut(rec, in);
  const uint32_t total = curve ? uint32_t{count} * 3 : count;
  // Compared in full: records of 64 KB and more hold their points too.
  const int64_t pointBytes = int64_t{total} * (wideCoordinates ? 8 : 4);
  if ((curve && count > kMaxCurveNodes) || pointBytes > in.Left()) {
    return Fail(rec, WarningKind::kTooManyPoints, {total, pointBytes, in.Left()});
  }
  try {
    points.assign(size_t{total} + 2, gdi::Point{});
  } catch (const std::bad_alloc&) {
    return Fail(rec, WarningKind::kNoMemory);
  }
  pointCount = static_cast<uint16_t>(total);
  if (!curve) {
    for (uint32_t i = 0; i < total; ++i) ReadPoint(in, points[i]);
  } else if (total > 0) {
    // The first node's incoming handle goes last, so that the list runs
    // anchor, outgoing handle, incoming handle, anchor ... and closes on the
    // first anchor again.
    ReadPoint(in, points[total - 1]);
    for (uint32_t i = 0; i + 1 < total; ++i) ReadPoint(in, points[i]);
    points[total] = points[0];
  }
  return true;
}

bool Format2Player::PlayPolyline(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  Transform t;
  if (!ReadPointList(rec, in, false, flags, t)) {
    ReleasePoints();
    return false;
  }
  ComposeTransform(t, t, transform);
  const std::span<gdi::Point> shape(points.data(), pointCount);
  for (gdi::Point& p : shape) p = MapPoint(t, p);
  {
    ShapeObjects objects(dc, attributes);
    if (flags & kObjectClosed)
      dc.Polygon(shape);
    else
      dc.Polyline(shape);
  }
  if (attributes.fill.gradient) {
    FillShapeGradient(TryRegion([&] { return gdi::Region::FromPolygon(shape, gdi::kAlternate); }));
  }
  ReleasePoints();
  return true;
}

// A closed Bézier path over `shape` (3n + 1 points), filled with the brush or
// the gradient and stroked when the shape is outlined.
void Format2Player::DrawClosedCurve(std::span<const gdi::Point> shape, uint16_t flags) {
  dc.BeginPath();
  dc.PolyBezier(shape);
  if (!dc.EndPath()) {
    dc.AbortPath();
    return;
  }
  if (attributes.fill.gradient) {
    FillShapeGradient(TryRegion([&] { return dc.PathToRegion(); }));
    dc.AbortPath();
    if (flags & kObjectOutlined) dc.PolyBezier(shape);
  } else {
    if (flags & kObjectOutlined)
      dc.StrokeAndFillPath();
    else
      dc.FillPath();
    dc.AbortPath();
  }
}

bool Format2Player::PlayCurve(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  Transform t;
  if (!ReadPointList(rec, in, true, flags, t)) {
    ReleasePoints();
    return false;
  }
  if (pointCount > 0) {
    ComposeTransform(t, t, transform);
    const size_t mapped = size_t{pointCount} + 1;  // with the closing copy
    for (size_t i = 0; i < mapped; ++i) points[i] = MapPoint(t, points[i]);
    ShapeObjects objects(dc, attributes);
    if (flags & kObjectClosed) {
      DrawClosedCurve(std::span<const gdi::Point>(points.data(), mapped), flags);
    } else {
      // First anchor to last anchor: without the last outgoing handle and the
      // entries that wrap around.
      dc.PolyBezier(std::span<const gdi::Point>(points.data(), size_t{pointCount} - 2));
    }
  }
  ReleasePoints();
  return true;
}

bool Format2Player::PlayRoundRect(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);
  gdi::Point a, b, corner;
  ReadPoint(in, a);
  ReadPoint(in, b);
  ReadPoint(in, corner);  // a size: scaled only
  ComposeTransform(t, t, transform);
  a = MapPoint(t, a);
  b = MapPoint(t, b);

  ShapeObjects objects(dc, attributes);
  if (attributes.fill.gradient) {
    FillShapeGradient(TryRegion([&] {
      return gdi::Region::FromRoundRect(gdi::Rect{a.x, a.y, b.x, b.y}, corner.x, corner.y);
    }));
  } else {
    dc.RoundRect(a.x, a.y, b.x, b.y, corner.x, corner.y);
  }
  return true;
}

gdi::Point Format2Player::MapEllipsePoint(const Transform& t, int32_t x, int32_t y) const {
  // The values are figure units: the translation is added before the scale
  // divides, unlike MapPoint.
  const int64_t fx = (int64_t{x} * t.m11) / kFixedOne + (int64_t{y} * t.m21) / kFixedOne + t.dxInt;
  const int64_t fy = (int64_t{x} * t.m12) / kFixedOne + (int64_t{y} * t.m22) / kFixedOne + t.dyInt;
  const double s = scale;
  const double x1 = std::trunc(static_cast<double>(fx) / s);
  const double y1 = std::trunc(static_cast<double>(fy) / s);
  const double y2 = std::trunc(figureBox.bottom * 1.1 / s - y1);
  return gdi::Point{ClampCoordinate(target.left + x1), ClampCoordinate(target.top + y2)};
}

bool Format2Player::PlayEllipse(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);
  // centre, radii, start and end offsets, one value not used; always 16-bit
  // figure units. A value whose bytes are missing reads as 0.
  std::array<int32_t, 9> v{};
  for (int32_t& value : v) {
    uint16_t raw = 0;
    in.ReadWord(raw);
    value = static_cast<int16_t>(raw);
  }
  const int32_t cx = v[0], cy = v[1], rx = v[2], ry = v[3];
  const gdi::Point start{cx + v[4], cy + v[5]};
  const gdi::Point end{cx + v[6], cy + v[7]};
  ComposeTransform(t, t, transform);

  ShapeObjects objects(dc, attributes);
  if (flags & (kObjectRotate | kObjectSkew)) {
    // Only a whole ellipse can be turned: four Bézier quarters with their
    // handles at half the radii.
    if (start == end) {
      const std::array<gdi::Point, kEllipseOutlinePoints> outline = {{
          {cx - rx, cy},
          {cx - rx, cy + ry / 2},
          {cx - rx / 2, cy + ry},
          {cx, cy + ry},
          {cx + rx / 2, cy + ry},
          {cx + rx, cy + ry / 2},
          {cx + rx, cy},
          {cx + rx, cy - ry / 2},
          {cx + rx / 2, cy - ry},
          {cx, cy - ry},
          {cx - rx / 2, cy - ry},
          {cx - rx, cy - ry / 2},
          {cx - rx, cy},
      }};
      std::array<gdi::Point, kEllipseOutlinePoints> mapped;
      for (size_t i = 0; i < outline.size(); ++i)
        mapped[i] = MapEllipsePoint(t, outline[i].x, outline[i].y);
      DrawClosedCurve(mapped, flags);
    }
    return true;
  }

  const gdi::Point lt = MapEllipsePoint(t, cx - rx, cy + ry);
  const gdi::Point rb = MapEllipsePoint(t, cx + rx, cy - ry);
  const gdi::Point s = MapEllipsePoint(t, start.x, start.y);
  const gdi::Point e = MapEllipsePoint(t, end.x, end.y);
  const bool bigEnough = rb.y - lt.y > kSmallestArc && rb.x - lt.x > kSmallestArc;
  if (s == e) {
    if (attributes.fill.gradient) {
      FillShapeGradient(TryRegion([&] {
        return gdi::Region::FromEllipse(gdi::Rect{lt.x, lt.y, rb.x, rb.y});
      }));
      if ((flags & kObjectOutlined) && bigEnough)
        dc.Arc(lt.x, lt.y, rb.x, rb.y, s.x, s.y, e.x, e.y);
    } else {
      dc.Ellipse(lt.x, lt.y, rb.x, rb.y);
    }
  } else if (flags & kObjectPie) {
    dc.Pie(lt.x, lt.y, rb.x, rb.y, s.x, s.y, e.x, e.y);  // solid, whatever the fill says
  } else if (bigEnough) {
    dc.Arc(lt.x, lt.y, rb.x, rb.y, s.x, s.y, e.x, e.y);
  }
  return true;
}

}  // namespace qsx::player
