// Vertical colour gradients: over a shape's clip region, and as a slide
// background rendered once into a bitmap and afterwards only stretched.
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"

namespace qsx::player {

// Paints the rows of `box` from topColor down toward bottomColor, one FillRect
// per row. The first row has topColor; bottomColor itself is never reached.
// Rows that lie outside the visible part of `dc` are passed over unpainted. A
// device that paints gradients itself (kSbGradRect: PDF and SVG pages,
// printers) gets them as one shading that has the rows' colours at the rows'
// centres.
void PaintGradientRows(gdi::DeviceContext& dc, const gdi::Rect& box, gdi::ColorRef topColor,
                       gdi::ColorRef bottomColor);

// Paints the gradient over the bounding box of `region`; the caller has
// selected the region as the clip region, so only the shape's inside changes.
// A vector device paints it as one shading: shapes come by the thousand, and
// a rectangle per row of each would make documents of gigabytes.
void FillRegionGradient(gdi::DeviceContext& dc, const gdi::Region& region, gdi::ColorRef topColor,
                        gdi::ColorRef bottomColor);

// The background bitmap of a player. It is made for one pair of colours, one
// size and one kind of device, and is reused while a background asks for the
// same; anything else makes a new one in its place. A background larger than
// one bitmap may be is made at a reduced size (BitmapSize) and stretched: it
// never goes missing. On a vector device the bitmap records its drawing: one
// shading, as a shape's gradient is.
class GradientCache {
 public:
  GradientCache() = default;
  GradientCache(const GradientCache&) = delete;
  GradientCache& operator=(const GradientCache&) = delete;

  // Copies the background gradient into `rect` of `dc`. False only when no
  // bitmap could be had for it; true also when the device cannot stretch
  // blocks and nothing was copied.
  bool DrawBackgroundGradient(gdi::DeviceContext& dc, const gdi::Rect& rect, gdi::ColorRef topColor,
                              gdi::ColorRef bottomColor);

  bool HasBitmap() const { return bitmap_ != nullptr; }
  // Lets the bitmap go.
  void Clear() {
    bitmap_.reset();
    key_ = Key{};
  }

  // The size of the bitmap made for a background of width x height: the
  // same, or narrower (then lower) so as to stay within the pixel budget and
  // the side limit.
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };
  static Size BitmapSize(int32_t width, int32_t height);

 private:
  struct Key {
    gdi::ColorRef topColor = 0;
    gdi::ColorRef bottomColor = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::type_index device = typeid(void);
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::unique_ptr<gdi::Bitmap> bitmap_;
  Key key_;
};

}  // namespace qsx::player
