#include <string>

#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "platform/ui/window_server.h"
#include "plugin/plugin_instance.h"
#include "print/page_orientation.h"
#include "print/print_run.h"
#include "view/plugin_view.h"

namespace qsx {

// The print request. The browser's print information (mode, platform data) is
// not used: the library always asks its own print dialog, and prints every
// slide once.
void NPP_Print(npapi::NPP instance, npapi::NPPrint* printInfo) {
  (void)printInfo;
  const auto* record = instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
  PluginView* view = record != nullptr ? record->view : nullptr;
  ShowDocument* show = view != nullptr ? view->show.get() : nullptr;
  // The dialog lays the pages as the slides lie: landscape for slides wider
  // than tall.
  printing::PrintDialogSettings settings;
  if (show != nullptr) settings.content = PageOrientation(*show->Show());
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (!chosen.dc) {
    // Cancelled: nothing is printed and nothing shown. A printer that cannot
    // be had (none chosen and no default one, or the chosen one is not there)
    // is said so, as a print dialog would; the reason stays otherwise unseen.
    if (!chosen.Cancelled()) {
      const std::string where =
          chosen.destination == "default" ? "the default printer" : chosen.destination;
      ui::MessageBox(view != nullptr ? view->Handle() : 0,
                     "Cannot print to " + where + ": " + chosen.error + ".", "Print",
                     ui::kMbOk | ui::kMbIconExclamation);
    }
    return;
  }
  if (show == nullptr) return;
  RunPrintJob(chosen.dc.get(), show);
  // The printer device context and its settings go with `chosen`.
}

}  // namespace qsx
