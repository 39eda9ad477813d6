// The print run shared by the plug-in's print request, the module views and
// the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/viewer_document.h"
#include "platform/printing/printer_dc.h"

namespace qsx {

// The title of every print job, unless the run is given another.
inline constexpr char kPrintJobName[] = "The Viewer file ";

struct PrintRunOptions {
  std::string title = kPrintJobName;
  // Sees the dialog's status line each time a page's number is shown on it.
  std::function<void(std::string_view)> onStatus{};
  // Asked as each page comes up: true ends the run as the dialog's Cancel
  // button does (a page already being printed is finished; none after it).
  std::function<bool()> cancelled{};
};

struct PrintRunResult {
  int32_t pagesPrinted = 0;  // pages drawn for the printer, each as a job
  // The pauses before pages in which the dialog's messages were pumped for
  // kPagePumpMilliseconds: one per page where the dialog is seen, none where
  // its windows are shown to no one.
  int32_t waits = 0;
};

// Prints every page of `show` on `dc`, one print job per page, under a modal
// "Print Status" dialog. Either may be null: the dialog then ends at once.
PrintRunResult RunPrintJob(printing::PrinterDC* dc, ViewerDocument* show,
                           const PrintRunOptions& options = {});

}  // namespace qsx
