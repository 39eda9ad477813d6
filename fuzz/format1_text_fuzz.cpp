// Format-1 text of any shape: decoded, laid out and drawn on the trace device
// or a small cairo image, in a shadow pass or turned by the object's angle,
// with the text state of one record carried into the next.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/gdi/devices.h"
#include "text/format1_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  gdi::TraceLog log;
  std::unique_ptr<gdi::Image> image;
  std::unique_ptr<gdi::DeviceContext> dc;
  // The first byte picks the angle, the device and the pass.
  const uint8_t choice = size > 0 ? data[0] : 0;
  const bool printing = (choice & 0x10) != 0;
  if ((choice & 0x20) != 0) {
    image = gdi::Image::Create(64, 48);
    if (!image) __builtin_trap();
    dc = gdi::CreateImageDC(*image, {(choice & 0x40) != 0, 96, printing});
  } else {
    dc = gdi::CreateTraceDC(log, {.printing = printing});
  }
  text::TextState state;
  text::TextContext context{dc.get(),
                            2.0f,
                            0,
                            1,
                            state,
                            nullptr,
                            static_cast<float>(choice & 0x0F) * 30.0f,
                            (choice & 0x80) != 0,
                            text::PrintScale::Of(*dc)};
  const std::span<const uint8_t> bytes(data, size);
  const size_t half = size / 2;
  const gdi::Rect frame{10, 10, 400, 300};
  if (text::DrawFormat1Text(context, bytes.first(half), frame) > half) __builtin_trap();
  if (text::DrawFormat1Text(context, bytes.subspan(half), frame) > size - half) __builtin_trap();
  return 0;
}
