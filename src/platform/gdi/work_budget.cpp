#include "platform/gdi/work_budget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/row_raster.h"

namespace qsx::gdi {

// Measured with bench/work_bench.cpp on cairo images of 1024 x 768, where a
// unit is about a nanosecond. A call and a byte of text weigh what they cost
// where they cost most: a call in a PDF or SVG document (about 3 us and half a
// kilobyte kept until the page ends), a byte of text that opens a run of its
// own and is written out as one (`qsx text --json`).
const WorkWeights kWorkWeights = {
    .entry = 25,
    .record = 40,
    .call = 4000,
    .point = 5,
    .edgeRow = 25,
    .crossing = 1,
    .dash = 420,
    .pixel = 0.5,
    .bitmapPixel = 1.2,
    .textByte = 300,
};

WorkCount& WorkCount::operator+=(const WorkCount& o) {
  entries += o.entries;
  records += o.records;
  calls += o.calls;
  points += o.points;
  edgeRows += o.edgeRows;
  crossings += o.crossings;
  dashes += o.dashes;
  pixels += o.pixels;
  bitmapPixels += o.bitmapPixels;
  textBytes += o.textBytes;
  return *this;
}

WorkBudget::WorkBudget(int64_t units, Size slide) : limit_(units) {
  // A slide twice as large pays twice for each row and four times for each
  // pixel: count them as the reference slide would.
  lineScale_ = 1;
  if (slide.cx > 0 && slide.cy > 0) {
    lineScale_ = std::max(static_cast<double>(kReferenceSlide.cx) / slide.cx,
                          static_cast<double>(kReferenceSlide.cy) / slide.cy);
  }
  pixelScale_ = lineScale_ * lineScale_;
}

double WorkBudget::Units(const WorkCount& c) const {
  const WorkWeights& w = kWorkWeights;
  return static_cast<double>(c.entries) * w.entry + static_cast<double>(c.records) * w.record +
         static_cast<double>(c.calls) * w.call + static_cast<double>(c.points) * w.point +
         c.edgeRows * lineScale_ * w.edgeRow + c.crossings * lineScale_ * w.crossing +
         c.dashes * lineScale_ * w.dash + c.pixels * pixelScale_ * w.pixel +
         c.bitmapPixels * w.bitmapPixel + static_cast<double>(c.textBytes) * w.textByte;
}

WorkCount WorkBudget::OnReferenceSlide(const WorkCount& count) const {
  WorkCount c = count;
  c.edgeRows *= lineScale_;
  c.crossings *= lineScale_;
  c.dashes *= lineScale_;
  c.pixels *= pixelScale_;
  return c;
}

bool WorkBudget::Take(const WorkCount& count) {
  if (spent_) return false;
  const double units = Units(count);
  // Not a number counts as too much.
  if (!(used_ + units <= static_cast<double>(limit_))) {
    spent_ = true;
    refused_ = count;
    return false;
  }
  used_ += units;
  taken_ += count;
  return true;
}

namespace {

double Clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }

double Area(const Rect& a, const Rect& b) {
  const double w = std::min<double>(a.right, b.right) - std::max<double>(a.left, b.left);
  const double h = std::min<double>(a.bottom, b.bottom) - std::max<double>(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Rows of [y0, y1] inside [top, bottom].
double RowsWithin(double y0, double y1, double top, double bottom) {
  const double low = std::max(std::min(y0, y1), top);
  const double high = std::min(std::max(y0, y1), bottom);
  return high > low ? high - low : 0;
}

// The rows an outline's edges cross, and the pairs of edges that share a row,
// within the rows [top, bottom). Each edge's rows are widened by `reach` (a
// stroke's half width).
struct RowLoad {
  double edgeRows = 0;
  double pairs = 0;
};

RowLoad LoadOf(std::span<const Edge> edges, double top, double bottom, double reach) {
  RowLoad load;
  if (!(bottom > top) || edges.empty()) return load;
  std::vector<Edge> rows;
  rows.reserve(edges.size());
  for (const Edge& e : edges) {
    const double y0 = std::min(e.y0, e.y1) - reach, y1 = std::max(e.y0, e.y1) + reach;
    const double n = RowsWithin(y0, y1, top, bottom);
    if (n <= 0) continue;
    load.edgeRows += n;
    rows.push_back(Edge{0, std::max(y0, top), 0, std::min(y1, bottom)});
  }
  const double n = static_cast<double>(rows.size());
  const double height = bottom - top;
  // Few edges: every pair on every row bounds it closely enough, and costs
  // nothing to count.
  if (n * (n - 1) / 2 * height <= 1 << 16) {
    load.pairs = std::min(n * (n - 1) / 2 * height, load.edgeRows * (n - 1) / 2);
    return load;
  }
  // Each edge spans at least one row here, so the rows are counted by the
  // same rule as the crossings of the row rasteriser.
  const auto first = static_cast<int32_t>(std::floor(top));
  const auto last = static_cast<int32_t>(std::ceil(bottom));
  load.pairs = CrossingBound(rows, first, last);
  return load;
}

// The part [t0, t1] of the segment a-b inside `box` (Liang-Barsky); false
// when none.
bool ClipSegment(double ax, double ay, double bx, double by, double left, double top, double right,
                 double bottom, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = bx - ax, dy = by - ay;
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
  return limit(-dx, ax - left) && limit(dx, right - ax) && limit(-dy, ay - top) &&
         limit(dy, bottom - ay) && t0 <= t1;
}

}  // namespace

WorkCount FillCost(std::span<const Point> points, const Rect& visible, double lineScale) {
  const std::span<const Point> outlines[] = {points};
  return FillCost(outlines, visible, lineScale);
}

WorkCount FillCost(std::span<const std::span<const Point>> outlines, const Rect& visible,
                   double lineScale) {
  WorkCount c;
  c.calls = 1;
  std::vector<Edge> edges;
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const std::span<const Point> points : outlines) {
    c.points += static_cast<int64_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      edges.push_back(Edge{double(a.x), double(a.y), double(b.x), double(b.y)});
      left = std::min<double>(left, a.x);
      right = std::max<double>(right, a.x);
      top = std::min<double>(top, a.y);
      bottom = std::max<double>(bottom, a.y);
    }
  }
  if (edges.size() < 2 || visible.IsEmpty()) return c;
  const double rowsTop = std::max<double>(top, visible.top);
  const double rowsBottom = std::min<double>(bottom, visible.bottom);
  const RowLoad load = LoadOf(edges, rowsTop, rowsBottom, 0);
  c.edgeRows = load.edgeRows;
  // Beyond the crowded bound a device fills row by row and pays for the
  // rows, not the crossings.
  c.crossings = std::min(load.pairs, kCrowdedCrossings / lineScale);
  const double w = std::min<double>(right, visible.right) - std::max<double>(left, visible.left);
  c.pixels = w > 0 && rowsBottom > rowsTop ? w * (rowsBottom - rowsTop) : 0;
  return c;
}

namespace {

// Dash segments of `dashes` (on, off, on, ...) along `length`, each counted
// once for every dot's length of it: a device pays for a dash by its ink as
// much as for being one.
double DashSegments(double length, std::span<const double> dashes) {
  constexpr double kDotLength = 3;
  double period = 0;
  double weight = 0;
  for (size_t i = 0; i < dashes.size(); ++i) {
    period += dashes[i];
    if (i % 2 == 0) weight += 1 + dashes[i] / kDotLength;
  }
  if (!(period > 0)) return 0;
  return length / period * weight;
}

// The device pixels of the box around `edges`, widened by `reach`, that lie
// in `visible`.
double BoxPixels(std::span<const Edge> edges, double reach, const Rect& visible) {
  if (edges.empty()) return 0;
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const Edge& e : edges) {
    left = std::min({left, e.x0, e.x1});
    right = std::max({right, e.x0, e.x1});
    top = std::min({top, e.y0, e.y1});
    bottom = std::max({bottom, e.y0, e.y1});
  }
  const double w =
      std::min<double>(right + reach, visible.right) - std::max<double>(left - reach, visible.left);
  const double h =
      std::min<double>(bottom + reach, visible.bottom) - std::max<double>(top - reach, visible.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

WorkCount StrokeCost(std::span<const Point> points, bool closed, double width,
                     std::span<const double> dashes, const Rect& visible, double lineScale) {
  WorkCount c;
  c.calls = 1;
  c.points = static_cast<int64_t>(points.size());
  if (points.size() < 2 || visible.IsEmpty()) return c;
  width = std::max(1.0, width);
  // What a pen this wide can reach of the visible part.
  const double margin = width / 2 + 2;
  const double left = visible.left - margin, right = visible.right + margin;
  const double top = visible.top - margin, bottom = visible.bottom + margin;
  std::vector<Edge> seen;
  // Where the runs of consecutive seen segments end in `seen`.
  std::vector<size_t> breaks;
  double length = 0;
  const size_t segments = closed ? points.size() : points.size() - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    double t0, t1;
    if (!ClipSegment(a.x, a.y, b.x, b.y, left, top, right, bottom, t0, t1)) {
      if (breaks.empty() || breaks.back() != seen.size()) breaks.push_back(seen.size());
      continue;
    }
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const Edge e{a.x + t0 * dx, a.y + t0 * dy, a.x + t1 * dx, a.y + t1 * dy};
    length += std::hypot(e.x1 - e.x0, e.y1 - e.y0);
    if (t0 > 0 && (breaks.empty() || breaks.back() != seen.size())) breaks.push_back(seen.size());
    seen.push_back(e);
    if (t1 < 1) breaks.push_back(seen.size());
  }
  breaks.push_back(seen.size());
  // A stroke is outlined on both sides of its segments: twice the edges,
  // four times the pairs.
  const RowLoad load = LoadOf(seen, visible.top, visible.bottom, width / 2);
  c.edgeRows = 2 * load.edgeRows;
  if (load.pairs * lineScale <= kCrowdedCrossings) {
    c.crossings = 4 * load.pairs;
    c.pixels = BoxPixels(seen, width / 2, visible);
  } else {
    // Run by run: each meets only its own few segments, and each is
    // composited over its own box, twice (its mask is made, then painted).
    constexpr double kPassesPerRun = 2;
    c.crossings = 2 * load.edgeRows * (kCrowdedStrokeRun - 1);
    size_t start = 0;
    for (const size_t end : breaks) {
      for (size_t from = start; from < end; from += kCrowdedStrokeRun) {
        const size_t to = std::min(end, from + kCrowdedStrokeRun);
        c.pixels += kPassesPerRun * BoxPixels(std::span<const Edge>(seen).subspan(from, to - from),
                                              width / 2, visible);
      }
      start = end;
    }
  }
  c.dashes = DashSegments(length, dashes);
  return c;
}

WorkCount BoxFillCost(const Rect& box, const Rect& visible) {
  WorkCount c;
  c.calls = 1;
  const Rect b = box.Normalized();
  const double rows = RowsWithin(b.top, b.bottom, visible.top, visible.bottom);
  c.edgeRows = 2 * rows;
  c.crossings = rows;
  c.pixels = Area(b, visible);
  return c;
}

WorkCount BoxStrokeCost(const Rect& box, double width, std::span<const double> dashes,
                        const Rect& visible) {
  WorkCount c;
  c.calls = 1;
  width = std::max(1.0, width);
  const Rect b = box.Normalized();
  const double margin = width / 2 + 2;
  const double left = std::max(b.left - margin, visible.left - margin);
  const double right = std::min(b.right + margin, visible.right + margin);
  const double top = std::max(b.top - margin, visible.top - margin);
  const double bottom = std::min(b.bottom + margin, visible.bottom + margin);
  if (!(right > left) || !(bottom > top)) return c;
  // A convex outline within a box is never longer than the box's border.
  const double length = 2 * ((right - left) + (bottom - top));
  const double rows = bottom - top;
  c.edgeRows = 4 * rows;
  c.crossings = 6 * rows;
  c.pixels = Clamp(length * width, 0, Area(visible, visible));
  c.dashes = DashSegments(length, dashes);
  return c;
}

WorkCount BlitCost(const Rect& dest, double bitmapPixels, const Rect& visible) {
  WorkCount c;
  c.calls = 1;
  c.pixels = Area(dest.Normalized(), visible);
  c.bitmapPixels = std::max(0.0, bitmapPixels);
  return c;
}

WorkCount TextCost(size_t bytes, double emPixels, const Rect& visible) {
  WorkCount c;
  c.calls = 1;
  c.textBytes = static_cast<int64_t>(bytes);
  const double em = std::max(0.0, emPixels);
  c.pixels = std::min(static_cast<double>(bytes) * em * em, Area(visible, visible));
  return c;
}

}  // namespace qsx::gdi
