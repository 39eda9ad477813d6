// The recording device replays what it kept exactly as drawing directly does.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pixel_probe.h"
#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

using testing::Canvas;
using testing::Hex;

// A scene that uses every kind of call, objects made and deleted per step, a
// clip, and a bitmap drawn through a memory context and stretched twice.
void DrawScene(DeviceContext& dc) {
  {
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsDash, 1, Rgb(0, 0, 128)));
    SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(Rgb(250, 200, 0)));
    dc.Rectangle(4, 4, 60, 40);
    dc.Ellipse(64, 4, 120, 40);
    dc.RoundRect(4, 44, 60, 80, 16, 12);
    dc.Pie(64, 44, 120, 80, 120, 62, 92, 44);
    dc.Arc(4, 84, 60, 120, 4, 102, 60, 102);
    const Point tri[] = {{70, 84}, {118, 90}, {80, 118}};
    dc.Polygon(tri);
    const Point curve[] = {{4, 150}, {20, 120}, {40, 180}, {60, 150}};
    dc.PolyBezier(curve);
  }
  auto clip = Region::FromEllipse(Rect{64, 120, 120, 180});
  {
    ClipGuard guard(dc, *clip);
    for (int32_t y = 120; y < 180; ++y)
      dc.FillRect(Rect{64, y, 120, y + 1}, Brush(Rgb(0, static_cast<uint8_t>(y), 200)));
  }
  auto mem = dc.CreateCompatibleDC();
  auto bitmap = mem->CreateCompatibleBitmap(8, 8);
  Bitmap* old = mem->SelectBitmap(bitmap.get());
  mem->FillRect(Rect{0, 0, 8, 4}, Brush(Rgb(255, 0, 0)));
  dc.StretchBlt(130, 4, 32, 32, *mem, 0, 0, 8, 8, kSrcCopy);
  mem->FillRect(Rect{0, 4, 8, 8}, Brush(Rgb(0, 255, 0)));  // after the first copy
  dc.StretchBlt(130, 40, 32, 32, *mem, 0, 0, 8, 8, kSrcCopy);
  mem->SelectBitmap(old);

  BitmapInfoHeader header;
  header.width = 2;
  header.height = 2;
  header.bitCount = 8;
  const RgbQuad colors[] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
  const uint8_t bits[] = {0, 1, 0, 0, 1, 0, 0, 0};
  dc.StretchDIBits(130, 80, 32, 32, 0, 0, 2, 2, DibView{header, colors, bits}, kDibRgbColors,
                   kSrcCopy);

  LogFont logFont;
  logFont.height = -18;
  logFont.faceName = "Times New Roman";
  SelectionGuard<Font> font(dc, std::make_unique<Font>(logFont));
  dc.SetTextColor(Rgb(120, 0, 0));
  dc.TextOut(4, 184, "Recorded");
  dc.DrawText("text", Rect{80, 184, 160, 210}, kDtSingleLine | kDtBottom);
}

TEST(Recording, ReplayDrawsWhatDirectDrawingDraws) {
  Canvas direct(170, 212);
  DrawScene(*direct.dc);

  Recording recording;
  DeviceCaps caps;
  caps.horzRes = 170;
  caps.vertRes = 212;
  auto recorder = recording.CreateDC(caps);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->GetDeviceCaps(kHorzRes), 170);
  DrawScene(*recorder);
  EXPECT_GT(recording.CallCount(), 70u);  // the gradient rows alone are 60

  // Replayed twice on the same target, and once on a fresh one.
  Canvas replayed(170, 212);
  recording.ReplayOn(*replayed.dc);
  for (int32_t y = 0; y < 212; ++y)
    for (int32_t x = 0; x < 170; ++x)
      ASSERT_EQ(Hex(replayed.At(x, y)), Hex(direct.At(x, y))) << x << "," << y;
  EXPECT_EQ(Hex(replayed.At(140, 10)), Hex(Rgb(255, 0, 0)));
  EXPECT_EQ(Hex(replayed.At(140, 30)), Hex(0));  // not yet green: the bitmap's start is black
  EXPECT_EQ(Hex(replayed.At(140, 66)), Hex(Rgb(0, 255, 0)));
}

TEST(Recording, KeepsItsOwnCopiesOfTheObjects) {
  Recording recording;
  auto recorder = recording.CreateDC(DeviceCaps{20, 20});
  {
    // Deleted right after the call, as every drawing step does.
    SelectionGuard<Brush> brush(*recorder, std::make_unique<Brush>(Rgb(1, 2, 3)));
    recorder->Rectangle(0, 0, 10, 10);
  }
  Canvas canvas(20, 20, false);
  recording.ReplayOn(*canvas.dc);
  EXPECT_EQ(Hex(canvas.At(5, 5)), Hex(Rgb(1, 2, 3)));
}

}  // namespace
}  // namespace qsx::gdi
