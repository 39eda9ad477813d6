#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "plugin/plugin_instance.h"
#include "print/print_run.h"
#include "view/plugin_view.h"

namespace qsx {

// The print request. The browser's print information (mode, platform data) is
// not used: the library always asks its own print dialog, and prints every
// slide once.
void NPP_Print(npapi::NPP instance, npapi::NPPrint* printInfo) {
  (void)printInfo;
  printing::PrintDialogResult chosen = printing::RunPrintDialog();
  // Cancelled, or no printer to be had: nothing is printed and nothing shown.
  if (!chosen.dc) return;
  const auto* record = instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
  if (record == nullptr || record->view == nullptr || !record->view->show) return;
  RunPrintJob(chosen.dc.get(), record->view->show.get());
  // The printer device context and its settings go with `chosen`.
}

}  // namespace qsx
