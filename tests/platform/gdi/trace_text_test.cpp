// The trace shows the face asked for and the one it resolved to, and text
// extents come from the same fonts as drawing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {
namespace {

// The trace is compared as whole lines, so a change to the font, alignment, colour or background
// mode fields fails here even when the text itself is right. Alignment and background mode are set
// once, in the first block, and still show in the second line: they belong to the device context,
// not to the font selected in it.
TEST(TraceText, ShowsTheFaceAskedForAndTheOneResolved) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  LogFont logFont;
  logFont.height = -24;
  logFont.faceName = "Times New Roman";
  LogFont missing = logFont;
  missing.faceName = "QX Multinational";
  {
    SelectionGuard<Font> font(*dc, std::make_unique<Font>(logFont));
    dc->SetTextAlign(kTaBaseline);
    dc->SetBkMode(kTransparent);
    dc->TextOut(10, 20, "Hello");
  }
  {
    SelectionGuard<Font> font(*dc, std::make_unique<Font>(missing));
    dc->DrawText("A", Rect{0, 0, 50, 30}, kDtSingleLine | kDtBottom);
  }
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "TextOut 10 20 \"Hello\" | font \"Times New Roman\"->\"Liberation Serif\" -24 w400 i0 "
            "u0 s0 e0 align 24 color #000000 bk 1");
  // The substitute's name is asked of a Font built from the same LogFont, so the test does not
  // depend on which family stands in for the missing one.
  const Font fallback(missing);
  // The 40 after the rectangle is the format flags added up: kDtSingleLine 32 plus kDtBottom 8.
  EXPECT_EQ(lines[1], "DrawText 0 0 50 30 40 \"A\" | font \"QX Multinational\"->\"" +
                          fallback.ResolvedFamily() +
                          "\" -24 w400 i0 u0 s0 e0 align 24 color #000000 bk 1");
}

TEST(TraceText, ExtentsAreTheFontEngines) {
  TraceLog log;
  auto dc = CreateTraceDC(log);
  LogFont logFont;
  logFont.height = -30;
  logFont.faceName = "Times New Roman";
  SelectionGuard<Font> font(*dc, std::make_unique<Font>(logFont));
  const Size traced = dc->GetTextExtent("Width");
  EXPECT_EQ(traced, MeasureText(font.Get(), "Width"));
  // Two empty sizes would also compare equal; this makes sure something was measured.
  EXPECT_GT(traced.cx, 30);
}

}  // namespace
}  // namespace qsx::gdi
