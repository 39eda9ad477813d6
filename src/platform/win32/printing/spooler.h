// Inside the Windows backend's printing: the connection of a printer device
// context to the platform's spooler, a printer device context handle. It is
// the JobSink of the PrinterDC made on it: the spooler itself turns every
// document (StartDoc to EndDoc) into a print job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/printing/printer_dc.h"
#include "platform/win32/windows_api.h"

namespace qsx::printing {

class SpoolerConnection final : public JobSink {
 public:
  // `owned`: the device context is deleted with the connection (one made for
  // a printer by name); else it stays its maker's (a host's handle).
  // `printer`: the printer's name, when known; `settings`: the DEVMODE the
  // device context was made with, when known (the print dialog's).
  SpoolerConnection(HDC dc, bool owned, std::string printer = {},
                    std::vector<uint8_t> settings = {})
      : dc_(dc), owned_(owned), printer_(std::move(printer)), settings_(std::move(settings)) {}
  ~SpoolerConnection() override {
    if (owned_ && dc_ != nullptr) DeleteDC(dc_);
  }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  HDC Dc() const { return dc_; }

  // Turns the device context's pages (ResetDC with the settings' orientation
  // changed: the printer's own settings, or the dialog's, or for a host's
  // device context of an unknown printer the orientation alone, which the
  // driver completes from its defaults). Only between documents. False when
  // the platform refuses.
  bool Turn(Orientation orientation);

  // The spooler keeps the documents; these are never asked.
  std::string DocumentPath(int32_t, std::string& error) override {
    error = "the spooler keeps the documents";
    return {};
  }
  // The pages already lie as the device context's settings say (SetOrientation).
  bool Finish(const std::string&, const std::string&, Orientation, std::string&) override {
    return true;
  }
  void Abandon(const std::string&) override {}

 private:
  HDC dc_;
  bool owned_;
  std::string printer_;
  std::vector<uint8_t> settings_;
};

// The page format a printer device context reports (its printable area).
PageFormat PageFormatOf(HDC dc);

// A printer device context on `dc`, which stays the caller's unless `owned`;
// `settings` as SpoolerConnection takes them. Null when memory runs out.
std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& destination, HDC dc, bool owned,
                                              std::vector<uint8_t> settings = {});

// The platform's last error as a line of text.
std::string LastErrorText();

}  // namespace qsx::printing
