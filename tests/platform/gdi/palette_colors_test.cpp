// Colours in every form a drawing object or a text colour takes, painted on
// an image (on the platform itself in the Windows build) and named by the
// trace: an RGB colour as it is, a palette index as the entry of the palette
// selected (the default palette's without one, the first entry for a number
// beyond it), and the other forms by their low 24 bits.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

const std::vector<PaletteEntry> kThree = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};

struct Case {
  const char* what;
  ColorRef color;
  bool palette;  // kThree selected and realised
  ColorRef painted;
};

const Case kCases[] = {
    {"RGB", 0x00302010, false, Rgb(0x10, 0x20, 0x30)},
    {"RGB with a palette selected", 0x00302010, true, Rgb(0x10, 0x20, 0x30)},
    {"a palette index without a palette: the default one's", 0x01000002, false, Rgb(0, 128, 0)},
    {"a palette index of the palette selected", 0x01000002, true, Rgb(70, 80, 90)},
    {"its entry 0", 0x01000000, true, Rgb(10, 20, 30)},
    {"a number beyond its entries: the first", 0x01000007, true, Rgb(10, 20, 30)},
    {"the number in the low 16 bits only", 0x01FF0001, true, Rgb(40, 50, 60)},
    {"a palette RGB: its RGB", 0x02302010, true, Rgb(0x10, 0x20, 0x30)},
    {"another high byte: the low 24 bits", 0xFF302010, false, Rgb(0x10, 0x20, 0x30)},
};

// Draws with `c.color` as a brush (FillRect, and a Rectangle's fill), a pen
// and the text colour's background box, with the case's palette.
void Draw(DeviceContext& dc, const Case& c) {
  std::optional<Palette> palette;
  if (c.palette) {
    palette.emplace(kThree);
    dc.SelectPalette(&*palette, false);
    dc.RealizePalette();
  }
  dc.FillRect(Rect{0, 0, 8, 8}, Brush(c.color));
  const Brush brush(c.color);
  const Pen pen(kPsSolid, 1, c.color);
  const Brush* oldBrush = dc.SelectBrush(&brush);
  const Pen* oldPen = dc.SelectPen(&pen);
  dc.Rectangle(8, 0, 16, 8);
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
  dc.SelectPalette(nullptr, false);
}

TEST(PaletteColors, PaintedAsThePaletteInForceSaysOnAnImage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Image> image = Image::Create(16, 8);
    ASSERT_NE(image, nullptr);
    {
      std::unique_ptr<DeviceContext> dc = CreateImageDC(*image, {.antialias = false});
      Draw(*dc, c);
    }
    EXPECT_EQ(image->PixelAt(3, 3), c.painted) << "FillRect";
    EXPECT_EQ(image->PixelAt(12, 4), c.painted) << "the rectangle's brush";
    EXPECT_EQ(image->PixelAt(8, 4), c.painted) << "its pen";
  }
}

TEST(PaletteColors, TheTraceNamesWhatIsPainted) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TraceLog log;
    {
      std::unique_ptr<DeviceContext> dc = CreateTraceDC(log);
      Draw(*dc, c);
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", RedOf(c.painted), GreenOf(c.painted),
                  BlueOf(c.painted));
    const auto fills = log.Calls("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NE(fills[0].line.find(std::string("brush ") + hex), std::string::npos) << fills[0].line;
    const auto rectangles = log.Calls("Rectangle");
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_NE(rectangles[0].line.find(std::string("pen 0 1 ") + hex + " brush " + hex),
              std::string::npos)
        << rectangles[0].line;
  }
}

}  // namespace
}  // namespace qsx::gdi
