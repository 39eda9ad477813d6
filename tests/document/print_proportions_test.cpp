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
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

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

std::string BoxText(const gdi::Rect& r) {
  char s[64];
  std::snprintf(s, sizeof s, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
  return s;
}

// What the comparisons of one resolution found at worst, for the log.
struct Worst {
  double widthRatio = 1;  // page's ink width / view's, farthest from 1
  int32_t offset = 0;     // largest move of an edge, in pixels
  void Take(double ratio, int32_t move) {
    if (std::abs(ratio - 1) > std::abs(widthRatio - 1)) widthRatio = ratio;
    offset = std::max(offset, std::abs(move));
  }
};

// The width most of the strokes in `box` have: the commonest length of the
// runs of ink along its rows.
int32_t StrokeWidth(const gdi::Image& image, const gdi::Rect& box) {
  std::vector<int32_t> counts(64);
  for (int32_t y = box.top; y < box.bottom; ++y) {
    for (const int32_t run : test::InkRuns(image, y, box.left, box.right))
      if (run < static_cast<int32_t>(counts.size())) ++counts[static_cast<size_t>(run)];
  }
  return static_cast<int32_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The rows at which the view draws turned text (TextOut of a font with an
// escapement) on slide `index`.
std::vector<int32_t> TurnedTextRows(ShowDocument& show, int32_t index) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {kView.cx, kView.cy, gdi::kViewDpi, gdi::kRcStretchBlt});
  show.DrawSlide(*dc, index, gdi::Rect{0, 0, kView.cx, kView.cy});
  std::vector<int32_t> rows;
  for (const auto& call : log.Calls("TextOut")) {
    if (call.line.find(" e0 ") == std::string::npos && call.args.size() >= 2)
      rows.push_back(static_cast<int32_t>(call.args[1]));
  }
  return rows;
}

// Each line of ink (text line or outline) on the page matches the view's:
// the same lines, each within 2 pixels of the view's place and 3 % of its
// width (a pixel at least), with the same columns (tab stops) where the view
// has several. Turned text may be a pixel farther: the view truncates the
// anchor's move and its turned frame offset to whole pixels each (up to two
// pixels from where the slide has the anchor), paper to its finer units.
void ExpectSameLines(const gdi::Image& view, const gdi::Image& page,
                     const std::vector<int32_t>& turnedRows, bool strokes, const std::string& what,
                     Worst& worst) {
  const std::vector<InkBand> viewed = test::InkBands(view);
  const std::vector<InkBand> printed = test::InkBands(page);
  ASSERT_EQ(printed.size(), viewed.size()) << what;
  for (size_t i = 0; i < viewed.size(); ++i) {
    const gdi::Rect& v = viewed[i].box;
    const gdi::Rect& p = printed[i].box;
    const bool turned = std::any_of(turnedRows.begin(), turnedRows.end(),
                                    [&](int32_t y) { return y >= v.top && y <= v.bottom; });
    const double near = turned ? 3 : 2;
    const std::string line = what + ", line " + std::to_string(i + 1) +
                             (turned ? " (turned)" : "") + ": view " + BoxText(v) + ", page " +
                             BoxText(p);
    EXPECT_NEAR(p.left, v.left, near) << line;
    EXPECT_NEAR(p.top, v.top, near) << line;
    EXPECT_NEAR(p.bottom, v.bottom, near) << line;
    EXPECT_NEAR(p.Width(), v.Width(), std::max(1.0, 0.03 * v.Width())) << line;
    worst.Take(static_cast<double>(p.Width()) / v.Width(),
               std::max({p.left - v.left, p.top - v.top, p.bottom - v.bottom},
                        [](int a, int b) { return std::abs(a) < std::abs(b); }));
    if (strokes) {
      // The strokes are as wide as the view's, within a pixel: the width most
      // strokes have across the rows of the line.
      EXPECT_NEAR(StrokeWidth(page, p), StrokeWidth(view, v), 1) << line;
    }
    if (viewed[i].columns.size() > 1) {
      ASSERT_EQ(printed[i].columns.size(), viewed[i].columns.size()) << line;
      for (size_t c = 0; c < viewed[i].columns.size(); ++c)
        EXPECT_NEAR(printed[i].columns[c].left, viewed[i].columns[c].left, 2)
            << line << ", column " << c + 1;
    }
  }
}

// Text of both generations, written for this test: sizes from small to
// large, a blank line, tab columns, right-aligned and centred lines, text at an
// anchor, turned text.
Bytes TextShow() {
  using namespace test;  // NOLINT: the data writers read like the codes they write
  Format2Figure f2;
  f2.Header({0, 0, 1000, 750});
  const Bytes kLineEnd{0xCC};
  f2.Add(Rec(29).Object(Obj()).Point(60, 90).Point(940, 720).Child(
      Rec(15).Bytes(Cat({Typeface("Times New Roman"),
                         FontSize(250),
                         Words("Large words"),
                         kLineEnd,
                         FontSize(100),
                         Words("Normal text of a slide"),
                         kLineEnd,
                         FontSize(60),
                         Words("and small text below it"),
                         kLineEnd,
                         kLineEnd,
                         FontSize(100),
                         Words("Name"),
                         FontSize(200),
                         Tab(0),
                         FontSize(100),
                         Words("Value"),
                         FontSize(200),
                         Tab(0),
                         FontSize(100),
                         Words("Unit"),
                         kLineEnd,
                         Tab(0x80),
                         Words("right-aligned"),
                         kLineEnd,
                         Tab(0x40),
                         Words("centred"),
                         kLineEnd,
                         Typeface("Arial"),
                         FontSize(140),
                         Words("Arial at 140")}))));
  f2.Add(Rec(28)
             .Object(Obj().Translate(120, 120))
             .U16(0)
             .Point(0, 0)
             .Zeros(6)
             .Child(Rec(15).Bytes(Cat({FontSize(120), Words("at an anchor")}))));
  f2.Add(Rec(28)
             .Object(Obj()
                         .Rotate(15, std::cos(0.2618), std::cos(0.2618), -std::sin(0.2618),
                                 std::sin(0.2618))
                         .Translate(620, 160))
             .U16(0)
             .Point(0, 0)
             .Zeros(6)
             .Child(Rec(15).Bytes(Cat({FontSize(150), Words("turned by 15")}))));
  f2.End();

  const auto font = [](uint16_t size) {
    ByteWriter w;
    w.U8(0xD1).U8(0x01).U16(35).U8(0).U16(size).U16(0).U32(0).U32(0).U8(0xD1);
    return w.Bytes();
  };
  Format1Figure f1;
  f1.Extent(1000, 750);
  ByteWriter lines;
  lines.Append(font(200)).Text("Format-1 large").U8(0x0D);
  lines.Append(font(110)).Text("and a normal line").U8(0x0D);
  lines.Append(font(70)).Text("with a small one under it");
  f1.Text({60, 700}, {940, 300}, lines.Bytes());
  ByteWriter turned;
  turned.Append(font(120)).Text("turned");
  f1.Angle(10);
  f1.Text({600, 250}, {990, 60}, turned.Bytes());
  f1.End();

  ShowBuilder show;
  show.AddSlide(Slide().Figure7(
      static_cast<int16_t>(show.AddFigure(ShowTableId::kFigures7, Figure(f2.Records())))));
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(
      show.AddFigure(ShowTableId::kFigures7, Figure(f1.Records(), kFormat1Records)))));
  return show.Build();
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
    turned.push_back(TurnedTextRows(show, index));
  }
  for (const int32_t dpi : resolutions) {
    const auto pages = PrintedPages(show, dpi, kind);
    ASSERT_EQ(pages.size(), static_cast<size_t>(slides)) << dpi << " dpi";
    Worst worst;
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
  Compare(TextShow(), "text show", OnlyDevice::Kind::kText, kTextResolutions);
}

TEST(PrintProportions, OutlinesOfTheExampleShowSitAndMeasureAsInTheView) {
  Compare(test::ExampleShow(), "example show", OnlyDevice::Kind::kOutlines, kOutlineResolutions);
}

}  // namespace
}  // namespace qsx
