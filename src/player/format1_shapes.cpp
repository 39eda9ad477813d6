// Format-1 shapes: polylines and polygons, rectangles, rounded rectangles,
// ellipses and arcs, Bézier curves, the records read without drawing, and the
// shadow copies drawn before shapes, bitmaps and text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "player/figure_player.h"
#include "player/try_make.h"

namespace qsx::player {

namespace {

// Polyline and polygon records this long or longer are passed over.
constexpr int64_t kMaxPolyLength = 0xFFF0;
constexpr int64_t kPointBytes = 4;

constexpr double kRadiansPerDegree = 0.017453292222222222;

// End angles of a full ellipse (with a start angle of 0).
constexpr uint16_t kFullTurnA = 359;
constexpr uint16_t kFullTurnB = 360;

// A translation from the file moved by a shadow offset; it stays a 32-bit
// value.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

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
  const int16_t rx = static_cast<int16_t>(r.x);
  const int16_t ry = static_cast<int16_t>(r.y);
  const int32_t dx = rx == 0 ? 0 : static_cast<int32_t>(std::trunc(std::cos(theta) * rx));
  const int32_t dy = ry == 0 ? 0 : static_cast<int32_t>(std::trunc(std::sin(theta) * ry));
  return {c.x + static_cast<int16_t>(dx), c.y + static_cast<int16_t>(dy)};
}

gdi::Point FigurePlayer::ApplyObjectMatrix(gdi::Point p) const {
  const ObjectMatrix& m = format1.shape->matrix;
  const double s = scale;
  const double x = std::trunc(double{m.m11} * p.x + double{m.m21} * p.y + m.dx / s);
  const double y = std::trunc(double{m.m12} * p.x + double{m.m22} * p.y + m.dy / s);
  return {ClampCoordinate(x), ClampCoordinate(y)};
}

gdi::Point FigurePlayer::FlipFormat1Point(gdi::Point p) const {
  const double h = static_cast<double>(figureBox.bottom) - figureBox.top;
  const double y = std::trunc(h * 1.1 / static_cast<double>(scale) - p.y);
  return {ClampCoordinate(static_cast<double>(target.left) + p.x),
          ClampCoordinate(static_cast<double>(target.top) + y)};
}

gdi::Point FigurePlayer::MapFormat1Point(gdi::Point p) const {
  return FlipFormat1Point(ApplyObjectMatrix(p));
}

bool FigurePlayer::ReadFormat1PointList(int64_t length) {
  if (!ReadWord(pointCount)) return false;
  // The rest is taken modulo 64 KB; a record that read beyond its length has
  // none left.
  const int64_t left = RecordLeft(length);
  const uint32_t rest = left > 0 ? static_cast<uint32_t>(left & 0xFFFF) : 0;
  if (uint32_t{pointCount} * kPointBytes > rest) {
    errorCode = PlayError::kTooManyPoints;
    pointCount = 0;
    return false;
  }
  try {
    points.assign(size_t{pointCount} + 2, gdi::Point{});
  } catch (const std::bad_alloc&) {
    pointCount = 0;
    return false;
  }
  for (uint16_t i = 0; i < pointCount; ++i) ReadPoint(points[i]);
  return true;
}

void FigurePlayer::Format1GradientFill(const gdi::Region* region) {
  if (region == nullptr) return;
  const Format1ShapeState& shape = *format1.shape;
  dc->SelectClipRegion(region);
  FillRegionGradient(*dc, *region, shape.fillColor2, shape.fillColor1);
  dc->SelectClipRegion(nullptr);
}

void FigurePlayer::PlayFormat1Poly(uint8_t type, int64_t length) {
  if (length >= kMaxPolyLength) return;
  uint16_t countField = 0;
  ReadWord(countField);
  const int64_t left = RecordLeft(length);
  size_t n = left > 0 ? static_cast<size_t>(left / kPointBytes) : 0;
  if (n == 0) return;
  std::vector<gdi::Point> list;
  try {
    list.resize(n == 1 ? 2 : n);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    gdi::Point p;
    ReadPoint(p);
    list[i] = MapFormat1Point(p);
  }
  // A record with room for one point draws it as a two-point line of that
  // point; the second point is never read from beyond the record.
  if (n == 1) list[1] = list[0];

  {
    gdi::SelectionGuard pen(*dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
    gdi::SelectionGuard brush(*dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    if (type == kF1Polygon) {
      dc->Polygon(list);
    } else {
      dc->Polyline(list);
    }
  }
  if (format1.figure->gradientLevel != 0) {
    const auto region = gdi::Region::FromPolygon(list, gdi::kAlternate);
    Format1GradientFill(region.get());
  }
}

void FigurePlayer::PlayFormat1Rectangle() {
  gdi::Point a;
  gdi::Point b;
  ReadPoint(a);
  ReadPoint(b);
  a = ApplyObjectMatrix(FlipFormat1Point(a));
  b = ApplyObjectMatrix(FlipFormat1Point(b));
  gdi::SelectionGuard pen(*dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
  gdi::SelectionGuard brush(*dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
  dc->Rectangle(a.x, a.y, b.x, b.y);
}

void FigurePlayer::PlayFormat1RoundRect() {
  gdi::Point a;
  gdi::Point b;
  gdi::Point s;
  ReadPoint(a);
  ReadPoint(b);
  ReadPoint(s);
  a = MapFormat1Point(a);
  b = MapFormat1Point(b);
  {
    gdi::SelectionGuard pen(*dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
    gdi::SelectionGuard brush(*dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    dc->RoundRect(a.x, a.y, b.x, b.y, s.x, s.y);
  }
  if (format1.figure->gradientLevel != 0) {
    const auto region = gdi::Region::FromRoundRect(gdi::Rect{a.x, a.y, b.x, b.y}, s.x, s.y);
    Format1GradientFill(region.get());
  }
}

void FigurePlayer::PlayFormat1Ellipse() {
  gdi::Point c;
  gdi::Point r;
  ReadPoint(c);
  ReadPoint(r);
  uint16_t rotation = 0;
  uint16_t start = 0;
  uint16_t end = 0;
  uint16_t flags = 0;
  ReadWord(rotation);
  ReadWord(start);
  ReadWord(end);
  ReadWord(flags);

  const gdi::Point topLeft = MapFormat1Point({c.x - r.x, c.y + r.y});
  const gdi::Point bottomRight = MapFormat1Point({c.x + r.x, c.y - r.y});
  gdi::SelectionGuard pen(*dc, TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor));
  gdi::SelectionGuard brush(*dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
  if (start == 0 && (end == 0 || end == kFullTurnA || end == kFullTurnB)) {
    const bool drawn = dc->Ellipse(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    if (drawn && format1.figure->gradientLevel != 0) {
      const auto region =
          gdi::Region::FromEllipse(gdi::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
      Format1GradientFill(region.get());
    }
    return;
  }
  const gdi::Point s = MapFormat1Point(EllipsePoint(c, static_cast<int16_t>(start), r));
  const gdi::Point e = MapFormat1Point(EllipsePoint(c, static_cast<int16_t>(end), r));
  dc->Arc(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, s.x, s.y, e.x, e.y);
}

bool FigurePlayer::PlayFormat1OpenCurve(int64_t length) {
  uint32_t unused = 0;
  ReadDword(unused);
  if (!ReadFormat1PointList(length)) {
    errorCode = PlayError::kPointList;
    return false;
  }
  for (uint16_t i = 0; i < pointCount; ++i) points[i] = MapFormat1Point(points[i]);
  auto penObject = TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor);
  if (!penObject) return false;
  {
    gdi::SelectionGuard pen(*dc, std::move(penObject));
    dc->PolyBezier(std::span<const gdi::Point>(points.data(), pointCount));
  }
  points.clear();
  pointCount = 0;
  return true;
}

bool FigurePlayer::PlayFormat1ClosedCurve(int64_t length) {
  if (!ReadFormat1PointList(length)) {
    errorCode = PlayError::kPointList;
    return false;
  }
  for (uint16_t i = 0; i < pointCount; ++i) points[i] = MapFormat1Point(points[i]);
  auto penObject = TryMake<gdi::Pen>(attributes.penStyle, 1, attributes.penColor);
  if (!penObject) return false;
  {
    gdi::SelectionGuard pen(*dc, std::move(penObject));
    gdi::SelectionGuard brush(*dc, TryMake<gdi::Brush>(attributes.fill.gradientColor1));
    dc->BeginPath();
    dc->PolyBezier(std::span<const gdi::Point>(points.data(), pointCount));
    dc->EndPath();
    dc->FlattenPath();
    if (format1.figure->gradientLevel != 0) {
      // The gradient alone shows: the region uses the path up.
      const auto region = dc->PathToRegion();
      Format1GradientFill(region.get());
      dc->AbortPath();
    } else {
      // Outlined like every other closed shape of this generation.
      dc->StrokeAndFillPath();
    }
  }
  points.clear();
  pointCount = 0;
  return true;
}

void FigurePlayer::PlayFormat1TwoPoint() {
  uint32_t value = 0;
  uint16_t word = 0;
  gdi::Point a;
  gdi::Point b;
  ReadDword(value);
  ReadWord(word);
  ReadPoint(a);
  ReadPoint(b);
}

void FigurePlayer::DrawShadowCopy(uint8_t type, int64_t length) {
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
      return;
  }
  Format1ShapeState& shape = *format1.shape;
  format1.shadowActive = 1;
  // The device learns that this is a shadow: a page that keeps text as text
  // keeps the shadow's text as shapes, so that the text is found once.
  const bool wasShadowCopy = dc->IsShadowCopy();
  dc->SetShadowCopy(true);
  const uint8_t* savedPos = cursor.readPos;
  const uint32_t savedRemaining = cursor.remaining;
  const ObjectMatrix savedMatrix = shape.matrix;
  const gdi::ColorRef savedFillColor1 = shape.fillColor1;
  const gdi::ColorRef savedBrush = attributes.fill.gradientColor1;
  const gdi::ColorRef savedPen = attributes.penColor;

  const gdi::ColorRef c = shape.shadowColor & 0xFFFFFF;
  attributes.penColor = c;
  attributes.fill.gradientColor1 = c;
  shape.fillColor1 = c;
  shape.matrix.dx = SaturatingAdd(shape.matrix.dx, shape.shadowDx);
  shape.matrix.dy = SaturatingAdd(shape.matrix.dy, shape.shadowDy);

  switch (type) {
    case kF1Polyline:
    case kF1Polygon:
      PlayFormat1Poly(type, length);
      break;
    case kF1Rectangle:
      PlayFormat1Rectangle();
      break;
    case kF1Ellipse:
      PlayFormat1Ellipse();
      break;
    case kF1Bitmap:
      PlayFormat1Bitmap(length);
      break;
    case kF1Text:
      // Text output lists each text once, without its shadow.
      if (options.textSink == nullptr) PlayFormat1TextRecord(length);
      break;
    case kF1RoundRect:
      PlayFormat1RoundRect();
      break;
    default:
      break;
  }

  cursor.readPos = savedPos;
  cursor.remaining = savedRemaining;
  shape.matrix = savedMatrix;
  shape.fillColor1 = savedFillColor1;
  attributes.fill.gradientColor1 = savedBrush;
  attributes.penColor = savedPen;
  format1.shadowActive = 0;
  dc->SetShadowCopy(wasShadowCopy);
}

}  // namespace qsx::player
