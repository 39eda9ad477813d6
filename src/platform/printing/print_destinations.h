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

// Why a queue or the default destination cannot be had when no CUPS
// scheduler answers at all.
inline constexpr const char* kNoPrintServer = "no CUPS server is running";

struct OpenedPrinter {
  std::unique_ptr<PrinterDC> dc;  // null on failure
  std::string error;              // why there is none
};

// `destination`: a queue name ("name" or "name/instance"), "default" for the
// default destination, or a printer URI (ipp://host:port/path, ipps://, http://,
// https://). The printer is asked for its default media and resolution.
OpenedPrinter OpenPrinter(const std::string& destination);

// The numbers that name the PDF files of the documents: document k takes
// numbers[k - 1] (k itself beyond the list); a plain %d is padded to the width
// of `last` (none when it is 0).
struct PdfNumbering {
  std::vector<int32_t> numbers;
  int32_t last = 0;
  int32_t NumberOf(int32_t document) const {
    return document >= 1 && static_cast<size_t>(document) <= numbers.size()
               ? numbers[static_cast<size_t>(document - 1)]
               : document;
  }
};

// Each document becomes a PDF file of its own, named after `pattern`
// (base/output_pattern.h: %d, %0Nd, %%) with the document's number. A pattern
// without %d names the one file of a single document; with more documents (or
// an unknown number of them) each gets "-N" before its extension. The media is
// A4 without margins at 300 dpi. The folder of the first file must be writable:
// the destination is refused at once otherwise.
OpenedPrinter OpenPdfFilePrinter(const std::string& pattern, const PdfNumbering& numbering = {});

// The file name `pattern` gives document `number`; empty when the pattern holds
// a % other than %d, %0Nd and %%.
std::string PdfFileName(const std::string& pattern, int32_t number,
                        const PdfNumbering& numbering = {});

struct DestinationChoice {
  std::string name;  // what OpenPrinter takes; for the PDF file entry "pdf"
  std::string description;
  bool isDefault = false;
  bool isPdfFile = false;
};

// The printers the platform knows (CUPS's destinations, the spooler's
// printers), its default first, then the PDF file destination.
std::vector<DestinationChoice> ListDestinations();

// The backend's part: the printers, in any order, the default one marked.
std::vector<DestinationChoice> ListPrinters();

}  // namespace qsx::printing
