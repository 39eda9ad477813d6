// The places a printer device context can print to: the destinations CUPS knows
// (queues of the local scheduler, or a printer reached by its URI) and numbered
// PDF files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/printing/printer_dc.h"

namespace qsx::printing {

// A4 in hundredths of a millimetre: the media of the PDF file destination, and
// of a printer that names no default media.
constexpr int32_t kA4Width = 21000;
constexpr int32_t kA4Length = 29700;

struct OpenedPrinter {
  std::unique_ptr<PrinterDC> dc;  // null on failure
  std::string error;              // why there is none
};

// `destination`: a queue name ("name" or "name/instance"), "default" for the
// default destination, or a printer URI (ipp://host:port/path, ipps://, http://,
// https://). The printer is asked for its default media and resolution.
OpenedPrinter OpenPrinter(const std::string& destination);

// Each document becomes a PDF file of its own, named after `pattern` with %d
// replaced by the document's number (1, 2, ...) and %% by %. A pattern without
// %d gets "-%d" before its extension. The media is A4 without margins at 300 dpi.
OpenedPrinter OpenPdfFilePrinter(const std::string& pattern);

// The file name `pattern` gives document `number`; empty when the pattern holds
// a % other than %d and %%.
std::string PdfFileName(const std::string& pattern, int32_t number);

struct DestinationChoice {
  std::string name;  // what OpenPrinter takes; for the PDF file entry "pdf"
  std::string description;
  bool isDefault = false;
  bool isPdfFile = false;
};

// The destinations CUPS knows, its default first, then the PDF file destination.
std::vector<DestinationChoice> ListDestinations();

}  // namespace qsx::printing
