// Filling outlines one device row at a time, for outlines whose edges cross
// each other so often that a rasteriser which keeps its edges in order (as
// cairo's do) would pay for every crossing: n edges that all meet cost n².
#pragma once

#include <cstdint>
#include <span>

#include "platform/gdi/types.h"

namespace qsx::gdi {

// One edge of an outline in device pixels, in either direction.
struct Edge {
  double x0, y0, x1, y1;
};

// Beyond this bound on the crossings (see CrossingBound) an outline counts as
// crowded, and a device that keeps its edges in order fills it row by row. A
// star of about 500 points across a slide reaches it; the outlines of drawings
// stay far below.
constexpr double kCrowdedCrossings = 1 << 25;
// A crowded outline is stroked this many segments at a time, so that the
// joins stay while the crossings of each stroke are few.
constexpr int kCrowdedStrokeRun = 8;

// An upper bound on the crossings of edges within the device rows [top,
// bottom): per row, every pair of edges that the row's centre line meets.
// Grows with edges × rows for any outline, with edges² × rows for one whose
// edges all meet. O(edges + rows).
double CrossingBound(std::span<const Edge> edges, int32_t top, int32_t bottom);

// Writes 255 to each pixel of `box` whose centre lies inside the outline by
// the fill rule (nonzero winding or alternate), 0 to every other pixel.
// `out` is the pixel at (box.left, box.top), rows `stride` bytes apart. The
// work is O(edges + rows × (active edges × log + covered pixels)), whatever
// the crossings.
void RasteriseRows(std::span<const Edge> edges, bool winding, Rect box, uint8_t* out,
                   int64_t stride);

}  // namespace qsx::gdi
