// How the shapes of the drawing calls sit on the pixel grid, whatever device
// draws them: coordinates held in range, the pen as a device strokes it
// (cosmetic one-pixel pens, dash patterns, where an outline runs inside a
// shape's box), the radials and counter-clockwise sweeps of arcs and pies,
// the outlines of the shapes as the paths a device fills and strokes (arcs as
// curves), and where a bitmap call's source lies.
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

// Where a device builds the path of a shape: the outlines below are lowered
// to these calls, so that every device draws the same curves. Coordinates are
// the device's.
class PathSink {
 public:
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void Close() = 0;
  // A closed rectangle, as the device makes one (from its top left corner,
  // along the top first).
  virtual void Rectangle(double x, double y, double width, double height) = 0;

 protected:
  ~PathSink() = default;
};

// An elliptic arc as cubic Béziers of at most a quarter turn each: centre
// (cx, cy), radii (rx, ry), from parametric angle a0 through the signed sweep
// (y down: a negative sweep runs counter-clockwise on screen); it starts with
// a move, or with a line from the current point.
void AppendArc(PathSink& path, double cx, double cy, double rx, double ry, double a0, double sweep,
               bool moveFirst);
// The outlines of the shape calls on the rectangle `r`, along the box the
// pen's outline runs on (OutlineBox): a rounded rectangle whose corner ellipse
// is cornerWidth by cornerHeight (a plain one without corners), an ellipse,
// and the arc and the pie from the radial through `start` counter-clockwise
// to the radial through `end` (the pie closed through the centre), the radial
// points moved by the pen's offset as the outline is.
void AppendRoundRect(PathSink& path, Rect r, const PenSpec& pen, int32_t cornerWidth,
                     int32_t cornerHeight);
void AppendEllipse(PathSink& path, Rect r, const PenSpec& pen);
void AppendArcOutline(PathSink& path, Rect r, Point start, Point end, const PenSpec& pen);
void AppendPieOutline(PathSink& path, Rect r, Point start, Point end, const PenSpec& pen);
// Points as x, y pairs (two or more) joined by lines, closed or open; and as
// Bézier curves (a start point and three points a curve).
void AppendLines(PathSink& path, std::span<const double> xy, bool closed);
void AppendBeziers(PathSink& path, std::span<const double> xy);
// A path of the device context, held in range and moved by `offset`; a line,
// curve or close before the first move is left out.
void AppendPathData(PathSink& path, const PathData& data, double offset);
// The closed polygons of a region's outline, held in range; answers how many
// points they have.
size_t AppendRegionOutline(PathSink& path, const Region& region);

// Where a bitmap call's source lies in a DIB of its header's size, whose y
// runs up from its bottom row: its edges in pixels counted from the left and
// from the top row (a reversed pair mirrors), and the whole pixels of the DIB
// they reach. Empty for a DIB or source of no size, or one wholly outside.
struct DibSource {
  Box edges{};
  Rect pixels;
  bool Empty() const { return pixels.IsEmpty(); }
};
DibSource DibSourceOf(const BitmapInfoHeader& header, int32_t srcX, int32_t srcY, int32_t srcWidth,
                      int32_t srcHeight);
// Whether a blit of a source `srcWidth` by `srcHeight` into `dest` keeps its
// size (mirrored or not): then it is never smoothed.
bool KeepsSize(Rect dest, int64_t srcWidth, int64_t srcHeight);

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
