// How the shapes of the drawing calls sit on the pixel grid, whatever device
// draws them: coordinates held in range, the pen as a device strokes it
// (cosmetic one-pixel pens, dash patterns, where an outline runs inside a
// shape's box), and the radials and counter-clockwise sweeps of arcs and pies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"

namespace qsx::gdi {

// Rasterisers keep coordinates in fixed point (cairo in 24.8); values from a
// file are held well inside that so that a wild coordinate draws off the
// surface instead of wrapping around.
constexpr double kCoordLimit = 4194304.0;
constexpr double kMaxPenWidth = 65536.0;

inline double Coord(double v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// right - left without overflow.
inline int64_t Extent(int32_t low, int32_t high) { return int64_t{high} - low; }

// The pen as a device strokes it.
struct PenSpec {
  bool visible = false;
  bool hairline = true;
  double width = 1;
  // Moves outlines onto pixel centres, so that a one-pixel line covers whole
  // pixels.
  double offset = 0;
  // From the left/top and right/bottom edge of a shape's box to its outline.
  double insetLow = 0;
  double insetHigh = 0;
  ColorRef color = 0;
  std::span<const double> dashes;
};

// The pen of the call; invisible when there is none or it is a null pen.
PenSpec PenOf(const DrawState& s);

// Styled lines fill their gaps with the background colour in opaque mode.
inline bool FillsGaps(const PenSpec& pen, const DrawState& s) {
  return !pen.dashes.empty() && s.bkMode == kOpaque;
}

// The box an outline runs along, for a shape whose box is r.
struct Box {
  double left, top, right, bottom;
  double Cx() const { return (left + right) / 2; }
  double Cy() const { return (top + bottom) / 2; }
  double Rx() const { return std::max(0.0, (right - left) / 2); }
  double Ry() const { return std::max(0.0, (bottom - top) / 2); }
};

Box OutlineBox(Rect r, const PenSpec& pen);

// The parametric angle of the ellipse point on the radial through p.
double RadialAngle(const Box& b, double px, double py);

// Counter-clockwise sweep (negative, y down) from a0 to a1; equal angles give a
// whole turn, as the platform draws a full ellipse for them.
double CounterClockwiseSweep(double a0, double a1);

// The points as x, y pairs, held in range and moved by `offset` (a pen's
// offset onto pixel centres).
std::vector<double> OffsetPoints(std::span<const Point> points, double offset);

// A one-pixel line covers its first pixel and leaves out its last: move both
// ends half a pixel back along the line. `xy` holds two points or more.
void ExcludeLastPixel(std::vector<double>& xy);

}  // namespace qsx::gdi
