// Shapes and bitmaps of the newer generation: decoding a large packed bitmap,
// and a slide of one large polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/bitmap_rows.h"
#include "player/dib.h"
#include "player/figure_player.h"
#include "support/record_builder.h"

namespace {

using qsx::player::CreateDib;
using qsx::player::DecodeBitmapRows;
using qsx::player::RowCoding;

constexpr int32_t kBitmapSide = 2000;

// Packed 24-bit rows of a picture with flat bands and detail: per row, runs of
// one colour alternate with literal stretches, every fourth row repeats the
// one before it and every eighth is XORed with it.
std::vector<uint8_t> PackedPicture(int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) {
    if (y % 4 == 3) {
      out.insert(out.end(), {254, 0});
      continue;
    }
    out.insert(out.end(), {125, 3});  // units of one pixel
    if (y % 8 == 1) out.push_back(126);
    int32_t x = 0;
    bool run = true;
    while (x < width) {
      const int32_t n = std::min<int32_t>(run ? 100 : 60, width - x);
      if (run) {
        out.push_back(static_cast<uint8_t>(128 + n - 1));
        out.insert(out.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x80});
      } else {
        out.push_back(static_cast<uint8_t>(n - 1));
        for (int32_t i = 0; i < n; ++i)
          out.insert(out.end(), {static_cast<uint8_t>(x + i), static_cast<uint8_t>(y + i),
                                 static_cast<uint8_t>(i)});
      }
      x += n;
      run = !run;
    }
  }
  return out;
}

void BM_DecodePacked24BitBitmap(benchmark::State& state) {
  const std::vector<uint8_t> data = PackedPicture(kBitmapSide, kBitmapSide);
  for (auto _ : state) {
    auto dib = CreateDib(24, 0, kBitmapSide, kBitmapSide, {});
    if (!dib) {
      state.SkipWithError("bitmap refused");
      break;
    }
    dib->StartRows(false);
    benchmark::DoNotOptimize(DecodeBitmapRows(data, RowCoding::kPacked, *dib));
    benchmark::DoNotOptimize(dib->Block().data());
  }
  // Decoded pixel bytes, so that the rate reads as MB of pixels per second.
  state.SetBytesProcessed(state.iterations() * int64_t{kBitmapSide} * kBitmapSide * 3);
  state.counters["packed_bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_DecodePacked24BitBitmap)->Unit(benchmark::kMillisecond);

constexpr uint16_t kPolygonPoints = 60000;
const qsx::gdi::Rect kSlide{0, 0, 1100, 1100};

// A figure of one filled polygon of 60,000 points: a detailed outline, a
// circle with 50 waves on its rim, each edge well under a device pixel long.
std::vector<uint8_t> PolygonFigure() {
  using qsx::test::Rec;
  qsx::test::Format2Figure figure;
  figure.Header({0, 0, 10000, 10000});
  figure.Add(Rec(qsx::player::kRecFill).U8(0).Color(0x3070C0));
  Rec polygon(qsx::player::kRecPolyline);
  polygon.Object(qsx::test::Obj(qsx::player::kObjectClosed)).U16(kPolygonPoints);
  for (int i = 0; i < kPolygonPoints; ++i) {
    const double angle = 2 * std::numbers::pi * i / kPolygonPoints;
    const double radius = 4000 + 400 * std::sin(50 * angle);
    polygon.Point(static_cast<int16_t>(5000 + radius * std::cos(angle)),
                  static_cast<int16_t>(5000 + radius * std::sin(angle)));
  }
  figure.Add(std::move(polygon));
  return figure.Records();
}

// The whole slide: interpretation and rasterisation into an image.
void BM_SlideOfOnePolygon(benchmark::State& state) {
  const std::vector<uint8_t> records = PolygonFigure();
  auto image = qsx::gdi::Image::Create(kSlide.Width(), kSlide.Height());
  auto dc = qsx::gdi::CreateImageDC(*image);
  qsx::player::FigurePlayer player;
  for (auto _ : state) {
    player.Play(*dc, kSlide, records, qsx::player::kFormat2, {});
  }
  state.counters["points"] = kPolygonPoints;
}
BENCHMARK(BM_SlideOfOnePolygon)->Unit(benchmark::kMillisecond);

// Interpretation alone: the calls are recorded, not drawn.
void BM_SlideOfOnePolygonRecorded(benchmark::State& state) {
  const std::vector<uint8_t> records = PolygonFigure();
  qsx::player::FigurePlayer player;
  for (auto _ : state) {
    // A fresh recording each time, so that the calls do not pile up.
    state.PauseTiming();
    auto recording = std::make_unique<qsx::gdi::Recording>();
    auto dc = recording->CreateDC(qsx::gdi::DeviceCaps{kSlide.Width(), kSlide.Height()});
    state.ResumeTiming();
    player.Play(*dc, kSlide, records, qsx::player::kFormat2, {});
  }
}
BENCHMARK(BM_SlideOfOnePolygonRecorded)->Unit(benchmark::kMillisecond);

// A star of N points whose every edge runs through the middle of the slide:
// the worst case for filling, each edge crossing half of the rows and every
// other edge. Fitted over N, the work of the slide grows linearly.
std::vector<uint8_t> StarFigure(int points, bool gradient) {
  using qsx::test::Rec;
  qsx::test::Format2Figure figure;
  figure.Header({0, 0, 10000, 10000});
  if (gradient) {
    figure.Add(Rec(qsx::player::kRecFill).U8(1).U16(1).Color(0x3070C0).Color(0xC07030));
  } else {
    figure.Add(Rec(qsx::player::kRecFill).U8(0).Color(0x3070C0));
  }
  Rec polygon(qsx::player::kRecPolyline);
  polygon.Object(qsx::test::Obj(qsx::player::kObjectClosed)).U16(static_cast<uint16_t>(points));
  for (int i = 0; i < points; ++i) {
    // Each point lies almost opposite the one before it.
    const double angle = std::numbers::pi * (1.0 + 2.0 / points) * i;
    polygon.Point(static_cast<int16_t>(5000 + 4500 * std::cos(angle)),
                  static_cast<int16_t>(5000 + 4500 * std::sin(angle)));
  }
  figure.Add(std::move(polygon));
  return figure.Records();
}

void PlayStarSlides(benchmark::State& state, bool gradient) {
  const int points = static_cast<int>(state.range(0));
  const std::vector<uint8_t> records = StarFigure(points, gradient);
  auto image = qsx::gdi::Image::Create(1024, 768);
  auto dc = qsx::gdi::CreateImageDC(*image);
  const qsx::gdi::Rect slide{0, 0, 1024, 768};
  qsx::player::FigurePlayer player;
  for (auto _ : state) {
    player.Play(*dc, slide, records, qsx::player::kFormat2, {});
  }
  state.SetComplexityN(points);
}

void BM_SlideOfOneStar(benchmark::State& state) { PlayStarSlides(state, false); }
BENCHMARK(BM_SlideOfOneStar)
    ->RangeMultiplier(4)
    ->Range(256, 65536 - 4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The star filled with a gradient: its rows painted through the star as a clip.
void BM_SlideOfOneGradientStar(benchmark::State& state) { PlayStarSlides(state, true); }
BENCHMARK(BM_SlideOfOneGradientStar)
    ->RangeMultiplier(4)
    ->Range(256, 65536 - 4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The bitmap on a slide: decoded from its record and stretched into an image
// box that fills the slide.
void BM_SlideOfOneBitmap(benchmark::State& state) {
  using qsx::test::Rec;
  qsx::test::Format2Figure figure;
  figure.Header({0, 0, 1000, 1000});
  Rec bitmap(qsx::player::kRecBitmap);
  bitmap.U16(kBitmapSide).U16(kBitmapSide).U8(qsx::player::kBitmapKind24Bit).U8(1);
  bitmap.Bytes(PackedPicture(kBitmapSide, kBitmapSide));
  figure.Add(Rec(qsx::player::kRecImageBox)
                 .Object(qsx::test::Obj())
                 .Point(0, 0)
                 .Point(1000, 1000)
                 .Child(std::move(bitmap)));
  const std::vector<uint8_t> records = figure.Records();
  auto image = qsx::gdi::Image::Create(kSlide.Width(), kSlide.Height());
  auto dc = qsx::gdi::CreateImageDC(*image);
  qsx::player::FigurePlayer player;
  for (auto _ : state) {
    player.Play(*dc, kSlide, records, qsx::player::kFormat2, {});
  }
  if (image->PixelAt(550, 550) == 0xFFFFFF) state.SkipWithError("the bitmap was not drawn");
  state.SetBytesProcessed(state.iterations() * int64_t{kBitmapSide} * kBitmapSide * 3);
}
BENCHMARK(BM_SlideOfOneBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
