// The print port of the Windows backend: the drawing calls go to the printer's
// device context through the GDI device, and the spooler calls are the
// platform's (StartDocA, StartPage, EndPage, EndDoc): each document is a print
// job of its own. Pages are turned by the printer's own settings (DEVMODE's
// orientation, ResetDC), so the driver lays a landscape page out.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi/gdi_backend.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {
namespace {

// The settings of the printer `name` (its DEVMODE); empty when it has none.
std::vector<uint8_t> PrinterSettings(const std::string& name) {
  std::vector<uint8_t> settings;
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr))
    return settings;
  char* device = const_cast<char*>(name.c_str());
  const LONG size = DocumentPropertiesA(nullptr, printer, device, nullptr, nullptr, 0);
  if (size >= static_cast<LONG>(offsetof(DEVMODEA, dmFields) + sizeof(DWORD))) {
    settings.resize(static_cast<size_t>(size));
    if (DocumentPropertiesA(nullptr, printer, device, reinterpret_cast<DEVMODEA*>(settings.data()),
                            nullptr, DM_OUT_BUFFER) != IDOK)
      settings.clear();
  }
  ClosePrinter(printer);
  return settings;
}

class SpoolerPort final : public PrintPort {
 public:
  SpoolerPort(HDC dc, bool owned, std::string printer, std::vector<uint8_t> settings)
      : dc_(dc),
        owned_(owned),
        printer_(std::move(printer)),
        settings_(std::move(settings)),
        format_(PageFormatOf(dc)) {}
  ~SpoolerPort() override {
    if (started_) ::AbortDoc(dc_);
    if (owned_ && dc_ != nullptr) DeleteDC(dc_);
  }
  SpoolerPort(const SpoolerPort&) = delete;
  SpoolerPort& operator=(const SpoolerPort&) = delete;

  PageFormat Format() const override { return format_; }

  std::unique_ptr<gdi::Device> CreateDevice() override {
    gdi::GdiTarget target;
    target.dc = dc_;
    auto device = gdi::CreateGdiDevice(target, gdi::CapsOf(dc_));
    device_ = device.get();
    return device;
  }

  // ResetDC with the settings' orientation changed: the printer's own
  // settings, or the dialog's, or for a host's device context of an unknown
  // printer the orientation alone, which the driver completes from its
  // defaults. The driver lays the page out anew: its printable area is what
  // it says then.
  bool Turn(Orientation orientation) override {
    if (format_.orientation == orientation && format_.widthPx != format_.heightPx) return true;
    try {
      if (settings_.empty()) settings_ = PrinterSettings(printer_);
      std::vector<uint8_t> mode = settings_;
      if (mode.size() < sizeof(DEVMODEA)) {
        // Settings of a printer not known by name: the orientation alone.
        mode.assign(sizeof(DEVMODEA), 0);
        auto* fresh = reinterpret_cast<DEVMODEA*>(mode.data());
        fresh->dmSize = sizeof(DEVMODEA);
        fresh->dmSpecVersion = DM_SPECVERSION;
        fresh->dmFields = 0;
      }
      auto* dm = reinterpret_cast<DEVMODEA*>(mode.data());
      dm->dmFields |= DM_ORIENTATION;
      dm->dmOrientation =
          orientation == Orientation::kLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      if (ResetDCA(dc_, dm) == nullptr) return false;
      if (!settings_.empty()) settings_ = std::move(mode);
    } catch (const std::bad_alloc&) {
      return false;
    }
    format_ = PageFormatOf(dc_);
    format_.orientation = orientation;
    if (device_ != nullptr) gdi::SetDeviceCaps(*device_, gdi::CapsOf(dc_));
    return true;
  }

  bool StartDocument(int32_t, const DocInfo& info, std::string& error) override {
    DOCINFOA di{};
    di.cbSize = info.size;
    di.lpszDocName = info.docName.c_str();
    di.lpszOutput = info.output.empty() ? nullptr : info.output.c_str();
    di.lpszDatatype = info.dataType.empty() ? nullptr : info.dataType.c_str();
    di.fwType = info.type;
    if (StartDocA(dc_, &di) <= 0) return Failed(error);
    started_ = true;
    return true;
  }
  bool StartPage(std::string& error) override { return ::StartPage(dc_) > 0 || Failed(error); }
  bool EndPage(std::string& error) override { return ::EndPage(dc_) > 0 || Failed(error); }
  bool EndDocument(std::string& error) override {
    started_ = false;
    return ::EndDoc(dc_) > 0 || Failed(error);
  }
  void AbortDocument() override {
    if (started_) ::AbortDoc(dc_);
    started_ = false;
  }

 private:
  static bool Failed(std::string& error) {
    error = LastErrorText();
    return false;
  }

  HDC dc_;
  bool owned_;
  std::string printer_;
  std::vector<uint8_t> settings_;
  PageFormat format_;
  gdi::Device* device_ = nullptr;  // owned by the printer device context
  bool started_ = false;           // a spooler document is open
};

}  // namespace

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char buffer[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

PageFormat PageFormatOf(HDC dc) {
  PageFormat f;
  f.widthPx = GetDeviceCaps(dc, HORZRES);
  f.heightPx = GetDeviceCaps(dc, VERTRES);
  f.dpi = GetDeviceCaps(dc, LOGPIXELSX);
  if (f.dpi > 0) {
    f.widthPt = f.widthPx * 72.0 / f.dpi;
    f.heightPt = f.heightPx * 72.0 / GetDeviceCaps(dc, LOGPIXELSY);
  }
  f.orientation = f.widthPx > f.heightPx ? Orientation::kLandscape : Orientation::kPortrait;
  return f;
}

std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& printer, HDC dc, bool owned,
                                              std::vector<uint8_t> settings) {
  std::unique_ptr<SpoolerPort> port;
  try {
    port = std::make_unique<SpoolerPort>(dc, owned, printer, std::move(settings));
  } catch (const std::bad_alloc&) {
  }
  if (!port) {
    if (owned) DeleteDC(dc);
    return nullptr;
  }
  try {
    return std::make_unique<PrinterDC>(printer, std::move(port));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::printing
