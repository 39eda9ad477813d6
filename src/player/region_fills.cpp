#include "player/region_fills.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <span>
#include <typeinfo>

namespace qsx::player {

namespace {

gdi::ColorRef Pack(float r, float g, float b) {
  auto component = [](float v) -> uint32_t {
    const float t = std::trunc(v);
    return t <= 0 ? 0u : t >= 255 ? 255u : static_cast<uint32_t>(t);
  };
  return component(r) | (component(g) << 8) | (component(b) << 16);
}

// Rows skipped above the visible part are stepped one by one up to this many,
// so the colours match a full paint exactly; beyond it they are computed.
constexpr int64_t kSteppedSkip = 1 << 16;
// Rows of a gradient handed to the device context in one call.
constexpr size_t kRowsAtOnce = 1024;

bool PaintsShadings(const gdi::DeviceContext& dc) {
  return (dc.GetDeviceCaps(gdi::kShadeBlendCaps) & gdi::kSbGradRect) != 0;
}

}  // namespace

void PaintGradientRows(gdi::DeviceContext& dc, const gdi::Rect& box, gdi::ColorRef topColor,
                       gdi::ColorRef bottomColor) {
  const int64_t height = static_cast<int64_t>(box.bottom) - box.top;
  if (height <= 0 || box.right <= box.left) return;
  if (PaintsShadings(dc)) {
    // A vector device paints the rows as one shading of its own: one fill,
    // which no viewer can split into bands with seams between them.
    dc.GradientFillRect(box, topColor, bottomColor);
    return;
  }

  float r = gdi::RedOf(topColor), g = gdi::GreenOf(topColor), b = gdi::BlueOf(topColor);
  const float h = static_cast<float>(height);
  const float dr = (gdi::RedOf(bottomColor) - r) / h;
  const float dg = (gdi::GreenOf(bottomColor) - g) / h;
  const float db = (gdi::BlueOf(bottomColor) - b) / h;

  // Rows that no device pixel shows are not painted: a figure may ask for a
  // box far larger than any device.
  const gdi::Rect visible = dc.ClipBox();
  if (visible.IsEmpty()) return;
  const int32_t first = std::max(box.top, visible.top);
  const int32_t last = std::min(box.bottom, visible.bottom);
  if (first >= last) return;
  const int64_t skip = static_cast<int64_t>(first) - box.top;
  if (skip <= kSteppedSkip) {
    for (int64_t i = 0; i < skip; ++i) {
      r += dr;
      g += dg;
      b += db;
    }
  } else {
    const float k = static_cast<float>(skip);
    r += dr * k;
    g += dg * k;
    b += db * k;
  }

  // The rows go to the device a run at a time, as the rows of one FillRows.
  std::array<gdi::ColorRef, kRowsAtOnce> colors;
  for (int32_t y = first; y < last;) {
    const int32_t runTop = y;
    size_t count = 0;
    for (; y < last && count < colors.size(); ++y) {
      colors[count++] = Pack(r, g, b);
      r += dr;
      g += dg;
      b += db;
    }
    // A row refused by the slide's work budget ends the gradient.
    const std::span<const gdi::ColorRef> run(colors.data(), count);
    if (dc.FillRows(box.left, box.right, runTop, run) < count) return;
  }
}

void FillRegionGradient(gdi::DeviceContext& dc, const gdi::Region& region, gdi::ColorRef topColor,
                        gdi::ColorRef bottomColor) {
  PaintGradientRows(dc, region.Box(), topColor, bottomColor);
}

GradientCache::Size GradientCache::BitmapSize(int32_t width, int32_t height) {
  // The gradient runs down the bitmap: its columns are all alike, so a bitmap
  // beyond what one may take is made narrower first, and lower only when its
  // rows alone are too many. Stretched into the background's rectangle it
  // shows the same gradient.
  const int32_t rows = std::min(height, gdi::kMaxSurfaceSide);
  const int64_t columns = std::max<int64_t>(1, gdi::kPixelBudget / rows);
  return Size{static_cast<int32_t>(std::min<int64_t>({width, gdi::kMaxSurfaceSide, columns})),
              rows};
}

bool GradientCache::DrawBackgroundGradient(gdi::DeviceContext& dc, const gdi::Rect& rect,
                                           gdi::ColorRef topColor, gdi::ColorRef bottomColor) {
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return true;

  std::unique_ptr<gdi::DeviceContext> memory;
  try {
    memory = dc.CreateCompatibleDC();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!memory) return false;
  const gdi::Device& device = memory->GetDevice();
  const Key key{topColor, bottomColor, static_cast<int32_t>(width), static_cast<int32_t>(height),
                std::type_index(typeid(device))};

  gdi::Bitmap* previous = nullptr;
  if (bitmap_ == nullptr || !(key_ == key)) {
    // Another background: the bitmap made for the last one is of no use now.
    bitmap_.reset();
    const Size size = BitmapSize(key.width, key.height);
    std::unique_ptr<gdi::Bitmap> bitmap;
    try {
      bitmap = dc.CreateCompatibleBitmap(size.width, size.height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!bitmap) return false;
    previous = memory->SelectBitmap(bitmap.get());
    PaintGradientRows(*memory, gdi::Rect{0, 0, size.width, size.height}, topColor, bottomColor);
    bitmap_ = std::move(bitmap);
    key_ = key;
  } else {
    previous = memory->SelectBitmap(bitmap_.get());
  }

  if (dc.GetDeviceCaps(gdi::kRasterCaps) & gdi::kRcStretchBlt) {
    dc.StretchBlt(rect.left, rect.top, key.width, key.height, *memory, 0, 0, bitmap_->Width(),
                  bitmap_->Height(), gdi::kSrcCopy);
  }
  memory->SelectBitmap(previous);
  return true;
}

}  // namespace qsx::player
