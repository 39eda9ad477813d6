// A host's own printer device context on Windows: the handle a view-manager
// host hands a view is the platform's device context handle of its printer,
// taken as a printer device context for as long as the request is handled.
#include <cstdint>
#include <memory>

#include "platform/printing/printer_handle.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {

PrinterDC* HostPrinter(PrinterHandleValue handle) {
  // The wrapper of the previous one goes: a request uses its printer only
  // while it is handled.
  static std::unique_ptr<PrinterDC> wrapped;
  wrapped.reset();
  HDC dc = reinterpret_cast<HDC>(static_cast<uintptr_t>(handle));
  if (GetObjectType(dc) != OBJ_DC || GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER) return nullptr;
  wrapped = MakeSpoolerPrinter("", dc, false);
  return wrapped.get();
}

}  // namespace qsx::printing
