/*
 * Checks the device that measures but draws nothing. Its text extents must equal those of the
 * trace and image devices, and its contexts must report the right sizes while drawing calls still
 * succeed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

TEST(MeasuringDevice, MeasuresTextAsTheDrawingDevicesDo) {
  // Text laid out on it must break and size as it would on a slide drawn.
  TraceLog log;
  auto trace = CreateTraceDC(log, {1024, 768, 96, kRcStretchBlt});
  auto image = Image::Create(8, 8);
  ASSERT_NE(image, nullptr);
  auto cairo = CreateImageDC(*image);
  auto measuring = CreateMeasuringDC(DeviceCaps{1024, 768, 96, 96, kRcStretchBlt});
  ASSERT_NE(measuring, nullptr);
  LogFont logFont;
  logFont.height = -40;
  logFont.faceName = "Times New Roman";
  // Selects a fresh but identical font for each call; the guard ends the selection on return,
  // after the extent is taken.
  auto extent = [&](DeviceContext& dc, const std::string& text) {
    SelectionGuard<Font> font(dc, std::make_unique<Font>(logFont));
    return dc.GetTextExtent(text);
  };
  for (const std::string text : {"", "Hi", "A longer line of text"}) {
    SCOPED_TRACE(text);
    const Size expected = extent(*trace, text);
    // Rules out agreement on zero. It holds for the empty string too, which keeps its line height.
    EXPECT_GT(expected.cy, 0);
    EXPECT_EQ(extent(*cairo, text), expected);
    EXPECT_EQ(extent(*measuring, text), expected);
  }
}

TEST(MeasuringDevice, AnswersItsCapsAndThoseOfTheBitmapOfAMemoryContext) {
  auto dc = CreateMeasuringDC(DeviceCaps{300, 200, 150, 150, kRcStretchBlt});
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 300);
  EXPECT_EQ(dc->GetDeviceCaps(kVertRes), 200);
  EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsX), 150);
  EXPECT_FALSE(dc->IsPrinting());
  auto memory = dc->CreateCompatibleDC();
  ASSERT_NE(memory, nullptr);
  auto bitmap = dc->CreateCompatibleBitmap(40, 30);
  ASSERT_NE(bitmap, nullptr);
  // From here the memory context answers with the bitmap's size, 40 x 30, and not the 300 x 200 of
  // the device it came from.
  memory->SelectBitmap(bitmap.get());
  EXPECT_EQ(memory->GetDeviceCaps(kHorzRes), 40);
  EXPECT_EQ(memory->GetDeviceCaps(kVertRes), 30);
  // What is drawn goes nowhere, also a copy out of the bitmap.
  EXPECT_TRUE(memory->Rectangle(0, 0, 10, 10));
  EXPECT_TRUE(dc->StretchBlt(0, 0, 300, 200, *memory, 0, 0, 40, 30, kSrcCopy));
  // The bitmap is declared after the memory context and so is destroyed first. Deselecting it here
  // keeps the context from being left with a pointer to it.
  memory->SelectBitmap(nullptr);
}

}  // namespace
}  // namespace qsx::gdi
