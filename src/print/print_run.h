// The print run shared by the plug-in's print request and the module views.
#pragma once

#include "document/viewer_document.h"
#include "platform/printing/printer_dc.h"

namespace qsx {

// Prints every page of `show` on `dc`, one print job per page, under a modal
// "Print Status" dialog. Either may be null: the dialog then ends at once.
void RunPrintJob(printing::PrinterDC* dc, ViewerDocument* show);

}  // namespace qsx
