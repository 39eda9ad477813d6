// The Windows backend's print dialog, asked when neither the caller nor the
// environment chose a printer: the platform's common print dialog for
// printing (not for setting up), with no owner window. It answers the
// printer's device context (PD_RETURNDC), or nothing on Cancel.
#include <cstring>
#include <new>
#include <vector>

#include "platform/printing/print_dialog.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {

PrintDialogResult AskForPrinter(Orientation orientation) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  PrintDialogResult r;
  if (!PrintDlgA(&pd) || pd.hDC == nullptr) {
    // Cancelled, or no printer to be had (the dialog has said so): nothing is
    // printed.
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
  OpenedPrinter opened;
  opened.dc = MakeSpoolerPrinter(name, pd.hDC, true, std::move(settings));
  if (!opened.dc) opened.error = "out of memory";
  return ChosenPrinter(std::move(opened), name, orientation);
}

}  // namespace qsx::printing
