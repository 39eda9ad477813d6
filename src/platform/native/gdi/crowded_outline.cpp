#include "platform/native/gdi/crowded_outline.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/native/gdi/cairo_device.h"

namespace qsx::gdi {

namespace {

// The device pixels that drawing on `cr` can reach: its clip, within its
// target.
Rect ReachableBox(cairo_t* cr) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  double xs[] = {x1, x2, x1, x2}, ys[] = {y1, y1, y2, y2};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
  cairo_surface_t* target = cairo_get_target(cr);
  const double width = cairo_image_surface_get_width(target);
  const double height = cairo_image_surface_get_height(target);
  const auto low = [](const double* v) {
    return std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
  };
  const auto high = [](const double* v) {
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
  };
  return Rect{static_cast<int32_t>(std::clamp(std::floor(low(xs)), 0.0, width)),
              static_cast<int32_t>(std::clamp(std::floor(low(ys)), 0.0, height)),
              static_cast<int32_t>(std::clamp(std::ceil(high(xs)), 0.0, width)),
              static_cast<int32_t>(std::clamp(std::ceil(high(ys)), 0.0, height))};
}

}  // namespace

std::unique_ptr<CrowdedOutline> CrowdedOutline::Of(cairo_t* cr, size_t edgeHint) {
  const Rect reach = ReachableBox(cr);
  if (reach.IsEmpty()) return nullptr;
  const double rows = reach.Height();
  if (edgeHint != 0 &&
      static_cast<double>(edgeHint) * static_cast<double>(edgeHint - 1) / 2 * rows <=
          kCrowdedCrossings)
    return nullptr;
  FlatPath path(cairo_copy_path_flat(cr));
  if (path->status != CAIRO_STATUS_SUCCESS) return nullptr;
  auto outline = std::unique_ptr<CrowdedOutline>(new CrowdedOutline(std::move(path)));
  outline->CollectEdges(cr);
  if (CrossingBound(outline->edges_, reach.top, reach.bottom) <= kCrowdedCrossings) return nullptr;
  outline->box_ = outline->BoundingBox(reach);
  return outline;
}

void CrowdedOutline::CollectEdges(cairo_t* cr) {
  double sx = 0, sy = 0, cx = 0, cy = 0;
  bool open = false;
  const auto close = [&] {
    if (open && (cx != sx || cy != sy)) edges_.push_back({cx, cy, sx, sy});
    cx = sx;
    cy = sy;
  };
  for (int i = 0; i < path_->num_data; i += path_->data[i].header.length) {
    const cairo_path_data_t& d = path_->data[i];
    double x = 0, y = 0;
    if (d.header.type != CAIRO_PATH_CLOSE_PATH) {
      x = path_->data[i + 1].point.x;
      y = path_->data[i + 1].point.y;
      cairo_user_to_device(cr, &x, &y);
    }
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO:
        close();
        sx = cx = x;
        sy = cy = y;
        open = true;
        break;
      case CAIRO_PATH_LINE_TO:
        edges_.push_back({cx, cy, x, y});
        cx = x;
        cy = y;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        close();
        break;
      default:
        break;  // a flattened path has no curves
    }
  }
  close();
}

Rect CrowdedOutline::BoundingBox(Rect reach) const {
  double left = reach.right, top = reach.bottom, right = reach.left, bottom = reach.top;
  for (const Edge& e : edges_) {
    left = std::min({left, e.x0, e.x1});
    right = std::max({right, e.x0, e.x1});
    top = std::min({top, e.y0, e.y1});
    bottom = std::max({bottom, e.y0, e.y1});
  }
  const Rect box{
      static_cast<int32_t>(std::clamp(std::floor(left), double(reach.left), double(reach.right))),
      static_cast<int32_t>(std::clamp(std::floor(top), double(reach.top), double(reach.bottom))),
      static_cast<int32_t>(std::clamp(std::ceil(right), double(reach.left), double(reach.right))),
      static_cast<int32_t>(std::clamp(std::ceil(bottom), double(reach.top), double(reach.bottom)))};
  return box.IsEmpty() ? Rect{} : box;
}

// The pixels of `outline` by its rule as an 8-bit mask of its box; null when
// there is nothing to cover or no memory for it.
cairo_surface_t* RowMask(const CrowdedOutline& outline, bool winding) {
  const Rect box = outline.Box();
  if (box.IsEmpty()) return nullptr;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.Width(), box.Height());
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  cairo_surface_flush(mask);
  try {
    RasteriseRows(outline.Edges(), winding, box, cairo_image_surface_get_data(mask),
                  cairo_image_surface_get_stride(mask));
  } catch (const std::bad_alloc&) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

// Paints the source of `cr` through `mask`, whose top left pixel lies at
// device (x, y).
void PaintThrough(cairo_t* cr, cairo_surface_t* mask, int32_t x, int32_t y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, mask, x, y);
  cairo_restore(cr);
}

void FillByRows(cairo_t* cr, const CrowdedOutline& outline, bool winding) {
  if (cairo_surface_t* mask = RowMask(outline, winding)) {
    PaintThrough(cr, mask, outline.Box().left, outline.Box().top);
    cairo_surface_destroy(mask);
  }
}

void StrokeInRuns(cairo_t* cr, const DrawState& s, const PenSpec& pen,
                  const CrowdedOutline& outline) {
  // Runs of a few segments (kCrowdedStrokeRun), so that their joins stay; the
  // dash pattern runs on from run to run. Segments are cut to what the device
  // can show: cairo pays for a stroke's whole length, however little of it is
  // seen.
  cairo_new_path(cr);
  StrokeVisible(cr, s, pen, outline.Path(), kCrowdedStrokeRun);
}

}  // namespace qsx::gdi
