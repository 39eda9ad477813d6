// Printer device contexts of the Windows backend: the drawing calls go to the
// printer's device context through the GDI device, and the spooler calls are
// the platform's (StartDocA, StartPage, EndPage, EndDoc): each document is a
// print job of its own. Pages are turned by the printer's own settings
// (DEVMODE's orientation, ResetDC), so the driver lays a landscape page out.
#include "platform/printing/printer_dc.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi/gdi_backend.h"
#include "platform/win32/printing/spooler.h"

namespace qsx::printing {

// The spooler's document is started with the document's first page: a
// document without pages is no job, and leaves the device context as it was
// (Wine's, once a started document is aborted, takes no further one).
struct PrinterDC::OpenDocument {
  std::string docName;
  std::string output;
  std::string dataType;
  uint32_t type = 0;
  int32_t size = 20;
  bool started = false;
  bool pageOpen = false;
  int32_t pages = 0;
};

namespace {

HDC SpoolerDc(JobSink* sink) {
  auto* connection = dynamic_cast<SpoolerConnection*>(sink);
  return connection != nullptr ? connection->Dc() : nullptr;
}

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

}  // namespace

bool SpoolerConnection::Turn(Orientation orientation) {
  if (dc_ == nullptr) return false;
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
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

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

std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& destination, HDC dc, bool owned,
                                              std::vector<uint8_t> settings) {
  std::unique_ptr<SpoolerConnection> connection;
  try {
    connection = std::make_unique<SpoolerConnection>(dc, owned, destination, std::move(settings));
  } catch (const std::bad_alloc&) {
  }
  if (!connection) {
    if (owned) DeleteDC(dc);
    return nullptr;
  }
  try {
    return std::make_unique<PrinterDC>(destination, PageFormatOf(dc), std::move(connection));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PrinterDC::PrinterDC(std::string destination, const PageFormat& format,
                     std::unique_ptr<JobSink> sink)
    : destination_(std::move(destination)), format_(format), sink_(std::move(sink)) {
  HDC hdc = SpoolerDc(sink_.get());
  gdi::GdiTarget target;
  target.dc = hdc;
  gdi::DeviceCaps caps;
  if (hdc != nullptr) {
    caps = gdi::CapsOf(hdc);
  } else {
    // Only the spooler prints here: a sink of files has no device to draw on.
    caps.horzRes = format_.widthPx;
    caps.vertRes = format_.heightPx;
    caps.logPixelsX = caps.logPixelsY = format_.dpi;
  }
  dc_ = std::make_unique<gdi::DeviceContext>(gdi::CreateGdiDevice(target, caps),
                                             gdi::DeviceContextOptions{.printing = true});
}

PrinterDC::~PrinterDC() { AbortDoc(); }

bool PrinterDC::SetOrientation(Orientation orientation) {
  if (document_) return false;
  auto* connection = dynamic_cast<SpoolerConnection*>(sink_.get());
  if (connection == nullptr || connection->Dc() == nullptr) {
    format_ = Oriented(format_, orientation);
    return true;
  }
  if (format_.orientation == orientation && format_.widthPx != format_.heightPx) return true;
  if (!connection->Turn(orientation)) return false;
  // The driver lays the page out anew: its printable area is what it says now.
  HDC hdc = connection->Dc();
  format_ = PageFormatOf(hdc);
  format_.orientation = orientation;
  gdi::SetDeviceCaps(dc_->GetDevice(), gdi::CapsOf(hdc));
  return true;
}

int32_t PrinterDC::StartDoc(const DocInfo& info) {
  if (document_) return Fail("a document is already open");
  ++jobsBegun_;
  inJob_ = true;
  HDC hdc = SpoolerDc(sink_.get());
  if (hdc == nullptr) return Fail("this build prints through the platform's spooler only");
  try {
    auto doc = std::make_unique<OpenDocument>();
    doc->docName = info.docName;
    doc->output = info.output;
    doc->dataType = info.dataType;
    doc->type = info.type;
    doc->size = info.size;
    document_ = std::move(doc);
    return ++documentsStarted_;
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}

int32_t PrinterDC::StartPage() {
  if (!document_) return Fail("no document is open");
  if (document_->pageOpen) return Fail("a page is already open");
  HDC hdc = SpoolerDc(sink_.get());
  if (!document_->started) {
    const OpenDocument& d = *document_;
    DOCINFOA di{};
    di.cbSize = d.size;
    di.lpszDocName = d.docName.c_str();
    di.lpszOutput = d.output.empty() ? nullptr : d.output.c_str();
    di.lpszDatatype = d.dataType.empty() ? nullptr : d.dataType.c_str();
    di.fwType = d.type;
    if (StartDocA(hdc, &di) <= 0) return Fail(LastErrorText());
    document_->started = true;
  }
  if (::StartPage(hdc) <= 0) return Fail(LastErrorText());
  document_->pageOpen = true;
  ++document_->pages;
  return 1;
}

int32_t PrinterDC::EndPage() {
  if (!document_ || !document_->pageOpen) return Fail("no page is open");
  document_->pageOpen = false;
  if (::EndPage(SpoolerDc(sink_.get())) <= 0) return Fail(LastErrorText());
  return 1;
}

int32_t PrinterDC::EndDoc() {
  if (!document_) return Fail("no document is open");
  struct JobEnd {
    bool& inJob;
    ~JobEnd() { inJob = false; }
  } jobEnd{inJob_};
  if (document_->pageOpen) EndPage();
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  // A document without pages never reached the spooler.
  if (!doc->started) return 1;
  if (::EndDoc(SpoolerDc(sink_.get())) <= 0) return Fail(LastErrorText());
  ++jobsSent_;
  return 1;
}

int32_t PrinterDC::AbortDoc() {
  inJob_ = false;
  if (!document_) return 1;
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  if (doc->started) ::AbortDoc(SpoolerDc(sink_.get()));
  return 1;
}

}  // namespace qsx::printing
