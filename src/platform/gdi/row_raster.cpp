/*
 * Fills outlines by scanning one row of pixels at a time, and bounds beforehand how many edge
 * crossings an outline can have. Both jobs go through RowsOf, so the bound counts an edge in the
 * same rows as a fill would. The fill sorts the edges by first row, keeps those that meet the
 * current row, sorts their crossings with its centre line and writes the spans between them.
 */
#include "platform/gdi/row_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qsx::gdi {

namespace {

// The rows [first, last) of `edge` within [top, bottom): those whose centre
// line y + 0.5 lies in [upper end, lower end). Empty for a level edge.
struct RowSpan {
  int64_t first = 0;
  int64_t last = 0;
};

// An edge from y = 1.2 to y = 3.7 gives first = ceil(0.7) = 1 and last = ceil(3.2) = 4, so rows 1
// to 3. Because the lower end is excluded, two edges that follow each other downwards share no row
// at their joint.
RowSpan RowsOf(const Edge& e, int32_t top, int32_t bottom) {
  const double upper = std::min(e.y0, e.y1);
  const double lower = std::max(e.y0, e.y1);
  if (!(upper < lower)) return {};  // level, or not a number
  // Clamped while still a double, so that the casts below stay in range for far coordinates.
  const double first = std::max<double>(top, std::ceil(upper - 0.5));
  const double last = std::min<double>(bottom, std::ceil(lower - 0.5));
  if (!(first < last)) return {};
  return {static_cast<int64_t>(first), static_cast<int64_t>(last)};
}

struct ActiveEdge {
  double x;      // at the upper end
  double y;      // the upper end
  double slope;  // dx / dy
  int64_t last;  // the row below the edge's last one
  int32_t dir;   // +1 running down, -1 running up
};

struct Crossing {
  double x;
  int32_t dir;
};

}  // namespace

double CrossingBound(std::span<const Edge> edges, int32_t top, int32_t bottom) {
  if (bottom <= top) return 0;
  // Holds the change in active edges from row to row; the extra slot takes the decrement of an
  // edge that lasts to the bottom.
  std::vector<int64_t> starts(static_cast<size_t>(int64_t{bottom} - top) + 1, 0);
  for (const Edge& e : edges) {
    const RowSpan rows = RowsOf(e, top, bottom);
    if (rows.first >= rows.last) continue;
    ++starts[static_cast<size_t>(rows.first - top)];
    --starts[static_cast<size_t>(rows.last - top)];
  }
  double bound = 0;
  int64_t active = 0;
  for (size_t row = 0; row + 1 < starts.size(); ++row) {
    active += starts[row];
    // Four active edges add 4 × 3 / 2 = 6 pairs.
    bound += static_cast<double>(active) * static_cast<double>(active - 1) / 2;
  }
  return bound;
}

void RasteriseRows(std::span<const Edge> edges, bool winding, Rect box, uint8_t* out,
                   int64_t stride) {
  if (box.IsEmpty()) return;
  const size_t width = static_cast<size_t>(box.Width());
  for (int32_t y = box.top; y < box.bottom; ++y)
    std::memset(out + (int64_t{y} - box.top) * stride, 0, width);

  // Edges left and right of the box count too: they decide what is inside.
  struct Pending {
    int64_t first;
    ActiveEdge edge;
  };
  std::vector<Pending> pending;
  for (const Edge& e : edges) {
    const RowSpan rows = RowsOf(e, box.top, box.bottom);
    if (rows.first >= rows.last) continue;
    // Each edge is turned to run downwards, and dir remembers its own direction for the winding
    // rule. RowsOf has dropped level edges, so yb - ya is above zero.
    const bool down = e.y1 > e.y0;
    const double xa = down ? e.x0 : e.x1, ya = down ? e.y0 : e.y1;
    const double xb = down ? e.x1 : e.x0, yb = down ? e.y1 : e.y0;
    pending.push_back(
        {rows.first, ActiveEdge{xa, ya, (xb - xa) / (yb - ya), rows.last, down ? 1 : -1}});
  }
  std::sort(pending.begin(), pending.end(),
            [](const Pending& a, const Pending& b) { return a.first < b.first; });

  std::vector<ActiveEdge> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (int64_t y = box.top; y < box.bottom; ++y) {
    std::erase_if(active, [y](const ActiveEdge& e) { return e.last <= y; });
    while (next < pending.size() && pending[next].first <= y)
      active.push_back(pending[next++].edge);
    if (active.empty()) {
      // Rows skipped here are already zero from the clearing above.
      if (next == pending.size()) break;
      continue;
    }
    const double centre = static_cast<double>(y) + 0.5;
    crossings.clear();
    // Worked out from the upper end for each row, so rounding errors do not add up down a long
    // edge.
    for (const ActiveEdge& e : active) crossings.push_back({e.x + (centre - e.y) * e.slope, e.dir});
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });

    uint8_t* row = out + (y - box.top) * stride;
    int32_t inside = 0;
    double spanStart = 0;
    for (const Crossing& c : crossings) {
      const bool wasIn = winding ? inside != 0 : (inside & 1) != 0;
      inside += winding ? c.dir : 1;
      const bool isIn = winding ? inside != 0 : (inside & 1) != 0;
      if (!wasIn && isIn) {
        spanStart = c.x;
      } else if (wasIn && !isIn) {
        // Pixels whose centre lies in [spanStart, c.x).
        const double from = std::max<double>(box.left, std::ceil(spanStart - 0.5));
        // A span from 2.3 to 5.5 fills pixels 2, 3 and 4; the centre at 5.5 is left out.
        const double to = std::min<double>(box.right, std::ceil(c.x - 0.5));
        if (from < to)
          std::memset(row + (static_cast<int64_t>(from) - box.left), 255,
                      static_cast<size_t>(to - from));
      }
    }
  }
}

}  // namespace qsx::gdi
