// The print dialog: chooses a destination and answers a printer device context
// for it, or none when the user cancels. There is no display to ask on, so the
// choice is a setting: the caller's, else the environment's (QSX_PRINT_PDF, a
// PDF file pattern; QSX_PRINTER, a destination). Without a setting, or with
// the setting "cancel", the dialog is cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace qsx::printing
