// Format-2 text data of any shape: decoded, laid out and drawn on the trace
// device, with the text state of one record carried into the next.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/devices.h"
#include "text/format2_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  text::TextState state;
  state.textSize = 600;
  state.textScaleY = 0x10000;
  state.textFrame = gdi::Rect{0, 0, 800, 600};
  // The first byte picks the angle and the device kind, so rotated and printed
  // text are reached too.
  int32_t angle = 0;
  if (size > 0) {
    angle = static_cast<int32_t>(data[0] & 0x0F) * (30 << 16);
    dc->SetPrinting((data[0] & 0x10) != 0);
  }
  text::TextContext context{dc.get(), 1.5f, angle, 2, state, nullptr};
  const std::span<const uint8_t> bytes(data, size);
  const size_t half = size / 2;
  text::PlayTextRecord(context, bytes.first(half));
  text::PlayTextRecord(context, bytes.subspan(half));
  return 0;
}
