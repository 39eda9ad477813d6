// A printed page looks like the view at every resolution: the text and the
// outlines of each slide, drawn on a PDF page of the print path (PrintPage on a
// printing device context of 72 to 1200 dots per inch) and turned back into
// pixels at the PNG's size, sit where the PNG (DrawSlide on the 96-pixel view)
// has them, as large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "support/example_show.h"
#include "support/rasterise.h"
#include "support/show_builder.h"
#include "support/text_show.h"
#include "support/view_comparison.h"

namespace qsx {
namespace {

using test::Bytes;
using test::InkBand;

constexpr gdi::Size kView{1024, 768};

// Hands the calls of one kind to the device of a PNG or a PDF page and drops
// the rest, so that what is compared is that kind alone on a white ground.
class OnlyDevice final : public gdi::Device {
 public:
  enum class Kind { kText, kOutlines };
  OnlyDevice(gdi::Device& target, Kind kind) : target_(target), kind_(kind) {}

  gdi::DeviceCaps Caps() const override { return target_.Caps(); }
  void Polyline(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (kind_ == Kind::kOutlines) target_.Polyline(s, points);
  }
  void Polygon(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (kind_ == Kind::kOutlines) target_.Polygon(Outline(s), points);
  }
  void PolyBezier(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (kind_ == Kind::kOutlines) target_.PolyBezier(s, points);
  }
  void Rectangle(const gdi::DrawState& s, gdi::Rect r) override {
    if (kind_ == Kind::kOutlines) target_.Rectangle(Outline(s), r);
  }
  void RoundRect(const gdi::DrawState& s, gdi::Rect r, int32_t w, int32_t h) override {
    if (kind_ == Kind::kOutlines) target_.RoundRect(Outline(s), r, w, h);
  }
  void Ellipse(const gdi::DrawState& s, gdi::Rect r) override {
    if (kind_ == Kind::kOutlines) target_.Ellipse(Outline(s), r);
  }
  void Arc(const gdi::DrawState& s, gdi::Rect r, gdi::Point a, gdi::Point b) override {
    if (kind_ == Kind::kOutlines) target_.Arc(s, r, a, b);
  }
  void Pie(const gdi::DrawState& s, gdi::Rect r, gdi::Point a, gdi::Point b) override {
    if (kind_ == Kind::kOutlines) target_.Pie(Outline(s), r, a, b);
  }
  void FillRect(const gdi::DrawState&, gdi::Rect, const gdi::Brush&) override {}
  void GradientFill(const gdi::DrawState&, gdi::Rect, gdi::ColorRef, gdi::ColorRef) override {}
  void FillPath(const gdi::DrawState&, const gdi::PathData&) override {}
  void StrokeAndFillPath(const gdi::DrawState& s, const gdi::PathData& path) override {
    if (kind_ == Kind::kOutlines) target_.StrokePath(s, path);
  }
  void StrokePath(const gdi::DrawState& s, const gdi::PathData& path) override {
    if (kind_ == Kind::kOutlines) target_.StrokePath(s, path);
  }
  void DrawDib(const gdi::DrawState&, gdi::Rect, const gdi::DibView&, int32_t, int32_t, int32_t,
               int32_t, const char*) override {}
  void StretchBlt(const gdi::DrawState&, gdi::Rect, const gdi::Bitmap&, gdi::Rect) override {}
  void TextOut(const gdi::DrawState& s, gdi::Point at, std::string_view text) override {
    if (kind_ == Kind::kText) target_.TextOut(Black(s), at, text);
  }
  void DrawText(const gdi::DrawState& s, gdi::Rect r, std::string_view text,
                uint32_t format) override {
    if (kind_ == Kind::kText) target_.DrawText(Black(s), r, text, format);
  }
  gdi::Size TextExtent(const gdi::Font* font, std::string_view text) override {
    return target_.TextExtent(font, text);
  }
  std::unique_ptr<gdi::Device> CreateMemoryDevice() override {
    return target_.CreateMemoryDevice();
  }
  std::unique_ptr<gdi::Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    return target_.CreateBitmap(width, height);
  }

 private:
  // Text in black, whatever its colour (white text on a white ground shows
  // nothing); outlines without their fill, in black.
  static gdi::DrawState Black(gdi::DrawState s) {
    s.textColor = 0;
    s.bkMode = gdi::kTransparent;
    return s;
  }
  gdi::DrawState Outline(gdi::DrawState s) {
    s.brush = nullptr;
    if (s.pen != nullptr) {
      pen_ = std::make_unique<gdi::Pen>(s.pen->style, s.pen->width, 0);
      s.pen = pen_.get();
    }
    return s;
  }

  gdi::Device& target_;
  Kind kind_;
  std::unique_ptr<gdi::Pen> pen_;
};

// Slide `index` (from 0) of `show` as the PNG has it: DrawSlide on a 96-dpi
// image of the view's size.
std::unique_ptr<gdi::Image> ViewOf(ShowDocument& show, int32_t index, OnlyDevice::Kind kind) {
  auto image = gdi::Image::Create(kView.cx, kView.cy);
  auto dc = gdi::CreateImageDC(*image);
  gdi::DeviceContext only(std::make_unique<OnlyDevice>(dc->GetDevice(), kind));
  show.DrawSlide(only, index, gdi::Rect{0, 0, kView.cx, kView.cy});
  return image;
}

// Every slide of `show` printed as `qsx render -r DPI` prints it (a page of
// the view's size in inches, DPI dots per inch, a printing device context),
// each page turned back into pixels of the view's size.
std::vector<std::unique_ptr<gdi::Image>> PrintedPages(ShowDocument& show, int32_t dpi,
                                                      OnlyDevice::Kind kind) {
  test::TempDir dir;
  const std::string path = dir.File("printed.pdf");
  const auto dots = [dpi](int32_t pixels) {
    return static_cast<int32_t>(std::lround(pixels * static_cast<double>(dpi) / gdi::kViewDpi));
  };
  gdi::CairoOptions options;
  options.dpi = dpi;
  options.printing = true;
  std::vector<std::unique_ptr<gdi::Image>> pages;
  {
    auto pdf =
        gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kPdf, path, dots(kView.cx),
                                    dots(kView.cy), options, kView.cx * 0.75, kView.cy * 0.75);
    if (!pdf) return pages;
    for (int32_t page = 1; page <= show.GetPageCount(nullptr); ++page) {
      gdi::DeviceContext* dc = pdf->StartPage();
      if (dc == nullptr) return pages;
      gdi::DeviceContext only(std::make_unique<OnlyDevice>(dc->GetDevice(), kind),
                              gdi::DeviceContextOptions{.printing = true});
      show.PrintPage(only, page);
      pdf->EndPage();
    }
    if (!pdf->Close()) return pages;
  }
  std::string error;
  pages = test::RasterisePdf(path, kView.cx, kView.cy, &error);
  EXPECT_FALSE(pages.empty()) << error;
  return pages;
}

// Compares every slide of `data` with its printed page at each resolution.
void Compare(const Bytes& data, const std::string& name, OnlyDevice::Kind kind,
             const std::vector<int32_t>& resolutions) {
  ASSERT_FALSE(data.empty()) << "no show";
  ShowDocument show;
  ASSERT_EQ(show.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  const int32_t slides = show.GetPageCount(nullptr);
  std::vector<std::unique_ptr<gdi::Image>> views;
  std::vector<std::vector<int32_t>> turned;
  for (int32_t index = 0; index < slides; ++index) {
    views.push_back(ViewOf(show, index, kind));
    turned.push_back(test::TurnedTextRows(show, index, kView));
  }
  for (const int32_t dpi : resolutions) {
    const auto pages = PrintedPages(show, dpi, kind);
    ASSERT_EQ(pages.size(), static_cast<size_t>(slides)) << dpi << " dpi";
    test::WorstLine worst;
    for (int32_t index = 0; index < slides; ++index) {
      ExpectSameLines(
          *views[index], *pages[index], turned[index], kind == OnlyDevice::Kind::kOutlines,
          name + " slide " + std::to_string(index + 1) + " at " + std::to_string(dpi) + " dpi",
          worst);
    }
    std::printf("%s, %s at %d dpi: ink widths at worst %.3f of the view's, edges %d px off\n",
                name.c_str(), kind == OnlyDevice::Kind::kText ? "text" : "outlines", dpi,
                worst.widthRatio, worst.offset);
  }
}

// The sanitizer build, which is there for the reads and writes, compares at
// the ends of the range only.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<int32_t> kTextResolutions{72, 1200};
const std::vector<int32_t> kOutlineResolutions{300};
#else
const std::vector<int32_t> kTextResolutions{72, 96, 150, 300, 600, 1200};
const std::vector<int32_t> kOutlineResolutions{72, 300, 1200};
#endif

TEST(PrintProportions, TextOfTheExampleShowSitsAndMeasuresAsInTheView) {
  Compare(test::ExampleShow(), "example show", OnlyDevice::Kind::kText, kTextResolutions);
}

TEST(PrintProportions, TextOfBothGenerationsSitsAndMeasuresAsInTheView) {
  Compare(test::TextShow(), "text show", OnlyDevice::Kind::kText, kTextResolutions);
}

TEST(PrintProportions, OutlinesOfTheExampleShowSitAndMeasureAsInTheView) {
  Compare(test::ExampleShow(), "example show", OnlyDevice::Kind::kOutlines, kOutlineResolutions);
}

}  // namespace
}  // namespace qsx
