/*
 * Carries one print run from start to end: it prepares the status dialog, blocks in DoModal while
 * the dialog prints, then copies the dialog's counters into the result.
 */
#include "print/print_run.h"

#include <new>
#include <utility>

#include "print/print_status_dialog.h"
#include "resources/dialog_templates.h"

namespace qsx {

PrintRunResult RunPrintJob(printing::PrinterDC* dc, ViewerDocument* show,
                           const PrintRunOptions& options) {
  PrintRunResult result;
  try {
    auto dialogTemplate = resources::LoadDialogTemplate(resources::kPrintStatusDialog);
    if (!dialogTemplate) return result;
    PrintStatusDialog dialog(std::move(*dialogTemplate), options);
    // Set before DoModal, because the dialog's first posted message already reads them.
    dialog.show = show;
    dialog.pageCount = show ? show->GetPageCount(dc ? &dc->Dc() : nullptr) : 0;
    dialog.printerDc = dc;
    dialog.DoModal();
    result.pagesPrinted = dialog.PagesPrinted();
    result.waits = dialog.Waits();
  } catch (const std::bad_alloc&) {
  }
  return result;
}

}  // namespace qsx
