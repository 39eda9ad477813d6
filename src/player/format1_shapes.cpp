// Format-1 shapes: polylines and polygons, rectangles, rounded rectangles,
// ellipses and arcs, Bézier curves, the records read without drawing, and the
// shadow copies drawn before shapes, bitmaps and text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "player/format1_player.h"
#include "player/try_make.h"

namespace qsx::player {

namespace {

// Polyline and polygon records this long or longer are passed over.
constexpr int64_t kMaxPolyLength = 0xFFF0;
// Size of one point in a record; it turns the bytes left into a number of points and a claimed
// count back into bytes.
constexpr int64_t kPointBytes = 4;

// This is 3.1415926 / 180, slightly less than the exact value. EllipsePoint truncates its
// products, so even a tiny change here can move an arc's end by one unit.
constexpr double kRadiansPerDegree = 0.017453292222222222;

// End angles of a full ellipse (with a start angle of 0).
constexpr uint16_t kFullTurnA = 359;
constexpr uint16_t kFullTurnB = 360;

// A translation from the file moved by a shadow offset; it stays a 32-bit
// value.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  // The sum is formed in 64 bits because a signed 32-bit overflow would be undefined: INT32_MAX +
  // 5 gives INT32_MAX.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

// Quarter angles are answered without trigonometry, because truncation would pull them inward: at
// 180 degrees a radius of 100 would come out as -99. Other angles, 360 and negative ones included,
// take the general path: 60 degrees with radii 100 and 50 gives an offset of (50, 43).
gdi::Point EllipsePoint(gdi::Point c, int16_t angle, gdi::Point r) {
  switch (angle) {
    case 0:
      return {c.x + r.x, c.y};
    case 90:
      return {c.x, c.y + r.y};
    case 180:
      return {c.x - r.x, c.y};
    case 270:
      return {c.x, c.y - r.y};
    default:
      break;
  }
  const double theta = angle * kRadiansPerDegree;
  // The general path keeps only the low 16 bits of each radius, while the quarter angles above use
  // the whole value.
  const int16_t rx = static_cast<int16_t>(r.x);
  const int16_t ry = static_cast<int16_t>(r.y);
  const int32_t dx = rx == 0 ? 0 : static_cast<int32_t>(std::trunc(std::cos(theta) * rx));
  const int32_t dy = ry == 0 ? 0 : static_cast<int32_t>(std::trunc(std::sin(theta) * ry));
  return {c.x + static_cast<int16_t>(dx), c.y + static_cast<int16_t>(dy)};
}

gdi::Point Format1Player::ApplyObjectMatrix(gdi::Point p) const {
  const ObjectMatrix& m = shape.matrix;
  const double s = scale;
  // The translation is stored in figure units and p is already divided by the scale, so dx and dy
  // are divided here too: dx = 300 at scale 2 shifts by 150. The sum is truncated once, after all
  // terms are added.
  const double x = std::trunc(double{m.m11} * p.x + double{m.m21} * p.y + m.dx / s);
  const double y = std::trunc(double{m.m12} * p.x + double{m.m22} * p.y + m.dy / s);
  return {ClampCoordinate(x), ClampCoordinate(y)};
}

gdi::Point Format1Player::FlipFormat1Point(gdi::Point p) const {
  const double h = static_cast<double>(figureBox.bottom) - figureBox.top;
  // The axis is turned about 1.1 times the figure's height. With a height of 1000, a scale of 10
  // and p.y = 30, y is 110 - 30 = 80 below the target's top.
  const double y = std::trunc(h * 1.1 / static_cast<double>(scale) - p.y);
  return {ClampCoordinate(static_cast<double>(target.left) + p.x),
          ClampCoordinate(static_cast<double>(target.top) + y)};
}

gdi::Point Format1Player::MapFormat1Point(gdi::Point p) const {
  // The order decides the direction of a shift: a matrix step that adds 10 to y is subtracted by
  // the flip, so the point ends 10 higher.
  return FlipFormat1Point(ApplyObjectMatrix(p));
}

// On success the first pointCount entries of points are as read, not yet mapped; both curve
// methods map them in place. A count of 0 also succeeds.
bool Format1Player::ReadFormat1PointList(RecordReader& in) {
  if (!in.ReadWord(pointCount)) {
    Warn1(WarningKind::kRecordCut, {in.Length(), in.Read() + in.Available()});
    return false;
  }
  // The rest is taken modulo 64 KB; a record that read beyond its length has
  // none left.
  const int64_t left = in.Left();
  const uint32_t rest = left > 0 ? static_cast<uint32_t>(left & 0xFFFF) : 0;
  // The count is checked before anything is allocated or read: 3 points need 12 bytes, so a record
  // with 10 left is refused whole rather than drawn in part.
  if (uint32_t{pointCount} * kPointBytes > rest) {
    Warn1(WarningKind::kTooManyPoints, {pointCount, int64_t{pointCount} * kPointBytes, rest});
    pointCount = 0;
    return false;
  }
  try {
    // The two spare entries stay zero; the curve methods pass on a span of just pointCount points,
    // which leaves them out.
    points.assign(size_t{pointCount} + 2, gdi::Point{});
  } catch (const std::bad_alloc&) {
    Warn1(WarningKind::kNoMemory);
    pointCount = 0;
    return false;
  }
  for (uint16_t i = 0; i < pointCount; ++i) ReadPoint(in, points[i]);
  return true;
}

void Format1Player::Format1GradientFill(const gdi::Region* region) {
  if (region == nullptr) return;
  dc.SelectClipRegion(region);
  // fillColor2 is the top colour and fillColor1 the bottom one. The clip region confines the
  // gradient to the shape and is taken off again afterwards.
  FillRegionGradient(dc, *region, shape.fillColor2, shape.fillColor1);
  dc.SelectClipRegion(nullptr);
}

void Format1Player::PlayFormat1Poly(uint8_t type, RecordReader& in) {
  if (in.Length() >= kMaxPolyLength) {
    Warn1(WarningKind::kRecordTooLong, {in.Length(), kMaxPolyLength - 1});
    return;
  }
  uint16_t countField = 0;
  // The count is read only to move past it. The number of points comes from the bytes left: 22
  // bytes of data leave 20, hence 5 points, whatever the field says.
  in.ReadWord(countField);
  const int64_t left = in.Left();
  size_t n = left > 0 ? static_cast<size_t>(left / kPointBytes) : 0;
  if (n == 0) return;
  std::vector<gdi::Point> list;
  try {
    list.resize(n == 1 ? 2 : n);
  } catch (const std::bad_alloc&) {
    Warn1(WarningKind::kNoMemory);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    gdi::Point p;
    ReadPoint(in, p);
    list[i] = MapFormat1Point(p);
  }
  // A record with room for one point draws it as a two-point line of that
  // point; the second point is never read from beyond the record.
  if (n == 1) list[1] = list[0];

  {
    // The brush takes gradientColor1 and the pen penColor, the same fields DrawShadowCopy replaces
    // to recolour a shape. The inner block puts both objects back before the gradient is painted.
    gdi::SelectionGuard pen(dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
    gdi::SelectionGuard brush(dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    if (type == kF1Polygon) {
      dc.Polygon(list);
    } else {
      dc.Polyline(list);
    }
  }
  if (figureState.gradientLevel != 0) {
    // Polylines get here as well; the region treats the list as closed. Under the alternate rule,
    // areas enclosed twice are left out.
    const auto region = gdi::Region::FromPolygon(list, gdi::kAlternate);
    Format1GradientFill(region.get());
  }
}

void Format1Player::PlayFormat1Rectangle(RecordReader& in) {
  gdi::Point a;
  gdi::Point b;
  ReadPoint(in, a);
  ReadPoint(in, b);
  // Here the matrix acts on device points, so its factors also scale the target's origin, and a
  // positive dy moves the rectangle down.
  a = ApplyObjectMatrix(FlipFormat1Point(a));
  b = ApplyObjectMatrix(FlipFormat1Point(b));
  gdi::SelectionGuard pen(dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
  gdi::SelectionGuard brush(dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
  dc.Rectangle(a.x, a.y, b.x, b.y);
}

void Format1Player::PlayFormat1RoundRect(RecordReader& in) {
  gdi::Point a;
  gdi::Point b;
  gdi::Point s;
  ReadPoint(in, a);
  ReadPoint(in, b);
  ReadPoint(in, s);
  a = MapFormat1Point(a);
  b = MapFormat1Point(b);
  {
    gdi::SelectionGuard pen(dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
    gdi::SelectionGuard brush(dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    // The third pair is the size of the corner ellipses, not a position, so it is not mapped: a
    // flip or a shift would distort it.
    dc.RoundRect(a.x, a.y, b.x, b.y, s.x, s.y);
  }
  if (figureState.gradientLevel != 0) {
    const auto region = gdi::Region::FromRoundRect(gdi::Rect{a.x, a.y, b.x, b.y}, s.x, s.y);
    Format1GradientFill(region.get());
  }
}

void Format1Player::PlayFormat1Ellipse(RecordReader& in) {
  gdi::Point c;
  gdi::Point r;
  ReadPoint(in, c);
  ReadPoint(in, r);
  uint16_t rotation = 0;
  uint16_t start = 0;
  uint16_t end = 0;
  uint16_t flags = 0;
  // The rotation and the flags are read to keep the fields in step and have no effect on the
  // drawing.
  in.ReadWord(rotation);
  in.ReadWord(start);
  in.ReadWord(end);
  in.ReadWord(flags);

  // Figure y points up, so the top corner adds r.y: centre (50, 40) with radii (20, 10) gives (30,
  // 50) and (70, 30). Only these two corners are mapped, so a turning matrix moves the box without
  // tilting the ellipse.
  const gdi::Point topLeft = MapFormat1Point({c.x - r.x, c.y + r.y});
  const gdi::Point bottomRight = MapFormat1Point({c.x + r.x, c.y - r.y});
  gdi::SelectionGuard pen(dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
  gdi::SelectionGuard brush(dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
  // An end of 359 also counts as a full turn, which closes the one-degree gap. Equal angles other
  // than 0, such as 90 and 90, go to the arc below.
  if (start == 0 && (end == 0 || end == kFullTurnA || end == kFullTurnB)) {
    const bool drawn = dc.Ellipse(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    if (drawn && figureState.gradientLevel != 0) {
      const auto region =
          gdi::Region::FromEllipse(gdi::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
      Format1GradientFill(region.get());
    }
    return;
  }
  // The ends are found in figure space and then mapped like the corners, so they follow the same
  // flip. The cast makes large values negative: 65446 becomes -90.
  const gdi::Point s = MapFormat1Point(EllipsePoint(c, static_cast<int16_t>(start), r));
  const gdi::Point e = MapFormat1Point(EllipsePoint(c, static_cast<int16_t>(end), r));
  dc.Arc(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, s.x, s.y, e.x, e.y);
}

bool Format1Player::PlayFormat1OpenCurve(RecordReader& in) {
  // This leading value comes before the count and must be consumed first; a closed curve's record
  // has none.
  uint32_t unused = 0;
  in.ReadDword(unused);
  if (!ReadFormat1PointList(in)) return false;
  for (uint16_t i = 0; i < pointCount; ++i) points[i] = MapFormat1Point(points[i]);
  auto penObject = TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor);
  if (!penObject) {
    Warn1(WarningKind::kNoMemory);
    return false;
  }
  {
    gdi::SelectionGuard pen(dc, std::move(penObject));
    dc.PolyBezier(std::span<const gdi::Point>(points.data(), pointCount));
  }
  // The list is shared by the curve records, so it is emptied once drawn.
  points.clear();
  pointCount = 0;
  return true;
}

bool Format1Player::PlayFormat1ClosedCurve(RecordReader& in) {
  if (!ReadFormat1PointList(in)) return false;
  for (uint16_t i = 0; i < pointCount; ++i) points[i] = MapFormat1Point(points[i]);
  auto penObject = TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor);
  if (!penObject) {
    Warn1(WarningKind::kNoMemory);
    return false;
  }
  {
    gdi::SelectionGuard pen(dc, std::move(penObject));
    gdi::SelectionGuard brush(dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    // Between BeginPath and EndPath the curve is collected instead of drawn, so that it can be
    // filled or made into a region.
    dc.BeginPath();
    dc.PolyBezier(std::span<const gdi::Point>(points.data(), pointCount));
    dc.EndPath();
    dc.FlattenPath();
    if (figureState.gradientLevel != 0) {
      // The gradient alone shows: the region uses the path up.
      const auto region = dc.PathToRegion();
      Format1GradientFill(region.get());
      dc.AbortPath();
    } else {
      // Outlined like every other closed shape of this generation.
      dc.StrokeAndFillPath();
    }
  }
  points.clear();
  pointCount = 0;
  return true;
}

// Consumes the record's fields in their order and discards the values.
void Format1Player::PlayFormat1TwoPoint(RecordReader& in) {
  uint32_t value = 0;
  uint16_t word = 0;
  gdi::Point a;
  gdi::Point b;
  in.ReadDword(value);
  in.ReadWord(word);
  ReadPoint(in, a);
  ReadPoint(in, b);
}

// Replays the record through its normal method with changed colours and matrix, then restores
// them. The restoring is done by plain statements at the end, so an early return added in between
// would leave the shadow's settings in force for later shapes.
void Format1Player::DrawShadowCopy(uint8_t type, RecordReader& in) {
  switch (type) {
    case kF1Polyline:
    case kF1Rectangle:
    case kF1Polygon:
    case kF1Ellipse:
    case kF1Bitmap:
    case kF1Text:
    case kF1RoundRect:
      break;
    default:
      // Curves and other types leave here before any state is changed or data read.
      return;
  }
  shadowActive = true;
  // The device learns that this is a shadow: a page that keeps text as text
  // keeps the shadow's text as shapes, so that the text is found once.
  const bool wasShadowCopy = dc.IsShadowCopy();
  dc.SetShadowCopy(true);
  const ObjectMatrix savedMatrix = shape.matrix;
  const gdi::ColorRef savedFillColor1 = shape.fillColor1;
  const gdi::ColorRef savedBrush = attributes.fill.gradientColor1;
  const gdi::ColorRef savedPen = attributes.penColor;

  const gdi::ColorRef c = shape.shadowColor & 0xFFFFFF;
  attributes.penColor = c;
  attributes.fill.gradientColor1 = c;
  shape.fillColor1 = c;
  // The offset is added in figure units, as ApplyObjectMatrix divides by the scale later: a
  // shadowDx of 40 at scale 2 shifts by 20.
  shape.matrix.dx = SaturatingAdd(shape.matrix.dx, shape.shadowDx);
  shape.matrix.dy = SaturatingAdd(shape.matrix.dy, shape.shadowDy);

  switch (type) {
    case kF1Polyline:
    case kF1Polygon:
      PlayFormat1Poly(type, in);
      break;
    case kF1Rectangle:
      PlayFormat1Rectangle(in);
      break;
    case kF1Ellipse:
      PlayFormat1Ellipse(in);
      break;
    case kF1Bitmap:
      PlayFormat1Bitmap(in);
      break;
    case kF1Text:
      // Text output lists each text once, without its shadow.
      if (options.textSink == nullptr) PlayFormat1TextRecord(in);
      break;
    case kF1RoundRect:
      PlayFormat1RoundRect(in);
      break;
    default:
      break;
  }

  // The shape itself is read from the same data next, so the reader must be back at its start.
  in.Rewind();
  shape.matrix = savedMatrix;
  shape.fillColor1 = savedFillColor1;
  attributes.fill.gradientColor1 = savedBrush;
  attributes.penColor = savedPen;
  shadowActive = false;
  dc.SetShadowCopy(wasShadowCopy);
}

}  // namespace qsx::player
