#include "platform/printing/printer_handle.h"

#include <map>
#include <new>

namespace qsx::printing {
namespace {

struct HandleTable {
  std::map<PrinterHandleValue, PrinterDC*> live;
  // Handles are not reused soon, so that a stale one finds nothing.
  PrinterHandleValue next = 0x5000;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

PrinterHandle::PrinterHandle(PrinterDC* dc) {
  if (dc == nullptr) return;
  HandleTable& table = Table();
  try {
    // After 0xFFFFFFFF the counter wraps to 0, which the loop skips along with numbers still live.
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
  const HandleTable& table = Table();
  const auto found = table.live.find(handle);
  if (found != table.live.end()) return found->second;
  // Not one of ours: perhaps the platform's own.
  return HostPrinter(handle);
}

}  // namespace qsx::printing
