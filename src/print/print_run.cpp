/*
 * Loads the status dialog's template, hands the dialog the show, its page count and the printer,
 * and runs it modally; a missing template or exhausted memory ends the run quietly.
 */
#include "print/print_run.h"

#include <new>
#include <utility>

#include "print/print_status_dialog.h"
#include "resources/dialog_templates.h"

namespace qsx {

void RunPrintJob(printing::PrinterDC* dc, ViewerDocument* show) {
  try {
    auto dialogTemplate = resources::LoadDialogTemplate(resources::kPrintStatusDialog);
    if (!dialogTemplate) return;
    PrintStatusDialog dialog(std::move(*dialogTemplate));
    dialog.show = show;
    dialog.pageCount = show ? show->GetPageCount(dc ? &dc->Dc() : nullptr) : 0;
    dialog.printerDc = dc;
    dialog.DoModal();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace qsx
