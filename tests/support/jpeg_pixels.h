// JPEG files decoded with libjpeg-turbo, to compare what qsx writes as JPEG
// with what it writes as PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace qsx::test {

struct RgbPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // rows top first, three bytes a pixel

  gdi::ColorRef At(int32_t x, int32_t y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return gdi::Rgb(rgb[at], rgb[at + 1], rgb[at + 2]);
  }
};

// The pixels of the JPEG `bytes`; nullopt when they are not one.
std::optional<RgbPixels> DecodeJpeg(const std::string& bytes);

}  // namespace qsx::test
