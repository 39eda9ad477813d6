// Something that can be drawn into a rectangle and measured: the figure player
// and the pieces of a text line.
#pragma once

#include <cstdint>

#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"

namespace qsx::text {

class DrawElement {
 public:
  virtual ~DrawElement() = default;
  virtual uint16_t Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                        gdi::Size* extent) = 0;
  virtual void GetExtent(gdi::DeviceContext* dc, gdi::Size* extent) = 0;
};

}  // namespace qsx::text
