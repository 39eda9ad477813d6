// Records from the fuzzer played as a figure of one generation on the trace
// device and on a small cairo image: no input may crash, hang, leak or read
// outside the figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"

inline int PlayFuzzedRecords(const uint8_t* data, size_t size, int32_t format) {
  if (size > (1u << 20)) return 0;
  // An exact copy, so that a read past the figure is a read past the buffer.
  const std::vector<uint8_t> records(data, data + size);
  qsx::gdi::TraceLog log;
  auto dc = qsx::gdi::CreateTraceDC(log, {1024, 768, 96, qsx::gdi::kRcStretchBlt});
  qsx::player::FigurePlayer player;
  // One small bitmap budget for the three plays: its size changes how long an
  // input runs, not the paths it takes.
  qsx::player::BitmapBudget budget(1 << 18);
  qsx::player::PlayOptions options;
  options.bitmapBudget = &budget;
  for (bool skip : {false, true}) {
    options.skipBackground = skip;
    if (player.Play(*dc, qsx::gdi::Rect{0, 0, 1024, 768}, records, format, options) !=
        qsx::player::kPlayed) {
      __builtin_trap();
    }
  }
  // The same player on pixels: what the trace device only records, cairo
  // draws (paths, clips, bitmaps, gradients through memory contexts, palettes
  // realised on a real surface).
  auto image = qsx::gdi::Image::Create(40, 30);
  if (!image) __builtin_trap();
  auto onImage = qsx::gdi::CreateImageDC(*image);
  options.skipBackground = false;
  player.Play(*onImage, qsx::gdi::Rect{0, 0, 40, 30}, records, format, options);
  return 0;
}
