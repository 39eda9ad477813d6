// Shapes and bitmaps of the newer generation: decoding a large packed bitmap,
// and a slide of one large polygon.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "player/bitmap_rows.h"
#include "player/dib.h"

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

}  // namespace

BENCHMARK_MAIN();
