/*
 * Settles where to print: RunPrintDialog takes the caller's choice, else the environment's, else
 * asks the backend through AskForPrinter. A named choice is opened and passed through
 * ChosenPrinter, which turns its pages and carries over the error. A PDF pattern wins over a
 * printer name when both are given.
 */
#include "platform/printing/print_dialog.h"

#include <cstdlib>
#include <utility>

#include "platform/printing/print_destinations.h"

namespace qsx::printing {
namespace {

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

PrintDialogResult ChosenPrinter(OpenedPrinter opened, std::string destination,
                                Orientation orientation) {
  PrintDialogResult r;
  r.dc = std::move(opened.dc);
  if (r.dc) r.dc->SetOrientation(orientation);
  r.error = r.dc ? std::string() : std::move(opened.error);
  // A result with neither dc nor error reads as Cancelled(), so a failed opening must carry some
  // reason.
  if (!r.dc && r.error.empty()) r.error = "cannot print there";
  r.destination = std::move(destination);
  return r;
}

PrintDialogResult RunPrintDialog(const PrintDialogSettings& settings) {
  std::string printer = settings.printer;
  std::string pdf = settings.pdfPattern;
  if (printer.empty() && pdf.empty() && settings.useEnvironment) {
    pdf = Environment(kPdfPatternVariable);
    if (pdf.empty()) printer = Environment(kPrinterVariable);
  }
  const Orientation orientation = settings.orientation.value_or(settings.content);
  if (!pdf.empty()) {
    return ChosenPrinter(
        OpenPdfFilePrinter(pdf, PdfNumbering{settings.pdfNumbers, settings.pdfLastNumber}), pdf,
        orientation);
  }
  // The empty result is what Cancelled() recognises.
  if (printer == "cancel") return PrintDialogResult{};
  if (printer.empty()) return AskForPrinter(orientation);
  return ChosenPrinter(OpenPrinter(printer), printer, orientation);
}

}  // namespace qsx::printing
