// Text on the cairo image device: alignment, clipping, rotation, background.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pixel_probe.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {
namespace {

using testing::BoxText;
using testing::Canvas;
using testing::Hex;
using testing::kBlue;
using testing::kWhite;

// Builds a face of the given height and leaves everything else in LogFont at its default. A
// negative height asks for an em of that many pixels, a positive one for a cell of that height.
// The escapement is in tenths of a degree. The caller owns the font and usually hands it to a
// SelectionGuard.
std::unique_ptr<Font> Serif(int32_t height, int32_t escapement = 0) {
  LogFont logFont;
  logFont.height = height;
  logFont.escapement = escapement;
  logFont.faceName = "Times New Roman";
  return std::make_unique<Font>(logFont);
}

TEST(DrawText, InksInsideItsRectangleOnlyUnlessNoClip) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t format;
    // True when the ink box is expected to pass at least one edge of the rectangle.
    bool inkOutside;
  } cases[] = {
      {"fits", "Hig", kDtSingleLine | kDtBottom, false},
      {"too wide", "Hello wide world of text", kDtSingleLine | kDtBottom, false},
      {"too wide, no clip", "Hello wide world of text", kDtSingleLine | kDtBottom | kDtNoClip,
       true},
      {"centred", "Hig", kDtSingleLine | kDtBottom | kDtCenter, false},
  };
  // 60 wide and 24 high, so one line of the 20 pixel font fits in height. The 200 x 64 canvas
  // leaves paper on each side of it, where spilled ink shows up.
  const Rect box{20, 20, 80, 44};
  for (const Case& c : cases) {
    Canvas canvas(200, 64);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Font> font(dc, Serif(-20));
    dc.SetBkMode(kTransparent);
    dc.DrawText(c.text, box, c.format);
    const Rect ink = canvas.InkBox();
    // Without ink the comparisons below would say nothing about clipping. An ASSERT leaves the
    // whole test, so the remaining cases are not run after a failure here.
    ASSERT_FALSE(ink.IsEmpty()) << c.name;
    // Needed for the no-clip case too: ink that lies wholly elsewhere would also count as outside.
    EXPECT_TRUE(canvas.AnyInk(box)) << c.name;
    const bool outside = ink.left < box.left || ink.top < box.top || ink.right > box.right ||
                         ink.bottom > box.bottom;
    EXPECT_EQ(outside, c.inkOutside) << c.name << ": ink " << BoxText(ink);
  }
}

TEST(DrawText, BottomAlignsTheLineCellToTheRectangle) {
  // The cell (ascent + descent) ends at the bottom: a letter without descender
  // stops above the bottom by about the descent.
  Canvas canvas(120, 80);
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Font> font(dc, Serif(-40));
  dc.SetBkMode(kTransparent);
  dc.DrawText("H", Rect{10, 0, 110, 70}, kDtSingleLine | kDtBottom);
  const Rect ink = canvas.InkBox();
  // The cell height less the ascent is the part below the baseline. If it were 9, the foot of the
  // H would be expected at 61, give or take one pixel.
  const int32_t descent = MeasureText(font.Get(), "H").cy - FontAscent(font.Get());
  EXPECT_NEAR(ink.bottom, 70 - descent, 1) << BoxText(ink);
  // The slack leaves room for the blank strip a glyph carries on its left side.
  EXPECT_NEAR(ink.left, 10, 3) << BoxText(ink);
}

TEST(TextOut, AlignmentMovesTheInk) {
  struct Case {
    const char* name;
    // Vertical and horizontal flags combined. A case that names only one of them relies on left
    // alignment being the default.
    uint32_t align;
    // Where the ink lies against the reference point (60, 50).
    bool below;    // top at or below y = 50
    bool above;    // bottom at or above y = 50
    bool leftOf;   // right edge at or left of x = 60
    bool rightOf;  // left edge at or right of x = 60
  } cases[] = {
      {"top left", kTaTop | kTaLeft, true, false, false, true},
      {"baseline", kTaBaseline, false, true, false, true},
      {"bottom", kTaBottom, false, true, false, true},
      {"right", kTaTop | kTaRight, true, false, true, false},
      {"centre", kTaTop | kTaCenter, true, false, false, false},
  };
  for (const Case& c : cases) {
    Canvas canvas(120, 100);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Font> font(dc, Serif(-24));
    dc.SetBkMode(kTransparent);
    dc.SetTextAlign(c.align);
    // H has no descender, so with baseline alignment its ink ends at the reference line and does
    // not cross it.
    dc.TextOut(60, 50, "HH");
    const Rect ink = canvas.InkBox();
    ASSERT_FALSE(ink.IsEmpty()) << c.name;
    // The flags are compared for equality, so a false one is a demand as well: the ink must then
    // reach past that side. The centred case has both horizontal flags false and passes only if
    // the ink lies on both sides of x = 60.
    EXPECT_EQ(ink.top >= 50, c.below) << c.name << " " << BoxText(ink);
    EXPECT_EQ(ink.bottom <= 50, c.above) << c.name << " " << BoxText(ink);
    EXPECT_EQ(ink.right <= 60, c.leftOf) << c.name << " " << BoxText(ink);
    EXPECT_EQ(ink.left >= 60, c.rightOf) << c.name << " " << BoxText(ink);
  }
}

TEST(TextOut, BottomAlignmentLiftsTheBaselineByTheDescent) {
  // Draws one H at y = 80 on a canvas of its own, so ink from one alignment cannot mix with the
  // other, and returns the lower edge of the ink.
  auto inkBottom = [](uint32_t align) {
    Canvas canvas(120, 100);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Font> font(dc, Serif(-40));
    dc.SetBkMode(kTransparent);
    dc.SetTextAlign(align);
    dc.TextOut(10, 80, "H");
    return canvas.InkBox().bottom;
  };
  // Only measured, never drawn with. Its height must stay the same as in the lambda, or the
  // descent would belong to another size.
  auto font = Serif(-40);
  const int32_t descent = MeasureText(font.get(), "H").cy - FontAscent(font.get());
  // Keeps the next check meaningful: with a descent near zero, two alignments that behave alike
  // would pass within its tolerance of 1.
  EXPECT_GT(descent, 4);
  // y grows downwards, so the baseline case has the larger value. Bottom alignment puts the cell's
  // end at y = 80 and the baseline higher by the descent.
  EXPECT_NEAR(inkBottom(kTaBaseline) - inkBottom(kTaBottom), descent, 1);
}

TEST(TextOut, EscapementTurnsTheLineCounterClockwise) {
  Canvas canvas(100, 200);
  DeviceContext& dc = *canvas.dc;
  // 900 tenths of a degree make the quarter turn.
  SelectionGuard<Font> font(dc, Serif(-20, 900));
  dc.SetBkMode(kTransparent);
  dc.SetTextAlign(kTaBaseline);
  dc.TextOut(50, 180, "HHHHHH");
  const Rect ink = canvas.InkBox();
  // Turned a quarter to the left: the line runs up from the reference point
  // and the letters stand left of it.
  EXPECT_GT(ink.Height(), 2 * ink.Width()) << BoxText(ink);
  // One pixel of slack past the reference point (50, 180), for edges that touch the next row or
  // column.
  EXPECT_LE(ink.bottom, 181) << BoxText(ink);
  EXPECT_LE(ink.right, 51) << BoxText(ink);
}

TEST(TextOut, OpaqueModeFillsTheTextCellWithTheBackgroundColour) {
  for (int32_t mode : {kOpaque, kTransparent}) {
    Canvas canvas(100, 50);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Font> font(dc, Serif(-20));
    dc.SetBkMode(mode);
    dc.SetBkColor(kBlue);
    // No alignment is set, so the check below counts on the default one, which starts the cell at
    // the reference point itself.
    dc.TextOut(10, 10, "H");
    // The top-left corner of the cell carries no glyph ink.
    EXPECT_EQ(Hex(canvas.At(10, 10)), Hex(mode == kOpaque ? kBlue : kWhite)) << mode;
  }
}

TEST(TextOut, UnderlineAndStrikeOutDrawLinesAcrossTheText) {
  // Returns, from top to bottom, the rows in which a line crosses the whole text. The callers read
  // front() as the highest such row and back() as the lowest.
  auto rowsInked = [](bool underline, bool strike) {
    Canvas canvas(120, 60, false);
    DeviceContext& dc = *canvas.dc;
    LogFont logFont;
    logFont.height = -30;
    logFont.faceName = "Times New Roman";
    logFont.underline = underline;
    logFont.strikeOut = strike;
    SelectionGuard<Font> font(dc, std::make_unique<Font>(logFont));
    dc.SetBkMode(kTransparent);
    dc.SetTextAlign(kTaBaseline);
    // The gaps between the letters break every row of plain glyph ink, so only a drawn line can
    // fill a row from end to end.
    dc.TextOut(10, 40, "i i i");
    // Rows where the ink runs unbroken across the text.
    std::vector<int32_t> rows;
    const int32_t width = MeasureText(font.Get(), "i i i").cx;
    for (int32_t y = 0; y < 60; ++y) {
      bool full = true;
      // Leaves out the first and last column of the text, where rounding could decide. With a
      // width of 40, x runs from 11 to 48. The scan of a row stops at its first white pixel.
      for (int32_t x = 11; x < 10 + width - 1 && full; ++x) full = canvas.At(x, y) != kWhite;
      if (full) rows.push_back(y);
    }
    return rows;
  };
  // The control case: it shows that the letters alone never yield a full row, so the rows found
  // below come from the lines.
  EXPECT_TRUE(rowsInked(false, false).empty());
  const auto under = rowsInked(true, false);
  ASSERT_FALSE(under.empty());
  EXPECT_GT(under.front(), 40);  // below the baseline
  const auto strike = rowsInked(false, true);
  ASSERT_FALSE(strike.empty());
  EXPECT_LT(strike.back(), 40);  // above the baseline
  // With the check before it, this confines the strike-out to rows 21 to 39, within the height of
  // the letters and not above them.
  EXPECT_GT(strike.front(), 40 - 20);
}

TEST(TextOut, TextColourIsUsed) {
  // The last argument turns antialiasing off. Blended edge pixels would be neither blue nor white
  // and would set the other flag.
  Canvas canvas(60, 40, false);
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Font> font(dc, Serif(-30));
  dc.SetBkMode(kTransparent);
  dc.SetTextColor(kBlue);
  dc.TextOut(5, 2, "H");
  bool blue = false, other = false;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const ColorRef c = canvas.At(x, y);
      if (c == kBlue) blue = true;
      if (c != kBlue && c != kWhite) other = true;
    }
  EXPECT_TRUE(blue);
  EXPECT_FALSE(other);  // no antialiasing: only text colour and paper
}

TEST(TextOut, MeasuredWidthMatchesTheInk) {
  Canvas canvas(300, 60);
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Font> font(dc, Serif(-24));
  dc.SetBkMode(kTransparent);
  const std::string text = "MMMMMMMM";
  dc.TextOut(10, 10, text);
  const Size extent = dc.GetTextExtent(text);
  const Rect ink = canvas.InkBox();
  // The text starts at x = 10, so that is taken off the right edge. Eight letters make an error in
  // the advance add up: one pixel too many per letter gives 8, well past the tolerance of 3, which
  // is there for the blank at the glyph's side.
  EXPECT_NEAR(ink.right - 10, extent.cx, 3) << BoxText(ink);
}

}  // namespace
}  // namespace qsx::gdi
