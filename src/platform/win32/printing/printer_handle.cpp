// Printer handles on Windows: the handles of the printer device contexts made
// here, as on every platform, and the platform's own device context handles,
// which is what a host hands a view: a printer's device context handle is
// taken as a printer device context for as long as the request is handled.
#include "platform/printing/printer_handle.h"

#include <map>
#include <memory>
#include <new>

#include "platform/win32/printing/spooler.h"

namespace qsx::printing {
namespace {

struct HandleTable {
  std::map<PrinterHandleValue, PrinterDC*> live;
  // Handles are not reused soon, so that a stale one finds nothing.
  PrinterHandleValue next = 0x5000;
  // The device context a host handed over last, wrapped (not owned).
  std::unique_ptr<PrinterDC> foreign;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

HDC H(PrinterHandleValue v) { return reinterpret_cast<HDC>(static_cast<uintptr_t>(v)); }

bool IsPrinterDc(HDC dc) {
  return GetObjectType(dc) == OBJ_DC && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
}

}  // namespace

PrinterHandle::PrinterHandle(PrinterDC* dc) {
  if (dc == nullptr) return;
  HandleTable& table = Table();
  try {
    PrinterHandleValue value = table.next;
    while (value == 0 || table.live.count(value) != 0) ++value;
    table.live.emplace(value, dc);
    table.next = value + 1;
    value_ = value;
  } catch (const std::bad_alloc&) {
    value_ = 0;
  }
}

PrinterHandle::~PrinterHandle() {
  if (value_ != 0) Table().live.erase(value_);
}

PrinterDC* PrinterFromHandle(PrinterHandleValue handle) {
  if (handle == 0) return nullptr;
  HandleTable& table = Table();
  const auto found = table.live.find(handle);
  if (found != table.live.end()) return found->second;
  // A host's own printer device context. The wrapper of the previous one goes:
  // a request uses its printer only while it is handled.
  table.foreign.reset();
  if (!IsPrinterDc(H(handle))) return nullptr;
  table.foreign = MakeSpoolerPrinter("", H(handle), false);
  return table.foreign.get();
}

}  // namespace qsx::printing
