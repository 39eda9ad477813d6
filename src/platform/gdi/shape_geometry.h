// How the shapes of the drawing calls sit on the pixel grid, whatever device
// draws them: coordinates held in range, the pen as a device strokes it
// (cosmetic one-pixel pens, dash patterns, where an outline runs inside a
// shape's box), and the radials and counter-clockwise sweeps of arcs and pies.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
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

// Device units of one pixel of the view on a device of `logPixelsX` dots per
// inch: max(1, logPixelsX / 96).
double ViewPixel(int32_t logPixelsX);

// The pen as a device strokes it.
struct PenSpec {
  bool visible = false;
  bool hairline = true;
  double width = 1;
  // Moves outlines onto pixel centres, so that a one-pixel line covers whole
  // pixels (for a one-unit pen: onto the centres of the view's pixels).
  double offset = 0;
  // From the left/top and right/bottom edge of a shape's box to its outline.
  double insetLow = 0;
  double insetHigh = 0;
  ColorRef color = 0;
  // The dash pattern, on and off lengths in device units; none for a solid pen.
  std::span<const double> Dashes() const {
    return std::span<const double>(dashes).first(dashCount);
  }
  double DashPeriod() const;

  std::array<double, 6> dashes{};
  size_t dashCount = 0;
};

// The pen of the call on a device of `logPixelsX` dots per inch; invisible
// when there is none or it is a null pen. A one-unit (cosmetic) pen is one
// pixel of the view wide, ViewPixel(logPixelsX) device units (never less than
// one), and its dashes are as long as the view's (logPixelsX / 96 device units
// a pixel): printed outlines look like those on the screen.
PenSpec PenOf(const DrawState& s, int32_t logPixelsX = kViewDpi);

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

// A one-unit line covers its first pixel and leaves out its last: move both
// ends half a pixel back along the line (`pixel` device units: a pixel of the
// view). `xy` holds two points or more.
void ExcludeLastPixel(std::vector<double>& xy, double pixel = 1.0);

// Cuts a flattened outline to a box before it is stroked, so that a stroke
// costs what can be seen of it, however far its segments reach: dashing or
// stroking the whole of an outline thrown far past the device makes dashes
// by the million. The pieces inside the box go to the sink with the length of
// the outline before them, so that a dash pattern whose phase is set from that
// length runs on as it would along the whole outline.
class VisiblePieces {
 public:
  // `xy`: the piece's points as x, y pairs (two points or more); `along`: the
  // outline's length before the first; `closed`: the piece is a whole closed
  // subpath (stroke it closed, with its join).
  using Sink = std::function<void(std::span<const double> xy, double along, bool closed)>;

  // `maxSegments` ends a piece after that many segments (0: no limit).
  VisiblePieces(const Box& box, size_t maxSegments, Sink sink);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // Closes the subpath (back to its first point).
  void Close();
  // Hands on the last piece.
  void Finish();

 private:
  void Flush(bool closed = false);

  Box box_;
  size_t maxSegments_;
  Sink sink_;
  std::vector<double> piece_;
  double along_ = 0;       // length of the outline up to the current point
  double pieceAlong_ = 0;  // ... up to the start of the piece
  double sx_ = 0, sy_ = 0, cx_ = 0, cy_ = 0;
  bool open_ = false;
  bool wholeSubpath_ = false;  // the piece started with the subpath and never left the box
};

}  // namespace qsx::gdi
