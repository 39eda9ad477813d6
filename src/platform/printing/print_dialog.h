// The print dialog: chooses a destination and answers a printer device context
// for it, or none when the user cancels. A choice given as a setting is taken
// as it is: the caller's, else the environment's (QSX_PRINT_PDF, a PDF file
// pattern; QSX_PRINTER, a destination, or "cancel", which cancels the dialog).
// Without one the backend asks (AskForPrinter): the platform's own print dialog
// where there is one (Windows); else, with no display to ask on, the default
// destination (CUPS's), and a reason when there is none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printing/print_destinations.h"
#include "platform/printing/printer_dc.h"

namespace qsx::printing {

struct PrintDialogSettings {
  std::string printer{};     // a destination as OpenPrinter takes it, or "cancel"
  std::string pdfPattern{};  // PDF files instead of a printer (see OpenPdfFilePrinter)
  bool useEnvironment = true;
  // The numbers the PDF files take: document k is named by pdfNumbers[k - 1]
  // (by k beyond the list), a plain %d padded to the width of pdfLastNumber.
  std::vector<int32_t> pdfNumbers{};
  int32_t pdfLastNumber = 0;
  // The page orientation: as asked, else as the content asks for (its caller
  // tells the dialog what it prints: slides wider than tall go landscape).
  std::optional<Orientation> orientation{};
  Orientation content = Orientation::kPortrait;
};

struct PrintDialogResult {
  std::unique_ptr<PrinterDC> dc;
  std::string destination;  // what was chosen ("" when nothing was)
  std::string error;        // why the chosen destination cannot be printed on
  bool Cancelled() const { return !dc && error.empty(); }
};

// Environment variables read when the caller gives no choice.
inline constexpr const char* kPrinterVariable = "QSX_PRINTER";
inline constexpr const char* kPdfPatternVariable = "QSX_PRINT_PDF";

PrintDialogResult RunPrintDialog(const PrintDialogSettings& settings = {});

// The backend's part of the dialog, when no setting chose: a printer whose pages
// lie as `orientation` says, none when the user cancels, or the reason why none
// can be had.
PrintDialogResult AskForPrinter(Orientation orientation);

// The result for the printer `opened` (OpenPrinter, OpenPdfFilePrinter) chosen
// as `destination`, its pages turned to `orientation`.
PrintDialogResult ChosenPrinter(OpenedPrinter opened, std::string destination,
                                Orientation orientation);

}  // namespace qsx::printing
