#include "platform/gdi/shape_geometry.h"

#include <cmath>
#include <numbers>

namespace qsx::gdi {

namespace {

// Dash patterns of the styled one-pixel pens, in pixels on and off.
constexpr double kDashPattern[] = {18, 6};
constexpr double kDotPattern[] = {3, 3};
constexpr double kDashDotPattern[] = {9, 6, 3, 6};
constexpr double kDashDotDotPattern[] = {9, 3, 3, 3, 3, 3};
constexpr double kAlternatePattern[] = {1, 1};

}  // namespace

PenSpec PenOf(const DrawState& s) {
  PenSpec p;
  if (s.pen == nullptr || s.pen->style == kPsNull) return p;
  p.visible = true;
  p.color = s.pen->color & 0x00FFFFFF;
  // A pen of width 0 or 1 is a cosmetic pen: one device pixel, whatever the
  // scale, so it never vanishes.
  p.hairline = s.pen->width <= 1;
  p.width = p.hairline ? 1.0 : std::min<double>(s.pen->width, kMaxPenWidth);
  p.offset = std::fmod(p.width, 2.0) == 1.0 ? 0.5 : 0.0;
  if (s.pen->style == kPsInsideFrame) {
    p.insetLow = p.insetHigh = p.width / 2;
  } else {
    // The outline runs through the first and the last pixel of the box.
    p.insetLow = p.offset;
    p.insetHigh = 1.0 - p.offset;
  }
  if (p.hairline) {
    switch (s.pen->style) {
      case kPsDash:
        p.dashes = kDashPattern;
        break;
      case kPsDot:
        p.dashes = kDotPattern;
        break;
      case kPsDashDot:
        p.dashes = kDashDotPattern;
        break;
      case kPsDashDotDot:
        p.dashes = kDashDotDotPattern;
        break;
      case kPsUserStyle:
        p.dashes = kDotPattern;
        break;
      case kPsAlternate:
        p.dashes = kAlternatePattern;
        break;
      default:
        break;
    }
  }
  return p;
}

Box OutlineBox(Rect r, const PenSpec& pen) {
  if (!pen.visible) return Box{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)};
  Box b{Coord(r.left) + pen.insetLow, Coord(r.top) + pen.insetLow, Coord(r.right) - pen.insetHigh,
        Coord(r.bottom) - pen.insetHigh};
  // A box thinner than the pen collapses to its middle line.
  if (b.right < b.left) b.left = b.right = (b.left + b.right) / 2;
  if (b.bottom < b.top) b.top = b.bottom = (b.top + b.bottom) / 2;
  return b;
}

double RadialAngle(const Box& b, double px, double py) {
  const double dx = px - b.Cx(), dy = py - b.Cy();
  if (dx == 0 && dy == 0) return 0;
  const double rx = b.Rx(), ry = b.Ry();
  if (rx == 0 || ry == 0) return std::atan2(dy, dx);
  return std::atan2(dy * rx, dx * ry);
}

double CounterClockwiseSweep(double a0, double a1) {
  double sweep = std::fmod(a0 - a1, 2 * std::numbers::pi);
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  if (sweep < 1e-9) sweep = 2 * std::numbers::pi;
  return -sweep;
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

void ExcludeLastPixel(std::vector<double>& xy) {
  const size_t n = xy.size();
  auto direction = [&](size_t from, size_t to, double& ux, double& uy) {
    const double dx = xy[to] - xy[from], dy = xy[to + 1] - xy[from + 1];
    const double len = std::hypot(dx, dy);
    ux = len > 0 ? dx / len : 0;
    uy = len > 0 ? dy / len : 0;
  };
  double sx, sy, ex, ey;
  direction(0, 2, sx, sy);
  direction(n - 4, n - 2, ex, ey);
  xy[0] -= 0.5 * sx;
  xy[1] -= 0.5 * sy;
  xy[n - 2] -= 0.5 * ex;
  xy[n - 1] -= 0.5 * ey;
}

}  // namespace qsx::gdi
