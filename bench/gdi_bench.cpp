// Costs of the graphics layer that every slide pays: a font made and measured
// per text run, gradient rows, text drawing, and replaying recorded calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {
namespace {

LogFont RunFont(int32_t height) {
  LogFont logFont;
  logFont.height = height;
  logFont.faceName = "Times New Roman";
  return logFont;
}

// Text runs make and delete their font for every measurement; after the first
// run this must cost no font look-up or file parsing.
void BM_FontPerRunMeasure(benchmark::State& state) {
  const LogFont logFont = RunFont(-24);
  for (auto _ : state) {
    Font font(logFont);
    benchmark::DoNotOptimize(MeasureText(&font, "A run of text"));
  }
}
BENCHMARK(BM_FontPerRunMeasure);

void BM_FontPerRunUnknownFace(benchmark::State& state) {
  LogFont logFont = RunFont(-24);
  logFont.faceName = "QX MultinationalA Roman";
  for (auto _ : state) {
    Font font(logFont);
    benchmark::DoNotOptimize(MeasureText(&font, "x"));
  }
}
BENCHMARK(BM_FontPerRunUnknownFace);

// A slide-high gradient: one FillRect per row, clipped to an ellipse.
void BM_GradientRows(benchmark::State& state) {
  auto image = Image::Create(800, 600);
  auto dc = CreateImageDC(*image);
  auto region = Region::FromEllipse(Rect{50, 0, 750, 600});
  for (auto _ : state) {
    ClipGuard clip(*dc, *region);
    for (int32_t y = 0; y < 600; ++y)
      dc->FillRect(Rect{0, y, 800, y + 1}, Brush(Rgb(0, static_cast<uint8_t>(y / 3), 255)));
  }
  state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_GradientRows);

void BM_TextOutLine(benchmark::State& state) {
  auto image = Image::Create(800, 100);
  auto dc = CreateImageDC(*image);
  dc->SetBkMode(kTransparent);
  const LogFont logFont = RunFont(-20);
  for (auto _ : state) {
    SelectionGuard<Font> font(*dc, std::make_unique<Font>(logFont));
    dc->TextOut(10, 10, "The quick brown fox jumps over the lazy dog");
  }
}
BENCHMARK(BM_TextOutLine);

void BM_ReplayShapes(benchmark::State& state) {
  Recording recording;
  DeviceCaps caps;
  caps.horzRes = 800;
  caps.vertRes = 600;
  auto recorder = recording.CreateDC(caps);
  for (int i = 0; i < 100; ++i) {
    SelectionGuard<Pen> pen(*recorder, std::make_unique<Pen>(kPsSolid, 1, 0));
    SelectionGuard<Brush> brush(*recorder, std::make_unique<Brush>(Rgb(200, 100, 0)));
    recorder->Ellipse(i * 7, i * 5, i * 7 + 90, i * 5 + 60);
    recorder->Rectangle(i * 5, 500 - i * 4, i * 5 + 40, 540 - i * 4);
  }
  auto image = Image::Create(800, 600);
  auto dc = CreateImageDC(*image);
  for (auto _ : state) recording.ReplayOn(*dc);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recording.CallCount()));
}
BENCHMARK(BM_ReplayShapes);

}  // namespace
}  // namespace qsx::gdi

BENCHMARK_MAIN();
