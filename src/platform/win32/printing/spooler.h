// Inside the Windows backend's printing: the connection of a printer device
// context to the platform's spooler, a printer device context handle. It is
// the JobSink of the PrinterDC made on it: the spooler itself turns every
// document (StartDoc to EndDoc) into a print job.
#pragma once

#include <memory>
#include <string>

#include "platform/printing/printer_dc.h"
#include "platform/win32/windows_api.h"

namespace qsx::printing {

class SpoolerConnection final : public JobSink {
 public:
  // `owned`: the device context is deleted with the connection (one made for
  // a printer by name); else it stays its maker's (a host's handle).
  SpoolerConnection(HDC dc, bool owned) : dc_(dc), owned_(owned) {}
  ~SpoolerConnection() override {
    if (owned_ && dc_ != nullptr) DeleteDC(dc_);
  }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  HDC Dc() const { return dc_; }

  // The spooler keeps the documents; these are never asked.
  std::string DocumentPath(int32_t, std::string& error) override {
    error = "the spooler keeps the documents";
    return {};
  }
  bool Finish(const std::string&, const std::string&, std::string&) override { return true; }
  void Abandon(const std::string&) override {}

 private:
  HDC dc_;
  bool owned_;
};

// The page format a printer device context reports (its printable area).
PageFormat PageFormatOf(HDC dc);

// A printer device context on `dc`, which stays the caller's unless `owned`.
// Null when memory runs out.
std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& destination, HDC dc, bool owned);

// The platform's last error as a line of text.
std::string LastErrorText();

}  // namespace qsx::printing
