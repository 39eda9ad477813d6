// Device-independent bitmaps, compatible bitmaps and StretchBlt on the cairo
// image device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pixel_probe.h"
#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

using testing::Canvas;
using testing::Hex;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;

// A bottom-up DIB built row by row, bottom row first, each row padded to 4 bytes.
struct TestDib {
  BitmapInfoHeader header;
  std::vector<RgbQuad> colors;
  std::vector<uint8_t> bits;
  // Each test holds the TestDib in a local variable for as long as it draws through the view.
  DibView View() const { return DibView{header, colors, bits}; }
};

// Colour-table entries store blue first and red third, the reverse of the argument order of Rgb();
// the fourth byte stays 0.
RgbQuad Quad(ColorRef c) { return RgbQuad{BlueOf(c), GreenOf(c), RedOf(c), 0}; }

// Two pixels per row: `rows` holds, bottom row first, the colour-table indexes
// (or for 24 bits the colours) of the left and right pixel.
TestDib TwoColumnDib(uint16_t bitCount, const std::vector<std::pair<uint32_t, uint32_t>>& rows,
                     const std::vector<ColorRef>& table) {
  TestDib dib;
  dib.header.width = 2;
  // A positive height marks the rows as bottom-up, which is the order in which `rows` is given.
  dib.header.height = static_cast<int32_t>(rows.size());
  dib.header.bitCount = bitCount;
  for (ColorRef c : table) dib.colors.push_back(Quad(c));
  for (const auto& [left, right] : rows) {
    // Eight zeroed bytes hold the longest row made here: two 24-bit pixels take 6 bytes and are
    // padded to 8. At the other depths the row needs 1 or 2 bytes and 4 are copied, so the unused
    // ones serve as zero padding.
    uint8_t row[8] = {};
    switch (bitCount) {
      case 1:
        // The leftmost pixel sits in the highest bit: the pair {1, 0} gives 0x80 and {0, 1} gives
        // 0x40.
        row[0] = static_cast<uint8_t>((left << 7) | (right << 6));
        break;
      case 4:
        // The left pixel is the high half of the byte, so {1, 0} gives 0x10.
        row[0] = static_cast<uint8_t>((left << 4) | right);
        break;
      case 8:
        row[0] = static_cast<uint8_t>(left);
        row[1] = static_cast<uint8_t>(right);
        break;
      case 24:
        for (int i = 0; i < 2; ++i) {
          // At this depth the pair holds colours, not indexes, and each is stored as blue, green,
          // red.
          const ColorRef c = i == 0 ? left : right;
          row[3 * i] = BlueOf(c);
          row[3 * i + 1] = GreenOf(c);
          row[3 * i + 2] = RedOf(c);
        }
        break;
    }
    dib.bits.insert(dib.bits.end(), row, row + (bitCount == 24 ? 8 : 4));
  }
  return dib;
}

TEST(Dib, RowsAreBottomUpAtEveryDepthAndUseTheColourTable) {
  const ColorRef c0 = Rgb(10, 200, 30), c1 = Rgb(250, 40, 90);
  for (uint16_t bits : {1, 4, 8, 24}) {
    // Bottom row: c1 c0; top row: c0 c1.
    const TestDib dib = bits == 24 ? TwoColumnDib(bits, {{c1, c0}, {c0, c1}}, {})
                                   : TwoColumnDib(bits, {{1, 0}, {0, 1}}, {c0, c1});
    Canvas canvas(8, 8, false);
    // The result is the number of rows set, 2 here. The destination's top left is (3, 2), so the
    // DIB's first row in memory has to land on y = 3 and its second on y = 2.
    ASSERT_EQ(canvas.dc->SetDIBitsToDevice(3, 2, 2, 2, 0, 0, 0, 2, dib.View(), kDibRgbColors), 2)
        << bits;
    EXPECT_EQ(Hex(canvas.At(3, 2)), Hex(c0)) << bits << " bpp, top left";
    EXPECT_EQ(Hex(canvas.At(4, 2)), Hex(c1)) << bits << " bpp, top right";
    EXPECT_EQ(Hex(canvas.At(3, 3)), Hex(c1)) << bits << " bpp, bottom left";
    EXPECT_EQ(Hex(canvas.At(4, 3)), Hex(c0)) << bits << " bpp, bottom right";
    // The pixels just right of and just below the 2 x 2 block must keep the canvas colour, which
    // shows that nothing was drawn past the requested size.
    EXPECT_EQ(canvas.At(5, 2), kWhite) << bits;
    EXPECT_EQ(canvas.At(3, 4), kWhite) << bits;
  }
}

TEST(Dib, IndexBeyondTheColourTableIsBlack) {
  // The table has a single entry, so index 0 is valid and index 7 points past its end. The lookup
  // must give black rather than read beyond the table.
  const TestDib dib = TwoColumnDib(8, {{0, 7}}, {kRed});
  Canvas canvas(4, 4, false);
  canvas.dc->SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 1, dib.View(), kDibRgbColors);
  EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(1, 0)), Hex(0));
}

// A 1 x 4 DIB with a distinct colour in each row, bottom row first.
TestDib Column() {
  TestDib dib;
  dib.header.width = 1;
  dib.header.height = 4;
  dib.header.bitCount = 8;
  for (ColorRef c : {Rgb(0, 0, 10), Rgb(0, 0, 20), Rgb(0, 0, 30), Rgb(0, 0, 40)})
    dib.colors.push_back(Quad(c));
  // Row i holds index i and three padding bytes, so the blue values run 10, 20, 30, 40 from the
  // bottom up.
  for (uint8_t i = 0; i < 4; ++i) dib.bits.insert(dib.bits.end(), {i, 0, 0, 0});
  return dib;
}

// Reads the pixels at x = 0 from the top down. Blue alone is enough to tell the rows of Column()
// apart, as their red and green are 0.
std::vector<uint8_t> BlueColumn(const Canvas& canvas, int32_t height) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) out.push_back(BlueOf(canvas.At(0, y)));
  return out;
}

TEST(Dib, SourceRectangleRunningUpwardMirrors) {
  struct Case {
    const char* name;
    // A negative srcHeight walks the source from srcY towards row 0: 4 and -4 cover the same four
    // rows as 0 and 4, but in reverse. srcY counts from the bottom, so the "lower half" case takes
    // rows 0 and 1 and shows 20 above 10.
    int32_t destHeight, srcY, srcHeight;
    std::vector<uint8_t> column;  // blue values from the top
  } cases[] = {
      {"upright", 4, 0, 4, {40, 30, 20, 10}},
      {"mirrored", 4, 4, -4, {10, 20, 30, 40}},
      {"upright stretched", 8, 0, 4, {40, 40, 30, 30, 20, 20, 10, 10}},
      {"mirrored stretched", 8, 4, -4, {10, 10, 20, 20, 30, 30, 40, 40}},
      {"lower half", 2, 0, 2, {20, 10}},
  };
  const TestDib dib = Column();
  for (const Case& c : cases) {
    Canvas canvas(1, 8, false);
    // The stretched cases expect each source value exactly twice, so the mode has to repeat rows
    // instead of blending neighbours.
    canvas.dc->SetStretchBltMode(kColorOnColor);
    ASSERT_GT(canvas.dc->StretchDIBits(0, 0, 1, c.destHeight, 0, c.srcY, 1, c.srcHeight, dib.View(),
                                       kDibRgbColors, kSrcCopy),
              0)
        << c.name;
    EXPECT_EQ(BlueColumn(canvas, c.destHeight), c.column) << c.name;
  }
}

TEST(Dib, NegativeDestinationWidthMirrorsLeftToRight) {
  const TestDib dib = TwoColumnDib(24, {{kRed, kBlue}}, {});
  Canvas canvas(4, 1, false);
  // Starting at x = 2 with width -2 covers columns 1 and 0. The source's left pixel, red,
  // therefore lands on column 1 and blue on column 0, while column 2 stays outside.
  canvas.dc->StretchDIBits(2, 0, -2, 1, 0, 0, 2, 1, dib.View(), kDibRgbColors, kSrcCopy);
  EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(kBlue));
  EXPECT_EQ(Hex(canvas.At(1, 0)), Hex(kRed));
  EXPECT_EQ(canvas.At(2, 0), kWhite);
}

TEST(Dib, SameSizeCopyIsExactEvenWithAntialiasing) {
  // Odd width, so that every row carries padding.
  TestDib dib;
  dib.header.width = 7;
  dib.header.height = 5;
  dib.header.bitCount = 24;
  // Gives the colour for a position, with `row` counted from the bottom. The largest products are
  // 222, 204 and 171, so no channel wraps.
  auto color = [](int32_t x, int32_t row) {
    return Rgb(static_cast<uint8_t>(x * 37), static_cast<uint8_t>(row * 51),
               static_cast<uint8_t>(x * row * 7 + 3));
  };
  for (int32_t row = 0; row < 5; ++row) {
    for (int32_t x = 0; x < 7; ++x) {
      const ColorRef c = color(x, row);
      dib.bits.insert(dib.bits.end(), {BlueOf(c), GreenOf(c), RedOf(c)});
    }
    // Seven pixels take 21 bytes and three more complete 24. The non-zero filler would shift or
    // discolour later rows if the row length were computed without padding.
    dib.bits.insert(dib.bits.end(), 3, 0xEE);  // padding, never shown
  }
  Canvas canvas(12, 9, true);
  ASSERT_EQ(canvas.dc->SetDIBitsToDevice(3, 2, 7, 5, 0, 0, 0, 5, dib.View(), kDibRgbColors), 5);
  // Screen rows count from the top and DIB rows from the bottom, so y = 0 must show row 4.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x)
      ASSERT_EQ(Hex(canvas.At(3 + x, 2 + y)), Hex(color(x, 4 - y))) << x << "," << y;
  EXPECT_EQ(testing::BoxText(canvas.InkBox()), testing::BoxText(Rect{3, 2, 10, 7}));
}

TEST(CompatibleBitmap, StretchBltCopiesFromTheSelectedBitmap) {
  Canvas canvas(16, 16, true);
  auto mem = canvas.dc->CreateCompatibleDC();
  ASSERT_NE(mem, nullptr);
  auto bitmap = mem->CreateCompatibleBitmap(4, 2);
  ASSERT_NE(bitmap, nullptr);
  // The previous selection is kept and put back below, before `bitmap` is destroyed, so that the
  // context is not left with a dead bitmap.
  Bitmap* old = mem->SelectBitmap(bitmap.get());
  // With a bitmap selected, the memory context reports that bitmap's size as its resolution.
  EXPECT_EQ(mem->GetDeviceCaps(kHorzRes), 4);
  EXPECT_EQ(mem->GetDeviceCaps(kVertRes), 2);
  mem->FillRect(Rect{0, 0, 4, 1}, Brush(kRed));
  mem->FillRect(Rect{0, 1, 4, 2}, Brush(kBlue));
  // Same size: pixel for pixel; stretched four times in height: rows repeat.
  ASSERT_TRUE(canvas.dc->StretchBlt(0, 0, 4, 2, *mem, 0, 0, 4, 2, kSrcCopy));
  // Source row 0 fills y = 4..7 and row 1 fills y = 8..11. Columns double as well, so x = 12 reads
  // source column 2.
  ASSERT_TRUE(canvas.dc->StretchBlt(8, 4, 8, 8, *mem, 0, 0, 4, 2, kSrcCopy));
  mem->SelectBitmap(old);
  EXPECT_EQ(Hex(canvas.At(3, 0)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(3, 1)), Hex(kBlue));
  EXPECT_EQ(canvas.At(4, 0), kWhite);
  for (int32_t y = 4; y < 8; ++y) EXPECT_EQ(Hex(canvas.At(12, y)), Hex(kRed)) << y;
  for (int32_t y = 8; y < 12; ++y) EXPECT_EQ(Hex(canvas.At(12, y)), Hex(kBlue)) << y;
  EXPECT_EQ(canvas.At(12, 12), kWhite);
}

TEST(CompatibleBitmap, SizesOverTheBudgetAreRefused) {
  Canvas canvas(4, 4);
  auto mem = canvas.dc->CreateCompatibleDC();
  ASSERT_NE(mem, nullptr);
  // The sizes lie on both sides of the limit, and zero and negative sides are refused too.
  // INT32_MAX squared does not fit 32 bits, so a pixel count computed that narrowly would overflow
  // and could look small.
  struct Case {
    int32_t width, height;
    bool made;
  } cases[] = {{1, 1, true},
               {kMaxSurfaceSide, 2, true},
               {kMaxSurfaceSide + 1, 1, false},
               {8192, 8193, false},
               {0, 5, false},
               {5, -1, false},
               {INT32_MAX, INT32_MAX, false}};
  for (const Case& c : cases)
    EXPECT_EQ(mem->CreateCompatibleBitmap(c.width, c.height) != nullptr, c.made)
        << c.width << " x " << c.height;
}

TEST(CompatibleBitmap, MemoryContextWithoutBitmapDrawsNothing) {
  Canvas canvas(4, 4);
  auto mem = canvas.dc->CreateCompatibleDC();
  ASSERT_NE(mem, nullptr);
  mem->FillRect(Rect{0, 0, 4, 4}, Brush(kRed));  // must not crash
  // Without a bitmap there is nothing to copy: the call reports failure and the destination stays
  // blank.
  EXPECT_FALSE(canvas.dc->StretchBlt(0, 0, 4, 4, *mem, 0, 0, 4, 4, kSrcCopy));
  EXPECT_TRUE(canvas.InkBox().IsEmpty());
}

TEST(ImageDevice, CapsAndOrigin) {
  auto image = Image::Create(100, 80);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->PixelAt(50, 40), kWhite);
  CairoOptions options;
  options.dpi = 150;
  // A device whose (0, 0) lies at (20, 10) of the image and that may only touch
  // the 50 x 30 part there.
  auto dc = CreateImageDC(*image, options, Point{20, 10}, Rect{20, 10, 70, 40});
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 50);
  EXPECT_EQ(dc->GetDeviceCaps(kVertRes), 30);
  EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsX), 150);
  EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsY), 150);
  EXPECT_TRUE(dc->GetDeviceCaps(kRasterCaps) & kRcStretchBlt);
  // The rectangle would cover the whole image if only the origin were applied. The probes below
  // use image coordinates and show that the paint stops at the part's edges: x = 20..69 and y =
  // 10..39.
  dc->FillRect(Rect{-100, -100, 1000, 1000}, Brush(kRed));
  EXPECT_EQ(image->PixelAt(20, 10), kRed);
  EXPECT_EQ(image->PixelAt(69, 39), kRed);
  EXPECT_EQ(image->PixelAt(19, 10), kWhite);
  EXPECT_EQ(image->PixelAt(70, 39), kWhite);
  EXPECT_EQ(image->PixelAt(69, 40), kWhite);
}

TEST(ImageDevice, ImagesOverTheBudgetAreRefused) {
  EXPECT_EQ(Image::Create(kMaxSurfaceSide + 1, 1), nullptr);
  // Each side is tested together with the other: 9000 x 9000 comes to 81 million pixels.
  EXPECT_EQ(Image::Create(9000, 9000), nullptr);
  EXPECT_EQ(Image::Create(0, 1), nullptr);
  EXPECT_NE(Image::Create(1, 1), nullptr);
}

TEST(ImageDevice, WritesPng) {
  Canvas canvas(10, 10);
  canvas.dc->FillRect(Rect{0, 0, 5, 5}, Brush(kRed));
  const std::string path = std::string(QSX_BINARY_DIR) + "/cairo_device_test.png";
  ASSERT_TRUE(canvas.image->WritePng(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[8] = {};
  EXPECT_EQ(std::fread(magic, 1, 8, f), 8u);
  std::fclose(f);
  // These eight bytes are the PNG signature. memcmp is given the length because the data is
  // binary, and the hex escape ends at 'P', which is not a hex digit.
  EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
  // A directory that does not exist must give false, not a silent loss of the image.
  EXPECT_FALSE(canvas.image->WritePng("/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace qsx::gdi
