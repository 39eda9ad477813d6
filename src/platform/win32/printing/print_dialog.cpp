// The print dialog of the Windows backend: a destination given by the caller
// or the environment is opened as it is, without asking (the command line and
// the tests); without one the platform's print dialog asks the user and
// answers the printer's device context (PD_RETURNDC), or nothing on Cancel.
// Either way the pages lie as the caller asks, else as the content does.
#include "platform/printing/print_dialog.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/printing/print_destinations.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {
namespace {

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

PrintDialogResult Open(OpenedPrinter opened, std::string destination, Orientation orientation) {
  PrintDialogResult r;
  r.dc = std::move(opened.dc);
  if (r.dc) r.dc->SetOrientation(orientation);
  r.error = r.dc ? std::string() : std::move(opened.error);
  if (!r.dc && r.error.empty()) r.error = "cannot print there";
  r.destination = std::move(destination);
  return r;
}

// The platform's print dialog for printing (not for setting up), with no
// owner window.
PrintDialogResult AskUser(Orientation orientation) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  PrintDialogResult r;
  if (!PrintDlgA(&pd) || pd.hDC == nullptr) {
    // Cancelled, or no printer to be had: nothing is printed.
    if (pd.hDevMode != nullptr) GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr) GlobalFree(pd.hDevNames);
    return r;
  }
  std::string name;
  if (pd.hDevNames != nullptr) {
    if (const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames))) {
      name = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
      GlobalUnlock(pd.hDevNames);
    }
  }
  // The settings the user chose stay with the device context (its pages are
  // turned by them); the dialog's copies go.
  std::vector<uint8_t> settings;
  if (pd.hDevMode != nullptr) {
    if (const void* mode = GlobalLock(pd.hDevMode)) {
      try {
        settings.resize(GlobalSize(pd.hDevMode));
        std::memcpy(settings.data(), mode, settings.size());
      } catch (const std::bad_alloc&) {
        settings.clear();
      }
      GlobalUnlock(pd.hDevMode);
    }
    GlobalFree(pd.hDevMode);
  }
  if (pd.hDevNames != nullptr) GlobalFree(pd.hDevNames);
  r.dc = MakeSpoolerPrinter(name, pd.hDC, true, std::move(settings));
  r.destination = name;
  if (!r.dc) {
    r.error = "out of memory";
    return r;
  }
  r.dc->SetOrientation(orientation);
  return r;
}

}  // namespace

PrintDialogResult RunPrintDialog(const PrintDialogSettings& settings) {
  std::string printer = settings.printer;
  std::string pdf = settings.pdfPattern;
  if (printer.empty() && pdf.empty() && settings.useEnvironment) {
    pdf = Environment(kPdfPatternVariable);
    if (pdf.empty()) printer = Environment(kPrinterVariable);
  }
  const Orientation orientation = settings.orientation.value_or(settings.content);
  if (!pdf.empty()) {
    return Open(OpenPdfFilePrinter(pdf, PdfNumbering{settings.pdfNumbers, settings.pdfLastNumber}),
                pdf, orientation);
  }
  if (printer == "cancel") return PrintDialogResult{};
  if (printer.empty()) return AskUser(orientation);
  return Open(OpenPrinter(printer), printer, orientation);
}

}  // namespace qsx::printing
