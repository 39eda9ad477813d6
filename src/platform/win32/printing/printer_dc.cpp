// Printer device contexts of the Windows backend: the drawing calls go to the
// printer's device context through the GDI device, and the spooler calls are
// the platform's (StartDocA, StartPage, EndPage, EndDoc): each document is a
// print job of its own.
#include "platform/printing/printer_dc.h"

#include <new>
#include <string>
#include <utility>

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
  return f;
}

std::unique_ptr<PrinterDC> MakeSpoolerPrinter(const std::string& destination, HDC dc, bool owned) {
  std::unique_ptr<SpoolerConnection> connection(new (std::nothrow) SpoolerConnection(dc, owned));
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

int32_t PrinterDC::Fail(std::string reason) {
  lastError_ = std::move(reason);
  if (firstError_.empty()) firstError_ = lastError_;
  return kSpoolError;
}

int32_t PrinterDC::StartDoc(const DocInfo& info) {
  if (document_) return Fail("a document is already open");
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
  if (document_->pageOpen) EndPage();
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  // A document without pages never reached the spooler.
  if (!doc->started) return 1;
  if (::EndDoc(SpoolerDc(sink_.get())) <= 0) return Fail(LastErrorText());
  ++jobsSent_;
  return 1;
}

int32_t PrinterDC::AbortDoc() {
  if (!document_) return 1;
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  if (doc->started) ::AbortDoc(SpoolerDc(sink_.get()));
  return 1;
}

PageFormat MakePageFormat(int32_t mediaWidth, int32_t mediaLength, int32_t left, int32_t right,
                          int32_t top, int32_t bottom, int32_t dpi) {
  PageFormat f;
  f.dpi = dpi;
  const int64_t w = int64_t{mediaWidth} - left - right;
  const int64_t h = int64_t{mediaLength} - top - bottom;
  if (w <= 0 || h <= 0 || dpi <= 0) return f;
  // Hundredths of a millimetre: 2540 to the inch.
  f.widthPx = static_cast<int32_t>(w * dpi / 2540);
  f.heightPx = static_cast<int32_t>(h * dpi / 2540);
  f.widthPt = static_cast<double>(w) * 72.0 / 2540.0;
  f.heightPt = static_cast<double>(h) * 72.0 / 2540.0;
  return f;
}

}  // namespace qsx::printing
