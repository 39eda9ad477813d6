// What the text decoders need from the figure player that calls them.
#pragma once

#include <cstdint>

#include "platform/gdi/device_context.h"
#include "text/print_scale.h"
#include "text/text_sink.h"
#include "text/text_state.h"

namespace qsx::text {

struct TextContext {
  gdi::DeviceContext* dc = nullptr;
  float scale = 1.0f;      // figure units per device unit
  int32_t textAngle = 0;   // 16.16 degrees, of the current text object
  int32_t generation = 2;  // of the figure's records (1 or 2)
  TextState& state;
  // When set, the lines go to the sink and nothing is drawn.
  TextSink* sink = nullptr;
  // Format 1: the object matrix's angle (degrees) turns new runs, and the shadow
  // pass draws every run in the colour already set on the device context.
  float objectAngle = 0.0f;
  bool shadowPass = false;
  // How the page shows the view: sizes and gaps are taken for paper on a
  // printed page.
  PrintScale page{};
};

}  // namespace qsx::text
