// Outlines of many edges on a small image: filled, stroked and used as the
// clip of gradient-like rows, where cairo draws them and where they are
// crowded enough to be drawn row by row. No input may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "platform/gdi/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx::gdi;
  if (size < 1 || size > (1u << 18)) return 0;
  // The first byte: fill mode, pen style, antialiasing, the pen's
  // background mode.
  const uint8_t choice = data[0];
  std::vector<Point> points;
  qsx::ByteCursor in(std::span<const uint8_t>(data + 1, size - 1));
  for (uint16_t x = 0, y = 0; in.Left() >= 4 && in.Word(x) && in.Word(y);) {
    points.push_back(Point{static_cast<int16_t>(x), static_cast<int16_t>(y)});
  }
  auto image = Image::Create(64, 48);
  if (!image) __builtin_trap();
  auto dc = CreateImageDC(*image, {(choice & 0x40) != 0, 96});
  const int32_t mode = (choice & 1) != 0 ? kWinding : kAlternate;
  dc->SetPolyFillMode(mode);
  dc->SetBkMode((choice & 0x80) != 0 ? kOpaque : kTransparent);
  {
    SelectionGuard<Pen> pen(*dc, std::make_unique<Pen>((choice >> 1) & 7, 1, Rgb(0, 0, 0)));
    SelectionGuard<Brush> brush(*dc, std::make_unique<Brush>(Rgb(255, 0, 0)));
    dc->Polygon(points);
    dc->Polyline(points);
  }
  auto region = Region::FromPolygon(points, mode);
  if (region) {
    ClipGuard clip(*dc, *region);
    for (int32_t y = 0; y < 48; ++y) dc->FillRect(Rect{0, y, 64, y + 1}, Brush(Rgb(0, 0, y * 5)));
  }
  return 0;
}
