// Small helpers for the pixel tests of the cairo device.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/devices.h"

namespace qsx::gdi::testing {

constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
// ColorRef keeps red in its low byte, so this is 0x0000FF and kBlue is 0xFF0000.
constexpr ColorRef kRed = Rgb(255, 0, 0);
constexpr ColorRef kBlue = Rgb(0, 0, 255);
constexpr ColorRef kGreen = Rgb(0, 160, 0);

struct Canvas {
  // Members are destroyed in reverse order, so the context, which draws into this image, goes
  // before the image does.
  std::unique_ptr<Image> image;
  std::unique_ptr<DeviceContext> dc;

  Canvas(int32_t width, int32_t height, bool antialias = true)
      : Canvas(width, height, CairoOptions{.antialias = antialias}) {}
  Canvas(int32_t width, int32_t height, const CairoOptions& options) {
    image = Image::Create(width, height);
    dc = CreateImageDC(*image, options);
  }
  ColorRef At(int32_t x, int32_t y) const { return image->PixelAt(x, y); }

  // The smallest rectangle holding every pixel that is not white (empty when
  // nothing was drawn).
  Rect InkBox() const {
    // Starts inside out, so the first inked pixel sets all four sides: ink only at (3, 5) gives 3,
    // 5, 4, 6, with right and bottom one past the last pixel. With no ink it stays inside out,
    // which the return turns into a default Rect.
    Rect box{image->Width(), image->Height(), 0, 0};
    for (int32_t y = 0; y < image->Height(); ++y)
      for (int32_t x = 0; x < image->Width(); ++x)
        if (At(x, y) != kWhite) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box.IsEmpty() ? Rect{} : box;
  }
  // Right and bottom are exclusive, so an empty rectangle gives false. The loops do not cut r to
  // the image.
  bool AnyInk(Rect r) const {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (At(x, y) != kWhite) return true;
    return false;
  }
  void Save(const std::string& name) const {
    image->WritePng(std::string(QSX_BINARY_DIR) + "/" + name + ".png");
  }
};

inline std::string Hex(ColorRef c) {
  // Seven characters and the terminating zero: kGreen reads #00a000.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

inline std::string BoxText(Rect r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

}  // namespace qsx::gdi::testing
