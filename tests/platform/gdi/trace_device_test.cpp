/*
 * Draws through trace device contexts and compares what the log holds with the calls expected, so
 * no pixels are involved. Each test makes a TraceLog and then the contexts that write to it; the
 * log is declared before them and so outlives them. Results are read back as whole text lines, as
 * records with a call name and numeric arguments, or from the contexts' own answers. The palette
 * tests at the end use contexts only as holders of a shared palette.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

TEST(TraceDevice, ShapesReadAsTheCallsMade) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  {
    SelectionGuard<Pen> pen(*dc, std::make_unique<Pen>(kPsDash, 1, Rgb(255, 0, 0)));
    SelectionGuard<Brush> brush(*dc, std::make_unique<Brush>(Rgb(0, 0, 255)));
    dc->Rectangle(110, 70, 10, 20);  // inverted: normalised where it enters the layer
    const Point tri[] = {{0, 0}, {10, 0}, {10, 10}};
    dc->Polygon(tri);
    dc->Ellipse(0, 0, 40, 20);
  }
  // Both guards have ended, so the line is drawn with the pen selected before them, the default
  // one: style 0, width 1, black.
  const Point line[] = {{1, 2}, {3, 4}};
  dc->Polyline(line);
  dc->FillRect(Rect{0, 0, 10, 1}, Brush(Rgb(0x12, 0x34, 0x56)));

  // A line names only the objects its call uses: pen and brush for closed shapes, the pen for a
  // polyline, the passed brush for FillRect.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "Rectangle 10 20 110 70 | pen 1 1 #ff0000 brush #0000ff",
                             "Polygon 3 0,0 10,0 10,10 | pen 1 1 #ff0000 brush #0000ff",
                             "Ellipse 0 0 40 20 | pen 1 1 #ff0000 brush #0000ff",
                             "Polyline 2 1,2 3,4 | pen 0 1 #000000",
                             "FillRect 0 0 10 1 | brush #123456",
                         }));
}

TEST(TraceDevice, ViewportOriginAndClipShowInDeviceUnits) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  dc->SetViewportOrg(Point{0, -300});
  auto region = Region::FromRect(Rect{0, 300, 50, 350});
  {
    ClipGuard clip(*dc, *region);
    dc->FillRect(Rect{0, 300, 100, 301}, Brush(0));
  }
  const auto fills = log.Calls("FillRect");
  ASSERT_EQ(fills.size(), 1u);
  // The origin moves y by -300, so 300 to 301 becomes 0 to 1 and the clip's 300 to 350 becomes 0
  // to 50. The width stays 100 although the clip ends at 50: the clip is noted beside the call,
  // not applied to its arguments.
  EXPECT_EQ(fills[0].args, (std::vector<int64_t>{0, 0, 100, 1}));
  EXPECT_EQ(fills[0].line, "FillRect 0 0 100 1 | brush #000000 clip 0 0 50 50");
  EXPECT_EQ(log.Calls("SelectClipRgn").size(), 2u);  // set, then removed
}

TEST(TraceDevice, PolyBezierNeedsThreeNPlusOnePoints) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  const Point five[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_FALSE(dc->PolyBezier(five));
  // Four points are one curve (n = 1). The five refused above leave no record, hence the single
  // one below.
  EXPECT_TRUE(dc->PolyBezier(std::span<const Point>(five, 4)));
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].call, "PolyBezier");
}

TEST(TraceDevice, PathToRegionGivesTheFilledOutline) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  dc->BeginPath();
  const Point curve[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  dc->PolyBezier(curve);
  dc->EndPath();
  auto region = dc->PathToRegion();
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->Box().left, 0);
  EXPECT_EQ(region->Box().right, 100);
  // At the middle of the curve y is (0 + 3 * 100 + 3 * 100 + 0) / 8 = 75, well short of the
  // control points at 100. The bound of 70 leaves room for an outline made of straight pieces.
  EXPECT_GT(region->Box().bottom, 70);  // the curve bulges towards y = 75
  EXPECT_FALSE(dc->InPath());
  EXPECT_TRUE(log.Records().empty());  // nothing drawn while the path was open
}

TEST(TraceDevice, RectVisibleAgainstPaintAreaAndClip) {
  TraceLog log;
  auto dc = CreateTraceDC(log, TraceOptions{400, 900, 96, kRcStretchBlt});
  dc->SetPaintArea(Rect{0, 350, 400, 500});
  // The paint area spans y 350 to 500: this rectangle ends above it, the next overlaps it and the
  // third starts below it.
  EXPECT_FALSE(dc->RectVisible(Rect{0, 0, 400, 300}));
  EXPECT_TRUE(dc->RectVisible(Rect{0, 300, 400, 600}));
  EXPECT_FALSE(dc->RectVisible(Rect{0, 600, 400, 900}));
  auto clip = Region::FromRect(Rect{0, 0, 10, 10});
  dc->SelectClipRegion(clip.get());
  // The same rectangle was visible before the clip was set; the clip ends at y = 10 and shares
  // nothing with it.
  EXPECT_FALSE(dc->RectVisible(Rect{0, 300, 400, 600}));
}

TEST(TraceDevice, MemoryContextsAndBitmapsAreNumberedPerLog) {
  // The second run has a new log and must read mem1 again, so the numbering cannot come from a
  // counter shared by the whole process.
  for (int run = 0; run < 2; ++run) {
    TraceLog log;
    auto dc = CreateTraceDC(log);
    auto mem = dc->CreateCompatibleDC();
    auto bitmap = mem->CreateCompatibleBitmap(8, 4);
    ASSERT_NE(bitmap, nullptr);
    Bitmap* old = mem->SelectBitmap(bitmap.get());
    mem->FillRect(Rect{0, 0, 8, 1}, Brush(0xFF));
    dc->StretchBlt(0, 0, 16, 8, *mem, 0, 0, 8, 4, kSrcCopy);
    // The bitmap is declared after mem and is destroyed first, so it must be deselected before the
    // scope ends.
    mem->SelectBitmap(old);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "mem1: CreateCompatibleBitmap 8 4 1",
                               "mem1: FillRect 0 0 8 1 | brush #ff0000",
                               "StretchBlt 0 0 16 8 0 0 8 4 1",
                           }));
  }
}

TEST(TraceDevice, RefusesBitmapsOverTheBudget) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  // Only 400,000 pixels, so the long side is enough to refuse it. The next has shorter sides but
  // 400 million pixels, and the last has no width.
  EXPECT_EQ(dc->CreateCompatibleBitmap(40000, 10), nullptr);
  EXPECT_EQ(dc->CreateCompatibleBitmap(20000, 20000), nullptr);
  EXPECT_EQ(dc->CreateCompatibleBitmap(0, 10), nullptr);
}

TEST(TraceDevice, DibsWhoseBitsAreShortAreRefused) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  BitmapInfoHeader header;
  header.width = 3;
  header.height = 2;
  header.bitCount = 8;
  std::vector<uint8_t> bits(7);  // two rows of stride 4 need 8 bytes
  std::vector<RgbQuad> colors(256);
  DibView dib{header, colors, bits};
  EXPECT_EQ(dc->StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, dib, kDibRgbColors, kSrcCopy), 0);
  bits.resize(8);
  // The view does not follow the vector: resizing may move the bytes, and the old view still has a
  // length of 7. The accepted call then returns its 2 rows, and it alone is logged.
  dib.bits = bits;
  EXPECT_EQ(dc->StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, dib, kDibRgbColors, kSrcCopy), 2);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"StretchDIBits 0 0 3 2 0 0 3 2 8 3 2"}));
}

TEST(TraceDevice, ExtremeCoordinatesSaturateInsteadOfOverflowing) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  dc->SetViewportOrg(Point{0, -300});
  dc->RoundRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  dc->SetViewportOrg(Point{300, 300});
  dc->Rectangle(INT32_MAX, INT32_MAX, INT32_MAX - 1, INT32_MAX - 1);
  ASSERT_EQ(log.Records().size(), 2u);
  // INT32_MIN - 300 stays at INT32_MIN, while the bottom, INT32_MAX - 300, fits and is exact. The
  // corner sizes lose their sign, and as -INT32_MIN does not fit in 32 bits they become INT32_MAX.
  EXPECT_EQ(log.Records()[0].args, (std::vector<int64_t>{INT32_MIN, INT32_MIN, INT32_MAX,
                                                         INT32_MAX - 300, INT32_MAX, INT32_MAX}));
  // Adding 300 takes even INT32_MAX - 1 past the limit, so all four sides end up equal.
  EXPECT_EQ(log.Records()[1].args,
            (std::vector<int64_t>{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
}

}  // namespace
}  // namespace qsx::gdi

namespace qsx::gdi {
namespace {

// A palette deleted while device contexts still hold it leaves them with the
// default palette instead of a dangling one.
TEST(Palettes, DeletedPaletteFallsBackToTheDefaultInEveryHolder) {
  TraceLog log;
  auto first = CreateTraceDC(log);
  auto second = CreateTraceDC(log);
  const PaletteEntry entries[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  {
    Palette palette(entries);
    first->SelectPalette(&palette, false);
    second->SelectPalette(&palette, false);
    EXPECT_EQ(first->PaletteEntries().size(), 2u);
  }
  // The palette's scope has ended with neither context deselecting it, so its destruction alone
  // must have reset both.
  EXPECT_EQ(first->CurrentPalette(), &Palette::SystemDefault());
  EXPECT_EQ(second->CurrentPalette(), &Palette::SystemDefault());
  EXPECT_EQ(second->PaletteEntries().size(), 20u);
}

TEST(Palettes, DeviceContextGoneBeforeItsPaletteIsForgotten) {
  const PaletteEntry entries[] = {{1, 2, 3, 0}};
  auto palette = std::make_unique<Palette>(entries);
  TraceLog log;
  auto kept = CreateTraceDC(log);
  kept->SelectPalette(palette.get(), false);
  // This context is a temporary, destroyed at the end of the statement with the palette still
  // selected. It has to drop out of the palette's holders then, or the reset below would reach a
  // destroyed object.
  CreateTraceDC(log)->SelectPalette(palette.get(), false);  // gone at once
  EXPECT_EQ(kept->PaletteEntries().size(), 1u);
  palette.reset();  // reaches only the device context that is still there
  EXPECT_EQ(kept->CurrentPalette(), &Palette::SystemDefault());
}

}  // namespace
}  // namespace qsx::gdi
