/*
 * Turns the rectangles, points and pen of a drawing call into path calls on a PathSink, in device
 * coordinates. PenOf comes first, since its insets decide through OutlineBox where a shape's
 * outline runs, and its offset moves the radial points of arcs and pies to match. The curved
 * outlines all come down to AppendArc, while point lists are emitted as they are given.
 * VisiblePieces is the one part that keeps state between calls: it gathers the visible points of a
 * flattened outline and needs a Finish after the last of them.
 */
#include "platform/gdi/shape_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/objects.h"

namespace qsx::gdi {

namespace {

// Dash patterns of the styled one-unit pens, in pixels of the view on and off.
constexpr double kDashPattern[] = {18, 6};
constexpr double kDotPattern[] = {3, 3};
constexpr double kDashDotPattern[] = {9, 6, 3, 6};
constexpr double kDashDotDotPattern[] = {9, 3, 3, 3, 3, 3};
constexpr double kAlternatePattern[] = {1, 1};
constexpr double kPi = std::numbers::pi;

}  // namespace

// At 600 dots per inch and a 96 dpi view this gives 6.25 device units; at 72 it gives 1, not 0.75.
double ViewPixel(int32_t logPixelsX) {
  return std::max(1.0, static_cast<double>(logPixelsX) / kViewDpi);
}

// One on-off cycle, such as 18 + 6 = 24 for a dashed pen at the view's resolution. A solid pen has
// no dashes and gives 0, so check before dividing by it.
double PenSpec::DashPeriod() const {
  double period = 0;
  for (double d : Dashes()) period += d;
  return period;
}

PenSpec PenOf(const DrawState& s, int32_t logPixelsX) {
  PenSpec p;
  if (s.pen == nullptr || s.pen->style == kPsNull) return p;
  p.visible = true;
  p.color = ColorOf(s, s.pen->color);
  // A pen of width 0 or 1 is a cosmetic pen: one pixel of the view, whatever
  // the scale, so it never vanishes and prints as wide as it shows.
  p.hairline = s.pen->width <= 1;
  const double pixel = p.hairline ? ViewPixel(logPixelsX) : 1.0;
  if (p.hairline) {
    p.width = pixel;
    p.offset = pixel / 2;
  } else {
    p.width = std::min<double>(s.pen->width, kMaxPenWidth);
    // An odd width is centred on a pixel centre and an even one on a pixel edge, so that both
    // cover whole pixels: width 3 gets 0.5, width 4 gets 0.
    p.offset = std::fmod(p.width, 2.0) == 1.0 ? 0.5 : 0.0;
  }
  if (s.pen->style == kPsInsideFrame) {
    // Half the width on each side keeps the whole stroke within the box.
    p.insetLow = p.insetHigh = p.width / 2;
  } else {
    // The outline runs through the first and the last pixel of the box.
    p.insetLow = p.offset;
    // The high edge of the box is exclusive, so the outline stops a pixel short of it, less the
    // offset. Width 3 gives 0.5 on both sides; width 4 gives 0 low and 1 high.
    p.insetHigh = pixel - p.offset;
  }
  // Wider pens keep dashCount at 0 and are stroked solid, whatever their style.
  if (p.hairline) {
    std::span<const double> pattern;
    switch (s.pen->style) {
      case kPsDash:
        pattern = kDashPattern;
        break;
      case kPsDot:
        pattern = kDotPattern;
        break;
      case kPsDashDot:
        pattern = kDashDotPattern;
        break;
      case kPsDashDotDot:
        pattern = kDashDotDotPattern;
        break;
      case kPsUserStyle:
        pattern = kDotPattern;
        break;
      case kPsAlternate:
        pattern = kAlternatePattern;
        break;
      default:
        break;
    }
    // As long as the view's dashes: below the view's resolution the pen keeps
    // a whole device unit of width, its dashes do not grow with it.
    const double viewPixel = static_cast<double>(logPixelsX) / kViewDpi;
    p.dashCount = std::min(pattern.size(), p.dashes.size());
    for (size_t i = 0; i < p.dashCount; ++i) p.dashes[i] = pattern[i] * viewPixel;
  }
  return p;
}

Box OutlineBox(Rect r, const PenSpec& pen) {
  // Without a pen there is no stroke to make room for, so a fill reaches the full edges.
  if (!pen.visible) return Box{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)};
  Box b{Coord(r.left) + pen.insetLow, Coord(r.top) + pen.insetLow, Coord(r.right) - pen.insetHigh,
        Coord(r.bottom) - pen.insetHigh};
  // A box thinner than the pen collapses to its middle line.
  if (b.right < b.left) b.left = b.right = (b.left + b.right) / 2;
  // For example, a box from 0 to 1 with insets of 2.5 gives 2.5 and -1.5, which both become 0.5.
  if (b.bottom < b.top) b.top = b.bottom = (b.top + b.bottom) / 2;
  return b;
}

double RadialAngle(const Box& b, double px, double py) {
  const double dx = px - b.Cx(), dy = py - b.Cy();
  if (dx == 0 && dy == 0) return 0;
  const double rx = b.Rx(), ry = b.Ry();
  // A flat box would zero one of the products below and lose the direction, so the plain angle is
  // used.
  if (rx == 0 || ry == 0) return std::atan2(dy, dx);
  // Scales the point to a circle before taking the angle; multiplying by the opposite radius
  // avoids dividing. With rx 20, ry 10 and a point at (10, 10) from the centre this is atan2(200,
  // 100), about 63.4 degrees, and the ellipse point there, (8.94, 8.94), does lie on the 45 degree
  // radial.
  return std::atan2(dy * rx, dx * ry);
}

// From 0 to a quarter turn, fmod gives -90 degrees, which wraps to 270 and is returned as -270:
// with y down, the way from the right to the bottom runs over the top.
double CounterClockwiseSweep(double a0, double a1) {
  double sweep = std::fmod(a0 - a1, 2 * std::numbers::pi);
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  // The tolerance lets angles that differ only by rounding count as equal.
  if (sweep < 1e-9) sweep = 2 * std::numbers::pi;
  return -sweep;
}

void AppendArc(PathSink& path, double cx, double cy, double rx, double ry, double a0, double sweep,
               bool moveFirst) {
  // The small subtraction keeps rounding from adding a curve: a full turn gives 4, not 5. A sweep
  // of 100 degrees gives two curves of 50, and a zero sweep still gives one.
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / n;
  // Length of the control arms relative to the radius, about 0.5523 for a quarter turn. It takes
  // the sign of the step, so the arms point the right way for negative sweeps too.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  const double x0 = cx + rx * std::cos(a), y0 = cy + ry * std::sin(a);
  if (moveFirst) {
    path.MoveTo(x0, y0);
  } else {
    path.LineTo(x0, y0);
  }
  for (int i = 0; i < n; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    path.CurveTo(cx + rx * (ca - k * sa), cy + ry * (sa + k * ca), cx + rx * (cb + k * sb),
                 cy + ry * (sb - k * cb), cx + rx * cb, cy + ry * sb);
    a = b;
  }
}

void AppendRoundRect(PathSink& path, Rect r, const PenSpec& pen, int32_t cornerWidth,
                     int32_t cornerHeight) {
  const Box b = OutlineBox(r, pen);
  // The corner size is a full ellipse width, so it is halved, then held to half the box so that
  // opposite corners cannot overlap: 30 on a box 10 wide gives 5, not 15. Negative sizes count as
  // positive.
  const double rx = std::min(std::abs(static_cast<double>(cornerWidth)) / 2, b.Rx());
  const double ry = std::min(std::abs(static_cast<double>(cornerHeight)) / 2, b.Ry());
  if (rx <= 0 || ry <= 0) {
    path.Rectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
    return;
  }
  // The corners run clockwise on screen from the top right. Each later arc opens with a line,
  // which draws the straight side before it, and Close draws the top side.
  AppendArc(path, b.right - rx, b.top + ry, rx, ry, -kPi / 2, kPi / 2, true);
  AppendArc(path, b.right - rx, b.bottom - ry, rx, ry, 0, kPi / 2, false);
  AppendArc(path, b.left + rx, b.bottom - ry, rx, ry, kPi / 2, kPi / 2, false);
  AppendArc(path, b.left + rx, b.top + ry, rx, ry, kPi, kPi / 2, false);
  path.Close();
}

void AppendEllipse(PathSink& path, Rect r, const PenSpec& pen) {
  const Box b = OutlineBox(r, pen);
  AppendArc(path, b.Cx(), b.Cy(), b.Rx(), b.Ry(), 0, -2 * kPi, true);
  path.Close();
}

namespace {

// The arc of an Arc or Pie call: from the start radial counter-clockwise to
// the end radial, starting with a move or a line.
void AppendRadialArc(PathSink& path, const Box& b, Point start, Point end, const PenSpec& pen,
                     bool moveFirst) {
  const double a0 = RadialAngle(b, Coord(start.x) + pen.offset, Coord(start.y) + pen.offset);
  const double a1 = RadialAngle(b, Coord(end.x) + pen.offset, Coord(end.y) + pen.offset);
  AppendArc(path, b.Cx(), b.Cy(), b.Rx(), b.Ry(), a0, CounterClockwiseSweep(a0, a1), moveFirst);
}

}  // namespace

void AppendArcOutline(PathSink& path, Rect r, Point start, Point end, const PenSpec& pen) {
  AppendRadialArc(path, OutlineBox(r, pen), start, end, pen, true);
}

void AppendPieOutline(PathSink& path, Rect r, Point start, Point end, const PenSpec& pen) {
  const Box b = OutlineBox(r, pen);
  // The arc below opens with a line from this centre point, the first straight edge of the pie;
  // Close draws the second.
  path.MoveTo(b.Cx(), b.Cy());
  AppendRadialArc(path, b, start, end, pen, false);
  path.Close();
}

void AppendLines(PathSink& path, std::span<const double> xy, bool closed) {
  // Reads the first pair unchecked, so an empty span must not get here.
  path.MoveTo(xy[0], xy[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) path.LineTo(xy[i], xy[i + 1]);
  if (closed) path.Close();
}

void AppendBeziers(PathSink& path, std::span<const double> xy) {
  path.MoveTo(xy[0], xy[1]);
  // Takes only whole groups of three points: 4 points (8 values) give one curve, and so do 5 or 6,
  // whose extra points are dropped.
  for (size_t i = 2; i + 5 < xy.size(); i += 6)
    path.CurveTo(xy[i], xy[i + 1], xy[i + 2], xy[i + 3], xy[i + 4], xy[i + 5]);
}

void AppendPathData(PathSink& path, const PathData& data, double offset) {
  const auto x = [offset](const Point& p) { return Coord(p.x) + offset; };
  const auto y = [offset](const Point& p) { return Coord(p.y) + offset; };
  // Stays set after a close, so lines that follow one without a new move still reach the sink.
  bool open = false;
  for (const auto& e : data.elements) {
    switch (e.op) {
      case PathData::Op::kMoveTo:
        path.MoveTo(x(e.p[0]), y(e.p[0]));
        open = true;
        break;
      case PathData::Op::kLineTo:
        if (open) path.LineTo(x(e.p[0]), y(e.p[0]));
        break;
      case PathData::Op::kCurveTo:
        if (open) path.CurveTo(x(e.p[0]), y(e.p[0]), x(e.p[1]), y(e.p[1]), x(e.p[2]), y(e.p[2]));
        break;
      case PathData::Op::kClose:
        if (open) path.Close();
        break;
    }
  }
}

size_t AppendRegionOutline(PathSink& path, const Region& region) {
  size_t points = 0;
  for (const auto& polygon : region.Outline()) {
    if (polygon.points.empty()) continue;
    path.MoveTo(Coord(polygon.points[0].x), Coord(polygon.points[0].y));
    for (size_t i = 1; i < polygon.points.size(); ++i)
      path.LineTo(Coord(polygon.points[i].x), Coord(polygon.points[i].y));
    path.Close();
    points += polygon.points.size();
  }
  return points;
}

DibSource DibSourceOf(const BitmapInfoHeader& header, int32_t srcX, int32_t srcY, int32_t srcWidth,
                      int32_t srcHeight) {
  DibSource d;
  const int32_t width = header.width;
  const int32_t height = header.height;
  // A header with a negative height ends here too, with an empty result.
  if (width <= 0 || height <= 0 || srcWidth == 0 || srcHeight == 0) return d;
  Box& e = d.edges;
  e.left = srcX;
  e.right = static_cast<double>(srcX) + srcWidth;
  // Flips y to count from the top row: in a DIB 100 high, srcY 10 and srcHeight 30 give 60 to 90.
  // The sums are made in double so that they cannot overflow.
  e.top = height - (static_cast<double>(srcY) + srcHeight);
  e.bottom = static_cast<double>(height) - srcY;
  const auto within = [](double v, int32_t high) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(high)));
  };
  // The edges stay unclamped and in their given order, but the pixels are sorted and cut to the
  // DIB. With srcX 5 and srcWidth -8 the edges are 5 and -3 and the columns 0 to 5.
  d.pixels = Rect{within(std::floor(std::min(e.left, e.right)), width),
                  within(std::floor(std::min(e.top, e.bottom)), height),
                  within(std::ceil(std::max(e.left, e.right)), width),
                  within(std::ceil(std::max(e.top, e.bottom)), height)};
  return d;
}

bool KeepsSize(Rect dest, int64_t srcWidth, int64_t srcHeight) {
  return std::abs(Extent(dest.left, dest.right)) == std::abs(srcWidth) &&
         std::abs(Extent(dest.top, dest.bottom)) == std::abs(srcHeight);
}

std::vector<double> OffsetPoints(std::span<const Point> points, double offset) {
  std::vector<double> xy;
  xy.reserve(points.size() * 2);
  for (const Point& p : points) {
    xy.push_back(Coord(p.x) + offset);
    xy.push_back(Coord(p.y) + offset);
  }
  return xy;
}

// Needs at least four values, or n - 4 wraps around. A line from 0.5 to 10.5 with a pixel of 1
// becomes 0 to 10, covering pixels 0 to 9.
void ExcludeLastPixel(std::vector<double>& xy, double pixel) {
  const size_t n = xy.size();
  auto direction = [&](size_t from, size_t to, double& ux, double& uy) {
    const double dx = xy[to] - xy[from], dy = xy[to + 1] - xy[from + 1];
    const double len = std::hypot(dx, dy);
    ux = len > 0 ? dx / len : 0;
    uy = len > 0 ? dy / len : 0;
  };
  double sx, sy, ex, ey;
  // Both directions are taken before either end moves; a first or last segment of no length leaves
  // its end in place.
  direction(0, 2, sx, sy);
  direction(n - 4, n - 2, ex, ey);
  const double half = pixel / 2;
  xy[0] -= half * sx;
  xy[1] -= half * sy;
  xy[n - 2] -= half * ex;
  xy[n - 1] -= half * ey;
}

VisiblePieces::VisiblePieces(const Box& box, size_t maxSegments, Sink sink)
    : box_(box), maxSegments_(maxSegments), sink_(std::move(sink)) {}

// Ending a piece also ends the claim that the subpath is whole, so MoveTo sets that flag only
// after its own flush.
void VisiblePieces::Flush(bool closed) {
  if (piece_.size() >= 4) sink_(piece_, pieceAlong_, closed);
  piece_.clear();
  wholeSubpath_ = false;
}

void VisiblePieces::MoveTo(double x, double y) {
  Flush();
  sx_ = cx_ = x;
  sy_ = cy_ = y;
  open_ = true;
  wholeSubpath_ = true;
}

void VisiblePieces::LineTo(double x, double y) {
  // A line after a close starts a new subpath at the current point.
  if (!open_) MoveTo(cx_, cy_);
  const double dx = x - cx_, dy = y - cy_;
  const double length = std::hypot(dx, dy);
  // The part [t0, t1] of the segment inside the box (Liang-Barsky).
  double t0 = 0, t1 = 1;
  // Negative p means the segment enters across this edge and raises t0; positive p means it leaves
  // and lowers t1. From x = -10 to 30 with a box from 0 to 10, the left edge gives t0 = 0.25 and
  // the right edge t1 = 0.5. With p = 0 the segment is parallel and counts only if it lies on the
  // inner side.
  const auto limit = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  const bool seen = limit(-dx, cx_ - box_.left) && limit(dx, box_.right - cx_) &&
                    limit(-dy, cy_ - box_.top) && limit(dy, box_.bottom - cy_) && t0 <= t1;
  // A segment that is unseen or starts outside cannot continue the gathered piece.
  if (!seen || t0 > 0) {
    Flush();
  }
  if (seen) {
    if (piece_.empty()) {
      piece_.push_back(cx_ + t0 * dx);
      piece_.push_back(cy_ + t0 * dy);
      pieceAlong_ = along_ + t0 * length;
    }
    piece_.push_back(cx_ + t1 * dx);
    piece_.push_back(cy_ + t1 * dy);
    // The point count is one more than the segments, so a limit of 2 ends the piece at its third
    // point. The next segment then starts a new piece at that same point.
    if (t1 < 1 || (maxSegments_ != 0 && piece_.size() / 2 > maxSegments_)) Flush();
  }
  // Counts the full length, hidden parts included, and is not reset by MoveTo, so it runs on
  // across subpaths.
  along_ += length;
  cx_ = x;
  cy_ = y;
}

void VisiblePieces::Close() {
  if (!open_) return;
  const bool whole = wholeSubpath_;
  if (cx_ != sx_ || cy_ != sy_) LineTo(sx_, sy_);
  // The closing line may itself leave the box or reach the segment limit, which clears the flag;
  // the flag is therefore read again after it. A cut subpath is handed on as open pieces.
  Flush(whole && wholeSubpath_);
  open_ = false;
}

// MoveTo and Close hand on what came before them, but an open subpath at the end stays in piece_
// until this call.
void VisiblePieces::Finish() { Flush(); }

}  // namespace qsx::gdi
