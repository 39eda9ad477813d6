// The GDI device of the Windows backend hands each call of a DeviceContext to
// the platform with the objects in force, in device coordinates: drawing a
// case through the layer must give exactly the pixels of the same calls made
// on the platform directly, also on a scrolled view (viewport origin), under a
// clip region and on a device context whose drawing lies at an origin in its
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/row_raster.h"
#include "platform/win32/gdi/gdi_backend.h"
#include "platform/win32/gdi/png_codec.h"

namespace qsx::gdi {
namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// The same picture drawn on the platform by hand, on a DIB section like the
// images of the layer.
class Reference {
 public:
  Reference() {
    pixels_.Create(kWidth, kHeight);
    Clear();
  }
  HDC Dc() const { return pixels_.dc; }
  uint32_t At(int32_t x, int32_t y) const {
    GdiFlush();
    return pixels_.bits[y * kWidth + x] & 0x00FFFFFF;
  }
  void Clear() { std::fill_n(pixels_.bits, kWidth * kHeight, 0x00FFFFFF); }

 private:
  DibPixels pixels_;
};

uint32_t ImagePixel(const Image& image, int32_t x, int32_t y) {
  const ColorRef c = image.PixelAt(x, y);
  return (uint32_t{RedOf(c)} << 16) | (uint32_t{GreenOf(c)} << 8) | BlueOf(c);
}

// Pixels that differ, as "x,y" strings (at most a few, for the message).
std::vector<std::string> Differences(const Image& image, const Reference& reference) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      if (ImagePixel(image, x, y) != reference.At(x, y) && out.size() < 5)
        out.push_back(std::to_string(x) + "," + std::to_string(y));
  return out;
}

int32_t InkPixels(const Image& image) {
  int32_t n = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) n += ImagePixel(image, x, y) != 0xFFFFFF;
  return n;
}

struct Case {
  std::string name;
  // Draws through the layer (pens and brushes selected by the case itself).
  std::function<void(DeviceContext&)> layer;
  // Draws the same on the platform, on a device context set up as the
  // layer's device sets it up (viewport origin of the case applied).
  std::function<void(HDC)> platform;
};

// Selects a platform pen and brush for one drawing, as the device does.
void WithObjects(HDC dc, HPEN pen, HBRUSH brush, const std::function<void()>& draw) {
  const HGDIOBJ oldPen = SelectObject(dc, pen);
  const HGDIOBJ oldBrush = SelectObject(dc, brush);
  draw();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void WithLayerObjects(DeviceContext& dc, int32_t style, int32_t width, ColorRef pen, ColorRef brush,
                      const std::function<void()>& draw) {
  SelectionGuard<Pen> p(dc, std::make_unique<Pen>(style, width, pen));
  SelectionGuard<Brush> b(dc, std::make_unique<Brush>(brush));
  draw();
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Rectangle with a pen of one pixel",
       [](DeviceContext& dc) {
         WithLayerObjects(dc, kPsSolid, 1, Rgb(200, 0, 0), Rgb(0, 0, 200),
                          [&] { dc.Rectangle(10, 12, 70, 50); });
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_SOLID, 1, RGB(200, 0, 0)), CreateSolidBrush(RGB(0, 0, 200)),
                     [&] { Rectangle(dc, 10, 12, 70, 50); });
       }},
      {"Rectangle given right to left",
       [](DeviceContext& dc) {
         WithLayerObjects(dc, kPsNull, 1, 0, Rgb(0, 150, 0), [&] { dc.Rectangle(90, 80, 20, 30); });
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(RGB(0, 150, 0)),
                     [&] { Rectangle(dc, 20, 30, 90, 80); });
       }},
      {"Ellipse with an inside-frame pen",
       [](DeviceContext& dc) {
         WithLayerObjects(dc, kPsInsideFrame, 7, Rgb(0, 0, 0), Rgb(250, 200, 0),
                          [&] { dc.Ellipse(15, 10, 140, 100); });
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_INSIDEFRAME, 7, RGB(0, 0, 0)),
                     CreateSolidBrush(RGB(250, 200, 0)), [&] { Ellipse(dc, 15, 10, 140, 100); });
       }},
      {"RoundRect takes the corner ellipse's full size",
       [](DeviceContext& dc) {
         WithLayerObjects(dc, kPsSolid, 3, Rgb(0, 0, 0), Rgb(0, 120, 220),
                          [&] { dc.RoundRect(10, 10, 150, 110, 40, 24); });
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_SOLID, 3, 0), CreateSolidBrush(RGB(0, 120, 220)),
                     [&] { RoundRect(dc, 10, 10, 150, 110, 40, 24); });
       }},
      {"Arc and Pie run counter-clockwise",
       [](DeviceContext& dc) {
         WithLayerObjects(dc, kPsSolid, 1, Rgb(0, 0, 0), Rgb(220, 0, 220), [&] {
           dc.Arc(10, 10, 80, 80, 80, 45, 45, 10);
           dc.Pie(80, 20, 150, 90, 150, 55, 115, 90);
         });
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(RGB(220, 0, 220)), [&] {
           Arc(dc, 10, 10, 80, 80, 80, 45, 45, 10);
           Pie(dc, 80, 20, 150, 90, 150, 55, 115, 90);
         });
       }},
      {"Polygon crossing itself, alternate and winding",
       [](DeviceContext& dc) {
         const Point star[] = {{40, 5}, {65, 85}, {5, 35}, {75, 35}, {15, 85}};
         WithLayerObjects(dc, kPsSolid, 1, 0, Rgb(0, 100, 0), [&] {
           dc.Polygon(star);
           dc.SetPolyFillMode(kWinding);
           dc.SetViewportOrg(Point{80, 20});
           dc.Polygon(star);
         });
       },
       [](HDC dc) {
         const POINT star[] = {{40, 5}, {65, 85}, {5, 35}, {75, 35}, {15, 85}};
         const POINT moved[] = {{120, 25}, {145, 105}, {85, 55}, {155, 55}, {95, 105}};
         WithObjects(dc, CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(RGB(0, 100, 0)), [&] {
           SetPolyFillMode(dc, ALTERNATE);
           Polygon(dc, star, 5);
           SetPolyFillMode(dc, WINDING);
           Polygon(dc, moved, 5);
         });
       }},
      {"Styled polylines fill their gaps in opaque mode",
       [](DeviceContext& dc) {
         dc.SetBkColor(Rgb(255, 255, 0));
         for (int32_t style = kPsSolid; style <= kPsDashDotDot; ++style) {
           SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(style, 1, Rgb(0, 0, 160)));
           dc.SetBkMode(style % 2 == 0 ? kOpaque : kTransparent);
           const Point line[] = {
               {5, 10 + 20 * style}, {150, 15 + 20 * style}, {150, 18 + 20 * style}};
           dc.Polyline(line);
         }
       },
       [](HDC dc) {
         SetBkColor(dc, RGB(255, 255, 0));
         for (int style = PS_SOLID; style <= PS_DASHDOTDOT; ++style) {
           HPEN pen = CreatePen(style, 1, RGB(0, 0, 160));
           const HGDIOBJ old = SelectObject(dc, pen);
           SetBkMode(dc, style % 2 == 0 ? OPAQUE : TRANSPARENT);
           const POINT line[] = {
               {5, 10 + 20 * style}, {150, 15 + 20 * style}, {150, 18 + 20 * style}};
           Polyline(dc, line, 3);
           SelectObject(dc, old);
           DeleteObject(pen);
         }
       }},
      {"PolyBezier",
       [](DeviceContext& dc) {
         const Point curve[] = {{5, 100}, {40, 0}, {120, 140}, {155, 10}};
         SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 2, Rgb(160, 0, 0)));
         dc.PolyBezier(curve);
       },
       [](HDC dc) {
         const POINT curve[] = {{5, 100}, {40, 0}, {120, 140}, {155, 10}};
         HPEN pen = CreatePen(PS_SOLID, 2, RGB(160, 0, 0));
         const HGDIOBJ old = SelectObject(dc, pen);
         PolyBezier(dc, curve, 4);
         SelectObject(dc, old);
         DeleteObject(pen);
       }},
      {"FillRect rows under an elliptic clip on a scrolled view",
       [](DeviceContext& dc) {
         dc.SetViewportOrg(Point{0, -30});
         auto clip = Region::FromEllipse(Rect{20, 40, 140, 150});
         ClipGuard guard(dc, *clip);
         for (int32_t row = 30; row < 160; ++row) {
           const Brush brush(Rgb(static_cast<uint8_t>(row), 40, static_cast<uint8_t>(200 - row)));
           dc.FillRect(Rect{0, row, kWidth, row + 1}, brush);
         }
       },
       [](HDC dc) {
         HRGN clip = CreateEllipticRgn(20, 10, 140, 120);
         SelectClipRgn(dc, clip);
         for (int row = 0; row < 130; ++row) {
           HBRUSH brush = CreateSolidBrush(RGB(row + 30, 40, 170 - row));
           const RECT r{0, row, kWidth, row + 1};
           FillRect(dc, &r, brush);
           DeleteObject(brush);
         }
         SelectClipRgn(dc, nullptr);
         DeleteObject(clip);
       }},
      {"Paths filled and stroked",
       [](DeviceContext& dc) {
         SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 3, Rgb(0, 0, 0)));
         SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(Rgb(90, 180, 250)));
         dc.BeginPath();
         const Point outline[] = {{10, 10}, {150, 30}, {90, 110}};
         dc.Polygon(outline);
         dc.Ellipse(20, 50, 70, 100);
         dc.EndPath();
         dc.StrokeAndFillPath();
       },
       [](HDC dc) {
         WithObjects(dc, CreatePen(PS_SOLID, 3, 0), CreateSolidBrush(RGB(90, 180, 250)), [&] {
           BeginPath(dc);
           MoveToEx(dc, 10, 10, nullptr);
           LineTo(dc, 150, 30);
           LineTo(dc, 90, 110);
           CloseFigure(dc);
           // The layer records an ellipse in a path as four Bézier quarters.
           const POINT quarters[] = {{70, 75},  {70, 61}, {59, 50}, {45, 50},  {31, 50},
                                     {20, 61},  {20, 75}, {20, 89}, {31, 100}, {45, 100},
                                     {59, 100}, {70, 89}, {70, 75}};
           MoveToEx(dc, quarters[0].x, quarters[0].y, nullptr);
           PolyBezierTo(dc, quarters + 1, 12);
           CloseFigure(dc);
           EndPath(dc);
           StrokeAndFillPath(dc);
         });
       }},
      {"A bottom-up DIB stretched, and mirrored by a source running upward",
       [](DeviceContext& dc) {
         // 4 x 2 pixels, 24 bits: the bottom row first.
         const uint8_t bits[] = {0,   0,   255, 0, 255, 0,   255, 0, 0, 0,   0,   0,
                                 255, 255, 255, 0, 255, 255, 255, 0, 0, 128, 128, 128};
         DibView dib;
         dib.header.width = 4;
         dib.header.height = 2;
         dib.header.bitCount = 24;
         dib.bits = bits;
         dc.StretchDIBits(10, 10, 80, 40, 0, 0, 4, 2, dib, kDibRgbColors, kSrcCopy);
         dc.StretchDIBits(10, 60, 80, 40, 0, 2, 4, -2, dib, kDibRgbColors, kSrcCopy);
       },
       [](HDC dc) {
         const uint8_t bits[] = {0,   0,   255, 0, 255, 0,   255, 0, 0, 0,   0,   0,
                                 255, 255, 255, 0, 255, 255, 255, 0, 0, 128, 128, 128};
         BITMAPINFO info{};
         info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
         info.bmiHeader.biWidth = 4;
         info.bmiHeader.biHeight = 2;
         info.bmiHeader.biPlanes = 1;
         info.bmiHeader.biBitCount = 24;
         StretchDIBits(dc, 10, 10, 80, 40, 0, 0, 4, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
         StretchDIBits(dc, 10, 60, 80, 40, 0, 2, 4, -2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
       }},
      {"A compatible bitmap drawn in a memory device context and stretched",
       [](DeviceContext& dc) {
         auto memory = dc.CreateCompatibleDC();
         auto bitmap = dc.CreateCompatibleBitmap(20, 10);
         ASSERT_TRUE(memory && bitmap);
         Bitmap* previous = memory->SelectBitmap(bitmap.get());
         const Brush red(Rgb(255, 0, 0)), blue(Rgb(0, 0, 255));
         memory->FillRect(Rect{0, 0, 20, 10}, red);
         memory->FillRect(Rect{5, 2, 15, 8}, blue);
         dc.StretchBlt(10, 10, 140, 70, *memory, 0, 0, 20, 10, kSrcCopy);
         memory->SelectBitmap(previous);
       },
       [](HDC dc) {
         HDC memory = CreateCompatibleDC(dc);
         BITMAPINFO info{};
         info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
         info.bmiHeader.biWidth = 20;
         info.bmiHeader.biHeight = -10;
         info.bmiHeader.biPlanes = 1;
         info.bmiHeader.biBitCount = 32;
         void* bits = nullptr;
         HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
         const HGDIOBJ old = SelectObject(memory, bitmap);
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
         const RECT all{0, 0, 20, 10}, inner{5, 2, 15, 8};
         FillRect(memory, &all, red);
         FillRect(memory, &inner, blue);
         SetStretchBltMode(dc, BLACKONWHITE);
         StretchBlt(dc, 10, 10, 140, 70, memory, 0, 0, 20, 10, SRCCOPY);
         SelectObject(memory, old);
         DeleteObject(bitmap);
         DeleteObject(red);
         DeleteObject(blue);
         DeleteDC(memory);
       }},
  };
  return cases;
}

class DeviceMatchesPlatform : public ::testing::TestWithParam<size_t> {};

TEST_P(DeviceMatchesPlatform, SamePixels) {
  const Case& c = Cases()[GetParam()];
  auto image = Image::Create(kWidth, kHeight);
  ASSERT_TRUE(image);
  {
    auto dc = CreateImageDC(*image);
    ASSERT_TRUE(dc);
    c.layer(*dc);
  }
  Reference reference;
  SetArcDirection(reference.Dc(), AD_COUNTERCLOCKWISE);
  c.platform(reference.Dc());
  EXPECT_GT(InkPixels(*image), 0) << c.name << ": nothing drawn";
  const auto differ = Differences(*image, reference);
  EXPECT_TRUE(differ.empty()) << c.name << ": differs at " << differ[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceMatchesPlatform, ::testing::Range<size_t>(0, Cases().size()),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : Cases()[info.param].name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// A device context whose device (0, 0) lies at an origin in its image, as a
// window's client area lies in its top-level window's, draws there and only
// inside its clip.
TEST(GdiDevice, OriginAndClipOfTheImage) {
  auto image = Image::Create(kWidth, kHeight);
  ASSERT_TRUE(image);
  {
    auto dc = CreateImageDC(*image, CairoOptions{}, Point{30, 20}, Rect{30, 20, 90, 70});
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 60);
    EXPECT_EQ(dc->GetDeviceCaps(kVertRes), 50);
    const Brush black(0);
    dc->FillRect(Rect{-100, -100, 500, 500}, black);
  }
  EXPECT_EQ(image->PixelAt(29, 40), 0xFFFFFFu);
  EXPECT_EQ(image->PixelAt(30, 20), 0u);
  EXPECT_EQ(image->PixelAt(89, 69), 0u);
  EXPECT_EQ(image->PixelAt(90, 69), 0xFFFFFFu);
  EXPECT_EQ(image->PixelAt(89, 70), 0xFFFFFFu);
}

// Text goes to the platform: TextOut with the alignment in force, DrawText in
// its format, each in a platform font made from the layer's font.
TEST(GdiDevice, TextAsThePlatformDrawsIt) {
  LogFont params;
  params.height = -20;
  params.faceName = "Times New Roman";
  params.escapement = 200;
  const Font font(params);
  auto image = Image::Create(kWidth, kHeight);
  ASSERT_TRUE(image);
  {
    auto dc = CreateImageDC(*image);
    ASSERT_TRUE(dc);
    dc->SelectFont(&font);
    dc->SetTextAlign(kTaBaseline | kTaCenter);
    dc->SetTextColor(Rgb(120, 0, 60));
    dc->SetBkMode(kTransparent);
    dc->TextOut(80, 60, "Hello, \xe9t\xe9");
    params.escapement = 0;
    const Font straight(params);
    dc->SelectFont(&straight);
    dc->DrawText("bottom line", Rect{0, 0, kWidth, kHeight}, kDtSingleLine | kDtBottom);
    dc->SelectFont(nullptr);
  }
  Reference reference;
  PlatformFonts fonts;
  HFONT turned = fonts.Get(&font, true);
  params.escapement = 0;
  const Font straight(params);
  HFONT flat = fonts.Get(&straight, true);
  HDC dc = reference.Dc();
  const HGDIOBJ old = SelectObject(dc, turned);
  SetTextAlign(dc, TA_BASELINE | TA_CENTER);
  SetTextColor(dc, RGB(120, 0, 60));
  SetBkMode(dc, TRANSPARENT);
  const wchar_t hello[] = L"Hello, \u00e9t\u00e9";
  TextOutW(dc, 80, 60, hello, 10);
  SelectObject(dc, flat);
  RECT all{0, 0, kWidth, kHeight};
  DrawTextW(dc, L"bottom line", 11, &all, DT_SINGLELINE | DT_BOTTOM);
  SelectObject(dc, old);
  EXPECT_GT(InkPixels(*image), 50);
  const auto differ = Differences(*image, reference);
  EXPECT_TRUE(differ.empty()) << "differs at " << differ[0];
}

// Text extents are the platform's, for a device context and for the layer's
// measuring (trace devices) alike.
TEST(GdiDevice, TextExtentsAreThePlatforms) {
  const struct {
    const char* face;
    int32_t height;
    int32_t weight;
  } fonts[] = {
      {"Times New Roman", -24, 400}, {"Arial", -13, 700}, {"Courier New", 30, 400}, {"", 0, 400}};
  for (const auto& f : fonts) {
    LogFont params;
    params.height = f.height;
    params.weight = f.weight;
    params.faceName = f.face;
    const Font font(params);
    HDC dc = CreateCompatibleDC(nullptr);
    PlatformFonts platformFonts;
    const HGDIOBJ old = SelectObject(dc, platformFonts.Get(&font, true));
    SIZE expected{};
    GetTextExtentPoint32W(dc, L"Slidewright \u00c4", 13, &expected);
    SelectObject(dc, old);
    DeleteDC(dc);
    const Size measured = MeasureText(&font, "Slidewright \xc4");
    EXPECT_EQ(measured.cx, expected.cx) << f.face;
    EXPECT_EQ(measured.cy, expected.cy) << f.face;
    auto image = Image::Create(10, 10);
    auto device = CreateImageDC(*image);
    device->SelectFont(&font);
    EXPECT_EQ(device->GetTextExtent("Slidewright \xc4"), measured) << f.face;
    device->SelectFont(nullptr);
  }
}

// A star of n points whose edges all cross each other.
std::vector<Point> Star(int n, int32_t cx, int32_t cy, int32_t r) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * i * (n / 2 - 1) / n;
    points.push_back(Point{static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                           static_cast<int32_t>(std::lround(cy + r * std::sin(a)))});
  }
  return points;
}

// Outlines whose edges many rows meet are filled row by row by the device
// (the platform would take minutes): each row's runs are the platform's but
// where an edge passes close to a pixel centre, the two rules deciding that
// pixel either way. A comb of slanted teeth, filled both ways.
TEST(GdiDevice, RowsOfCrowdedOutlinesAreThePlatformsFill) {
  constexpr int32_t kW = 400, kH = 300;
  std::vector<Point> comb{{0, 290}, {0, 280}};
  for (int32_t i = 0; i < 60; ++i) {
    const int32_t x = 3 * i;
    comb.insert(comb.end(), {{x, 280}, {x + 67, 12}, {x + 69, 12}, {x + 2, 280}});
  }
  comb.insert(comb.end(), {{180, 280}, {180, 290}});
  const std::vector<Edge> edges = EdgesOf({comb});
  HRGN rows = RowRegion(edges, false, Rect{0, 0, kW, kH}, Point{});
  ASSERT_NE(rows, nullptr);
  DibPixels layer, platform;
  ASSERT_TRUE(layer.Create(kW, kH) && platform.Create(kW, kH));
  std::fill_n(layer.bits, kW * kH, 0x00FFFFFF);
  std::fill_n(platform.bits, kW * kH, 0x00FFFFFF);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 180));
  FillRgn(layer.dc, rows, blue);
  DeleteObject(rows);
  std::vector<POINT> pts;
  for (const Point& p : comb) pts.push_back(POINT{p.x, p.y});
  WithObjects(platform.dc, CreatePen(PS_NULL, 1, 0), blue,
              [&] { Polygon(platform.dc, pts.data(), static_cast<int>(pts.size())); });
  GdiFlush();
  const auto at = [&](const DibPixels& d, int32_t x, int32_t y) {
    return x < 0 || x >= kW ? 0x00FFFFFFu : d.bits[y * kW + x] & 0x00FFFFFF;
  };
  int32_t filled = 0, moved = 0, unmatched = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t want = at(platform, x, y), got = at(layer, x, y);
      filled += want != 0x00FFFFFF;
      if (want == got) continue;
      ++moved;
      // The same colour one pixel to the side: an edge decided the other way.
      if (at(platform, x - 1, y) != got && at(platform, x + 1, y) != got) ++unmatched;
    }
  EXPECT_GT(filled, 15000);
  EXPECT_EQ(unmatched, 0) << moved << " pixels differ";
  // At most one pixel per edge and row.
  EXPECT_LE(moved, static_cast<int32_t>(edges.size()) * kH);
}

// The outlines a hostile file can make: tens of thousands of crossing edges
// filled, as a path and as a clip region. The device goes through them (the
// test's time limit is what a stall would hit) and draws.
TEST(GdiDevice, CrowdedOutlinesDoNotStall) {
  const std::vector<Point> star = Star(40001, 80, 60, 60);
  auto image = Image::Create(kWidth, kHeight);
  ASSERT_TRUE(image);
  auto dc = CreateImageDC(*image);
  SelectionGuard<Brush> brush(*dc, std::make_unique<Brush>(Rgb(200, 0, 0)));
  dc->Polygon(star);
  EXPECT_EQ(image->PixelAt(80, 60), Rgb(0, 0, 0)) << "the pen draws over the middle";
  image->Fill(0xFFFFFF);
  dc->BeginPath();
  dc->Polygon(star);
  dc->EndPath();
  dc->FillPath();
  auto clip = dc->PathToRegion();
  EXPECT_EQ(clip, nullptr) << "FillPath consumed the path";
  clip = Region::FromPolygon(star, kAlternate);
  {
    ClipGuard guard(*dc, *clip);
    const Brush green(Rgb(0, 200, 0));
    dc->FillRect(Rect{0, 0, kWidth, kHeight}, green);
  }
  int32_t green = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) green += image->PixelAt(x, y) == Rgb(0, 200, 0);
  EXPECT_GT(green, 1000);
  EXPECT_EQ(image->PixelAt(2, 2), 0xFFFFFFu) << "nothing outside the clip";
}

// Wild arguments from a file leave the device working: shapes far outside,
// huge pens, inverted boxes, a clip the platform cannot make.
TEST(GdiDevice, WildArgumentsLeaveItWorking) {
  auto image = Image::Create(kWidth, kHeight);
  ASSERT_TRUE(image);
  auto dc = CreateImageDC(*image);
  SelectionGuard<Pen> pen(*dc, std::make_unique<Pen>(kPsSolid, 1 << 30, Rgb(1, 2, 3)));
  dc->Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  dc->RoundRect(INT32_MAX, 0, INT32_MIN, 10, INT32_MIN, INT32_MAX);
  const Point outside[] = {{INT32_MIN, 0}, {INT32_MAX, 5}, {0, INT32_MAX}};
  dc->Polygon(outside);
  dc->Arc(0, 0, 0, 0, 0, 0, 0, 0);
  const Brush green(Rgb(0, 200, 0));
  dc->FillRect(Rect{0, 0, 4, 4}, green);
  EXPECT_EQ(image->PixelAt(1, 1), Rgb(0, 200, 0));
}

// The box of the inked pixels (any component darker than 193); empty when there
// are none.
Rect InkBox(const Image& image) {
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const ColorRef c = image.PixelAt(x, y);
      if (RedOf(c) > 192 && GreenOf(c) > 192 && BlueOf(c) > 192) continue;
      box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                 std::max(box.bottom, y + 1)};
    }
  }
  return box.left > box.right ? Rect{} : box;
}

// How far the ink of `text` in the view's font `params` (turned or not) lies
// within its advances: the first glyph's left bearing and the last one's right
// bearing, in view pixels, as the platform reports them.
struct Bearings {
  int32_t first = 0;
  int32_t last = 0;
};
Bearings BearingsOf(LogFont params, std::string_view text) {
  params.escapement = 0;
  const Font font(params);
  PlatformFonts fonts;
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, fonts.Get(&font, true));
  ABC first{}, last{};
  const std::wstring wide = WideText(text);
  GetCharABCWidthsW(dc, wide.front(), wide.front(), &first);
  GetCharABCWidthsW(dc, wide.back(), wide.back(), &last);
  SelectObject(dc, old);
  DeleteDC(dc);
  return Bearings{first.abcA, last.abcC};
}

// A printed page's font (a ViewLayout) lays its text out as the view does:
// the view's whole-pixel advances and line height enlarged, whatever the
// platform's own metrics at the printer's size. So a line measures, and sits
// where TextOut's alignment and DrawText's format put it, as on the view, at
// every resolution: the edges of its ink, taken back to view pixels, lie where
// the view's ink starts and its lines run (within 2 view pixels and 2 of the
// printer's: its position rounded, and its glyphs drawn at its own size), and
// it ends where the view's advances end (the platform may
// draw the view itself a few pixels short of what it measures).
TEST(GdiDevice, PrintedTextIsLaidOutAsOnTheView) {
  const struct {
    const char* face;
    int32_t height;  // on the view
    int32_t dpi;
    int32_t escapement;
  } fonts[] = {{"Times New Roman", -16, 300, 0},
               {"Arial", -13, 600, 0},
               {"Courier New", -21, 150, 0},
               {"Times New Roman", -11, 72, 0},
               {"Arial", -15, 300, 900}};
  struct Placement {
    const char* name;
    std::function<void(DeviceContext&, double scale, std::string_view text)> draw;
  };
  constexpr int32_t kViewWidth = 420, kViewHeight = 300;
  const auto at = [](double v, double scale) {
    return static_cast<int32_t>(std::lround(v * scale));
  };
  const Placement placements[] = {
      {"TextOut from the top left",
       [&](DeviceContext& dc, double k, std::string_view text) {
         dc.SetTextAlign(kTaLeft | kTaTop);
         dc.TextOut(at(20, k), at(240, k), text);
       }},
      {"TextOut centred on the baseline",
       [&](DeviceContext& dc, double k, std::string_view text) {
         dc.SetTextAlign(kTaCenter | kTaBaseline);
         dc.TextOut(at(210, k), at(150, k), text);
       }},
      {"TextOut from the bottom right",
       [&](DeviceContext& dc, double k, std::string_view text) {
         dc.SetTextAlign(kTaRight | kTaBottom);
         dc.TextOut(at(400, k), at(150, k), text);
       }},
      {"DrawText centred at the bottom of a box",
       [&](DeviceContext& dc, double k, std::string_view text) {
         dc.DrawText(text, Rect{at(10, k), at(20, k), at(410, k), at(280, k)},
                     kDtSingleLine | kDtBottom | kDtCenter);
       }},
  };
  const std::string text = "Slidewright \xc4 lays out a line";
  for (const auto& f : fonts) {
    const double scale = f.dpi / 96.0;
    const double tolerance = 2.0 + 2.0 / scale;
    LogFont view;
    view.height = f.height;
    view.escapement = f.escapement;
    view.faceName = f.face;
    LogFont printed = view;
    printed.height = -static_cast<int32_t>(std::lround(-f.height * scale));
    const Font onView(view);
    const Font onPaper(printed, ViewLayout{view.height, scale, scale});
    const std::string name = std::string(f.face) + " " + std::to_string(f.height) + " at " +
                             std::to_string(f.dpi) + " dpi, turned " +
                             std::to_string(f.escapement / 10);

    const Size viewSize = MeasureText(&onView, text);
    const Size paperSize = MeasureText(&onPaper, text);
    EXPECT_EQ(paperSize.cx, std::lround(viewSize.cx * scale)) << name;
    EXPECT_EQ(paperSize.cy, std::lround(viewSize.cy * scale)) << name;
    const Bearings bearings = BearingsOf(view, text);
    const bool turned = f.escapement != 0;

    for (const Placement& placement : placements) {
      // Turned text runs up from where TextOut puts it: the cases that keep it
      // on the image.
      if (turned && &placement - placements >= 2) continue;
      auto viewImage = Image::Create(kViewWidth, kViewHeight);
      auto paperImage = Image::Create(at(kViewWidth, scale), at(kViewHeight, scale));
      ASSERT_TRUE(viewImage && paperImage);
      {
        auto dc = CreateImageDC(*viewImage);
        dc->SetBkMode(kTransparent);
        dc->SelectFont(&onView);
        placement.draw(*dc, 1.0, text);
        dc->SelectFont(nullptr);
      }
      {
        CairoOptions options;
        options.dpi = f.dpi;
        options.printing = true;
        auto dc = CreateImageDC(*paperImage, options);
        dc->SetBkMode(kTransparent);
        dc->SelectFont(&onPaper);
        EXPECT_EQ(dc->GetTextExtent(text), paperSize) << name;
        placement.draw(*dc, scale, text);
        dc->SelectFont(nullptr);
      }
      const Rect seen = InkBox(*viewImage);
      const Rect inked = InkBox(*paperImage);
      ASSERT_FALSE(seen.IsEmpty()) << name << ", " << placement.name;
      // The far end of the line: where the view's advances end, less the last
      // glyph's bearing (turned text runs up the image).
      const double end = turned ? seen.bottom + bearings.first - viewSize.cx + bearings.last
                                : seen.left - bearings.first + viewSize.cx - bearings.last;
      const double edges[4][2] = {
          {turned ? end : static_cast<double>(seen.top), inked.top / scale},
          {static_cast<double>(seen.left), inked.left / scale},
          {turned ? static_cast<double>(seen.right) : end, inked.right / scale},
          {static_cast<double>(seen.bottom), inked.bottom / scale}};
      for (const auto& [expected, got] : edges)
        EXPECT_NEAR(got, expected, tolerance)
            << name << ", " << placement.name << ": view ink " << seen.left << "," << seen.top
            << " to " << seen.right << "," << seen.bottom << ", printed " << inked.left << ","
            << inked.top << " to " << inked.right << "," << inked.bottom;
    }
  }
}

// The platform's shading (what a printer's driver is given as one call)
// paints the rows that the player paints on devices of pixels: row k of a
// box H rows high k / H of the way from the top colour to the bottom one,
// which it never reaches.
TEST(GdiDevice, AShadingHasTheColoursOfTheRows) {
  const struct {
    ColorRef top;
    ColorRef bottom;
    int32_t height;
  } cases[] = {{Rgb(0, 0, 0), Rgb(255, 255, 255), 256},
               {Rgb(200, 30, 90), Rgb(10, 240, 60), 37},
               {Rgb(46, 80, 144), Rgb(46, 80, 144), 9},
               {Rgb(255, 0, 0), Rgb(0, 0, 255), 700}};
  for (const auto& c : cases) {
    auto image = Image::Create(6, c.height + 4);
    ASSERT_TRUE(image);
    {
      auto dc = CreateImageDC(*image);
      DrawState state;
      dc->GetDevice().GradientFill(state, Rect{1, 2, 5, 2 + c.height}, c.top, c.bottom);
    }
    const auto component = [&](int shift, int32_t row) {
      const int a = (c.top >> shift) & 0xFF, b = (c.bottom >> shift) & 0xFF;
      return a + (b - a) * static_cast<double>(row) / c.height;
    };
    for (int32_t row = 0; row < c.height; ++row) {
      const ColorRef got = image->PixelAt(2, 2 + row);
      for (const int shift : {0, 8, 16})
        EXPECT_NEAR((got >> shift) & 0xFF, component(shift, row), 1.0)
            << "row " << row << " of " << c.height << ", bits " << shift;
      EXPECT_EQ(image->PixelAt(0, 2 + row), 0xFFFFFFu) << "left of the box";
      EXPECT_EQ(image->PixelAt(5, 2 + row), 0xFFFFFFu) << "right of the box";
    }
    EXPECT_EQ(image->PixelAt(2, 1), 0xFFFFFFu) << "above the box";
    EXPECT_EQ(image->PixelAt(2, 2 + c.height), 0xFFFFFFu) << "below the box";
  }
}

}  // namespace
}  // namespace qsx::gdi
