// The measuring device: every drawing call goes nowhere, while text is measured
// with the fonts every other device uses. Text laid out on it breaks and sizes
// as it does on those devices, without anything being drawn or kept.
#include <memory>
#include <new>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {

namespace {

class MeasuringDevice final : public Device {
 public:
  explicit MeasuringDevice(const DeviceCaps& caps) : caps_(caps) {}

  DeviceCaps Caps() const override {
    DeviceCaps caps = caps_;
    // A memory device is as large as the bitmap selected into it.
    if (bitmap_ != nullptr) {
      caps.horzRes = bitmap_->Width();
      caps.vertRes = bitmap_->Height();
    }
    return caps;
  }

  void Polyline(const DrawState&, std::span<const Point>) override {}
  void Polygon(const DrawState&, std::span<const Point>) override {}
  void PolyBezier(const DrawState&, std::span<const Point>) override {}
  void Rectangle(const DrawState&, Rect) override {}
  void RoundRect(const DrawState&, Rect, int32_t, int32_t) override {}
  void Ellipse(const DrawState&, Rect) override {}
  void Arc(const DrawState&, Rect, Point, Point) override {}
  void Pie(const DrawState&, Rect, Point, Point) override {}
  void FillRect(const DrawState&, Rect, const Brush&) override {}
  void FillRows(const DrawState&, int32_t, int32_t, int32_t, std::span<const ColorRef>) override {}
  void GradientFill(const DrawState&, Rect, ColorRef, ColorRef) override {}
  void FillPath(const DrawState&, const PathData&) override {}
  void StrokeAndFillPath(const DrawState&, const PathData&) override {}
  void StrokePath(const DrawState&, const PathData&) override {}
  void DrawDib(const DrawState&, Rect, const DibView&, int32_t, int32_t, int32_t, int32_t,
               const char*) override {}
  void StretchBlt(const DrawState&, Rect, const Bitmap&, Rect) override {}
  void TextOut(const DrawState&, Point, std::string_view) override {}
  void DrawText(const DrawState&, Rect, std::string_view, uint32_t) override {}
  Size TextExtent(const Font* font, std::string_view text) override {
    return MeasureText(font, text);
  }

  std::unique_ptr<Device> CreateMemoryDevice() override {
    return std::make_unique<MeasuringDevice>(caps_);
  }
  // A bitmap without pixels: nothing is ever drawn into it or from it.
  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    return std::make_unique<Bitmap>(width, height, nullptr);
  }
  void SelectBitmap(Bitmap* bitmap) override { bitmap_ = bitmap; }

 private:
  DeviceCaps caps_;
  Bitmap* bitmap_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceContext> CreateMeasuringDC(const DeviceCaps& caps) {
  try {
    return std::make_unique<DeviceContext>(std::make_unique<MeasuringDevice>(caps));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::gdi
