// Outlines whose edges cross often, on images. cairo keeps the edges of each
// row in order and pays for every crossing of two edges: an outline of n edges
// that all meet costs n² (a 64,000-point star takes minutes). Such an outline
// is filled row by row instead (row_raster.h) and stroked a few segments at a
// time, at a cost of edges × rows.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/row_raster.h"
#include "platform/gdi/shape_geometry.h"
#include "platform/gdi/types.h"

namespace qsx::gdi {

// The current path of a cairo context on an image, flattened: its segments in
// user space and its edges (every subpath closed) in device pixels.
class CrowdedOutline {
 public:
  // The outline when its edges may cross more often than cairo should pay
  // for, else null. `edgeHint` bounds the path's edges when it has no curves
  // (0: unknown), so that small shapes are let through without a copy.
  static std::unique_ptr<CrowdedOutline> Of(cairo_t* cr, size_t edgeHint);

  const cairo_path_t& Path() const { return *path_; }
  std::span<const Edge> Edges() const { return edges_; }
  // The device pixels the outline can cover.
  Rect Box() const { return box_; }

 private:
  struct PathDeleter {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
  };
  using FlatPath = std::unique_ptr<cairo_path_t, PathDeleter>;

  explicit CrowdedOutline(FlatPath path) : path_(std::move(path)) {}

  void CollectEdges(cairo_t* cr);
  Rect BoundingBox(Rect reach) const;

  FlatPath path_;
  std::vector<Edge> edges_;
  Rect box_;
};

// The pixels of `outline` by its rule as an 8-bit mask of its box; null when
// there is nothing to cover or no memory for it.
cairo_surface_t* RowMask(const CrowdedOutline& outline, bool winding);

// Paints the source of `cr` through `mask`, whose top left pixel lies at
// device (x, y).
void PaintThrough(cairo_t* cr, cairo_surface_t* mask, int32_t x, int32_t y);

// Paints the source of `cr` on the pixels of `outline` by the fill rule.
void FillByRows(cairo_t* cr, const CrowdedOutline& outline, bool winding);

// Strokes `outline` (the crowded outline of the current path, which this
// drops) with the pen, a few segments at a time; the pen's width, joins and
// caps are set on `cr` already.
void StrokeInRuns(cairo_t* cr, const DrawState& s, const PenSpec& pen,
                  const CrowdedOutline& outline);

}  // namespace qsx::gdi
