// Format-2 text data of any shape: decoded, laid out and drawn on the trace
// device or a small cairo image, with the text state of one record carried
// into the next.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/gdi/devices.h"
#include "text/format2_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  gdi::TraceLog log;
  std::unique_ptr<gdi::Image> image;
  std::unique_ptr<gdi::DeviceContext> dc;
  // The first byte picks the angle and the device, so rotated, printed and
  // rasterised text are reached too.
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool printing = (choice & 0x10) != 0;
  if ((choice & 0x20) != 0) {
    image = gdi::Image::Create(64, 48);
    if (!image) __builtin_trap();
    dc = gdi::CreateImageDC(*image, {(choice & 0x40) != 0, 96, printing});
  } else {
    dc = gdi::CreateTraceDC(log, {.printing = printing});
  }
  const int32_t angle = static_cast<int32_t>(choice & 0x0F) * (30 << 16);
  text::TextState state;
  state.textSize = 600;
  state.textScaleY = 0x10000;
  state.textFrame = gdi::Rect{0, 0, 800, 600};
  text::TextContext context{dc.get(), 1.5f, angle, 2, state, nullptr};
  context.page = text::PrintScale::Of(*dc);
  const std::span<const uint8_t> bytes(data, size);
  const size_t half = size / 2;
  text::PlayTextRecord(context, bytes.first(half));
  text::PlayTextRecord(context, bytes.subspan(half));
  return 0;
}
