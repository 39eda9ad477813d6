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

// The device context a live handle stands for, or the one HostPrinter makes
// for it; null for 0 and unknown handles.
PrinterDC* PrinterFromHandle(PrinterHandleValue handle);

// The backend's part: a printer device context for a handle that is the
// platform's own (a Windows host hands a view its printer's device context
// handle), which stands until the next such handle is looked up, as a request
// uses its printer only while it is handled. Null where the platform has no
// handles of its own, or `handle` is none of them.
PrinterDC* HostPrinter(PrinterHandleValue handle);

}  // namespace qsx::printing
