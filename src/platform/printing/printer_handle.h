// Handles of printer device contexts, as a host hands them to a view in a
// message block: a 32-bit number that stands for one PrinterDC while the handle
// exists. Looking up a handle that was never made or has ended finds nothing.
#pragma once

#include <cstdint>

namespace qsx::printing {

class PrinterDC;

using PrinterHandleValue = uint32_t;

// Makes the handle of `dc` (never 0) and ends it when destroyed.
class PrinterHandle {
 public:
  explicit PrinterHandle(PrinterDC* dc);
  ~PrinterHandle();
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  // 0 when no handle could be made (no device context, or no memory).
  PrinterHandleValue Value() const { return value_; }

 private:
  PrinterHandleValue value_ = 0;
};

// The device context a live handle stands for; null for 0 and unknown handles.
PrinterDC* PrinterFromHandle(PrinterHandleValue handle);

}  // namespace qsx::printing
