// Font resolution through fontconfig, font metrics and the Windows-1252 table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {
namespace {

// Makes a font from the few fields these tests vary. The default is an upright face of regular
// weight with a 20 pixel em.
Font Make(std::string face, int32_t height = -20, int32_t weight = 400, uint32_t italic = 0) {
  LogFont logFont;
  logFont.faceName = std::move(face);
  logFont.height = height;
  logFont.weight = weight;
  logFont.italic = italic;
  return Font(logFont);
}

// The expected names hold only where the Liberation and DejaVu fonts are installed and fontconfig
// has its metric aliases. The lower-case row shows that the case of the asked name does not
// matter.
TEST(FontResolution, FacesResolveThroughFontconfig) {
  struct Case {
    const char* asked;
    int32_t weight;
    uint32_t italic;
    const char* resolved;
  } cases[] = {
      // Metric aliases give the metric-compatible faces.
      {"Times New Roman", 400, 0, "Liberation Serif"},
      {"Times New Roman", 700, 1, "Liberation Serif"},
      {"times new roman", 400, 0, "Liberation Serif"},
      {"Arial", 400, 0, "Liberation Sans"},
      {"Courier New", 400, 0, "Liberation Mono"},
      {"DejaVu Sans", 400, 0, "DejaVu Sans"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Make(c.asked, -20, c.weight, c.italic).ResolvedFamily(), c.resolved)
        << c.asked << " w" << c.weight << " i" << c.italic;
}

TEST(FontResolution, UnknownAndEmptyFacesFallBackToASerifFace) {
  for (const char* asked : {"QX Multinational", "QX MultinationalA Roman", ""}) {
    // Which serif face comes back depends on the fonts installed, so only the kind is checked by
    // name, not the exact family.
    const std::string family = Make(asked).ResolvedFamily();
    EXPECT_NE(family.find("Serif"), std::string::npos) << "'" << asked << "' -> " << family;
    EXPECT_EQ(family.find("Sans"), std::string::npos) << "'" << asked << "' -> " << family;
  }
}

TEST(FontResolution, FaceNamesAreCutTo31Characters) {
  // The 31 filler letters push the real face name wholly past the cut. A limit one longer would
  // leave a T at the end and fail the comparison.
  const Font font = Make(std::string(31, 'x') + "Times New Roman");
  EXPECT_EQ(font.Params().faceName, std::string(31, 'x'));
}

TEST(FontResolution, BoldAndItalicPickTheirFaces) {
  // The bold face is wider than the regular one for the same text.
  const Font regular = Make("Times New Roman", -40, 400);
  const Font bold = Make("Times New Roman", -40, 700);
  // Weight 600 must give the same widths as 700, which shows that semibold is served by the bold
  // face.
  const Font semibold = Make("Times New Roman", -40, 600);
  EXPECT_GT(MeasureText(&bold, "mmmmmmmm").cx, MeasureText(&regular, "mmmmmmmm").cx);
  EXPECT_EQ(MeasureText(&semibold, "mmmmmmmm").cx, MeasureText(&bold, "mmmmmmmm").cx);
  // Compares the addresses of the face objects: the two weights must not share one.
  EXPECT_NE(&regular.Face(), &bold.Face());
}

// A negative height is the em size, a positive one the whole cell, and 0 stands for an em of 16.
// So -48 gives an em of 48, while 23 gives ascent plus descent of 23 and an em smaller than that.
TEST(FontMetrics, HeightsFollowTheLogFontRule) {
  struct Case {
    int32_t height;
    double em;     // expected em pixels, 0: only check the cell
    int32_t cell;  // expected ascent + descent, 0: not checked
  } cases[] = {
      {-20, 20, 0}, {-48, 48, 0}, {0, 16, 0},  // the default size
      {23, 0, 23},                             // a cell height is met exactly
      {10, 0, 10},  {57, 0, 57},
  };
  for (const Case& c : cases) {
    LogFont logFont;
    logFont.faceName = "Times New Roman";
    logFont.height = c.height;
    const Font font(logFont);
    const Size size = MeasureText(&font, "Hg");
    if (c.em > 0) {
      EXPECT_DOUBLE_EQ(EmPixels(logFont), c.em) << c.height;
      // Liberation Serif's cell is about 1.11 em.
      EXPECT_NEAR(size.cy, c.em * 1.11, 1.5) << c.height;
    }
    if (c.cell > 0) {
      EXPECT_EQ(size.cy, c.cell) << c.height;
      EXPECT_LT(EmPixels(logFont), c.cell) << c.height;
    }
    // The ascent must be more than half the cell and still leave some descent. This catches the
    // two being swapped or the descent being lost.
    EXPECT_GT(FontAscent(&font), size.cy / 2) << c.height;
    EXPECT_LT(FontAscent(&font), size.cy) << c.height;
  }
}

TEST(FontMetrics, WidthsAddUpAndEmptyTextKeepsTheLineHeight) {
  const Font font = Make("Times New Roman", -30);
  const Size a = MeasureText(&font, "Ab");
  const Size b = MeasureText(&font, "cd");
  const Size ab = MeasureText(&font, "Abcd");
  // Exact equality works only while nothing is added or rounded away where the two halves meet,
  // such as kerning between b and c.
  EXPECT_EQ(ab.cx, a.cx + b.cx);
  EXPECT_LT(MeasureText(&font, "iiii").cx, MeasureText(&font, "WWWW").cx);
  const Size empty = MeasureText(&font, "");
  EXPECT_EQ(empty.cx, 0);
  // An empty string has no width but keeps the full cell height, so an empty line still takes up
  // its space.
  EXPECT_EQ(empty.cy, ab.cy);
  // Null is the default font.
  EXPECT_GT(MeasureText(nullptr, "Hello").cx, 0);
}

TEST(FontMetrics, AverageWidthStretchesTheFont) {
  LogFont logFont;
  logFont.faceName = "Times New Roman";
  logFont.height = -20;
  const Font natural(logFont);
  logFont.width = 20;  // about twice the natural average width at 20 px
  const Font wide(logFont);
  const int32_t n = MeasureText(&natural, "abcdefgh").cx;
  const int32_t w = MeasureText(&wide, "abcdefgh").cx;
  // The bound is one and a half times the natural width, well below the expected doubling, so
  // rounding cannot decide. For n = 70 the stretched text must be wider than 105.
  EXPECT_GT(w, n * 3 / 2);
  // The width field acts across the line only; the cell height must not change.
  EXPECT_EQ(MeasureText(&wide, "x").cy, MeasureText(&natural, "x").cy);
}

// Bytes from 0xA0 up keep their number as code point and take two bytes in UTF-8: 0xE9 becomes
// 0xC3 0xA9. Those from 0x80 to 0x9F need the table, and a single one can grow to three bytes.
TEST(Cp1252, ConvertsToUtf8) {
  struct Case {
    // A std::string and not a char pointer, because the row with the zero byte needs an explicit
    // length; a plain literal would end there and test the empty string instead.
    std::string in;
    std::string out;
  } cases[] = {
      {"A", "A"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // undefined: kept as U+0081
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\x9F", "\xC5\xB8"},  // Y with diaeresis
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"\xE9", "\xC3\xA9"},
      {"\xA0", "\xC2\xA0"},
      {std::string("\0", 1), std::string("\0", 1)},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.in), c.out);
}

}  // namespace
}  // namespace qsx::gdi
