// Inside the Windows backend's printing: printer device contexts on the
// platform's spooler. Their print port draws through the GDI device on a
// printer's device context handle and makes each document a print job of the
// spooler's own (StartDocA, StartPage, EndPage, EndDoc).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/printing/printer_dc.h"
#include "platform/win32/windows_api.h"

namespace qsx::printing {

// The page format a printer device context reports (its printable area).
PageFormat PageFormatOf(HDC dc);

// A printer device context on `dc`, which stays the caller's unless `owned`
// (one made for a printer by name is deleted with it; a host's handle stays
// its maker's). `printer`: the printer's name, when known; `settings`: the
// DEVMODE the device context was made with, when known (the print dialog's).
// Null when memory runs out.
std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& printer, HDC dc, bool owned,
                                              std::vector<uint8_t> settings = {});

// The platform's last error as a line of text.
std::string LastErrorText();

}  // namespace qsx::printing
