// What the native backend does where a platform has its own print dialog and
// printer handles: with no display to ask on, the print dialog's choice is
// CUPS's default destination; and the only printer handles are those made
// here.
#include "platform/printing/print_destinations.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/printer_handle.h"

namespace qsx::printing {

PrintDialogResult AskForPrinter(Orientation orientation) {
  return ChosenPrinter(OpenPrinter("default"), "default", orientation);
}

PrinterDC* HostPrinter(PrinterHandleValue) { return nullptr; }

}  // namespace qsx::printing
