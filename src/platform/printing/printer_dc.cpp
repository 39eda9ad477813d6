// What every printer device context does, whatever prints its pages: the
// spooler calls in their order, page sizes and their turns, and the record of
// what failed.
#include "platform/printing/printer_dc.h"

#include <new>
#include <utility>

namespace qsx::printing {

// Pixel and point sides are exchanged together so that they keep describing the same area: 2480 x
// 3507 asked for as landscape becomes 3507 x 2480. A square page keeps its sides and only records
// the orientation.
PageFormat Oriented(const PageFormat& format, Orientation orientation) {
  PageFormat f = format;
  f.orientation = orientation;
  const bool landscape = format.widthPx > format.heightPx;
  if (landscape != (orientation == Orientation::kLandscape) && format.widthPx != format.heightPx) {
    std::swap(f.widthPx, f.heightPx);
    std::swap(f.widthPt, f.heightPt);
  }
  return f;
}

PageFormat MakePageFormat(int32_t mediaWidth, int32_t mediaLength, int32_t left, int32_t right,
                          int32_t top, int32_t bottom, int32_t dpi) {
  PageFormat f;
  f.dpi = dpi;
  const int64_t w = int64_t{mediaWidth} - left - right;
  const int64_t h = int64_t{mediaLength} - top - bottom;
  // Margins that use up the media, or a dpi of zero or less, leave all four sizes at 0; callers
  // get no other sign of it.
  if (w <= 0 || h <= 0 || dpi <= 0) return f;
  // Hundredths of a millimetre: 2540 to the inch.
  f.widthPx = static_cast<int32_t>(w * dpi / 2540);
  // Pixels are cut down to whole ones, points keep their fraction: A4 length 29700 at 300 dpi
  // gives 3507 pixels and about 841.89 points. The product is taken in 64 bits so that it cannot
  // overflow before the division.
  f.heightPx = static_cast<int32_t>(h * dpi / 2540);
  f.widthPt = static_cast<double>(w) * 72.0 / 2540.0;
  f.heightPt = static_cast<double>(h) * 72.0 / 2540.0;
  return f;
}

bool JobSink::AddRasterPage(const std::string&, const gdi::Image&, const PageFormat&,
                            std::string& error) {
  error = "this destination takes no pages of pixels";
  return false;
}

// `port` must not be null: format_ is read from port_ here, which works because port_ is declared,
// and so initialised, before it.
PrinterDC::PrinterDC(std::string destination, std::unique_ptr<PrintPort> port)
    : destination_(std::move(destination)), port_(std::move(port)), format_(port_->Format()) {
  std::unique_ptr<gdi::Device> device = port_->CreateDevice();
  if (!device) throw std::bad_alloc();
  dc_ = std::make_unique<gdi::DeviceContext>(std::move(device),
                                             gdi::DeviceContextOptions{.printing = true});
}

PrinterDC::PrinterDC(std::string destination, const PageFormat& format,
                     std::unique_ptr<JobSink> sink)
    : PrinterDC(std::move(destination), MakeFilePort(format, std::move(sink))) {}

PrinterDC::~PrinterDC() { AbortDoc(); }

bool PrinterDC::SetOrientation(Orientation orientation) {
  if (document_) return false;
  if (!port_->Turn(orientation)) return false;
  // format_ is a copy of the port's format, so it has to be read again after each turn.
  format_ = port_->Format();
  return true;
}

int32_t PrinterDC::StartDoc(const DocInfo& info) {
  // Refused before the counter rises, so the open document keeps its number and the error is
  // recorded against its job.
  if (document_) return Fail("a document is already open");
  ++jobsBegun_;
  inJob_ = true;
  try {
    auto doc = std::make_unique<OpenDocument>();
    // Job k is document k, whether the jobs before it started or not: a PDF
    // file destination names its files by it.
    doc->number = jobsBegun_;
    doc->info = info;
    document_ = std::move(doc);
    return jobsBegun_;
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}

int32_t PrinterDC::StartPage() {
  if (!document_) return Fail("no document is open");
  if (document_->pageOpen) return Fail("a page is already open");
  std::string error;
  if (!document_->started) {
    // On failure `started` stays false: a later StartPage tries again, and EndDoc or AbortDoc does
    // not call the port for this document.
    if (!port_->StartDocument(document_->number, document_->info, error)) return Fail(error);
    document_->started = true;
  }
  if (!port_->StartPage(error)) return Fail(error);
  document_->pageOpen = true;
  return 1;
}

int32_t PrinterDC::EndPage() {
  if (!document_ || !document_->pageOpen) return Fail("no page is open");
  // Cleared before the port is called, so that EndDoc does not end the same page again after a
  // failure.
  document_->pageOpen = false;
  std::string error;
  if (!port_->EndPage(error)) return Fail(error);
  return 1;
}

int32_t PrinterDC::EndDoc() {
  if (!document_) return Fail("no document is open");
  // Resets inJob_ only as EndDoc returns, so that a Fail() on the way out still files its reason
  // under this job.
  struct JobEnd {
    bool& inJob;
    ~JobEnd() { inJob = false; }
  } jobEnd{inJob_};
  int32_t result = 1;
  if (document_->pageOpen) result = EndPage();
  // Taken out of document_ first: the document is closed even if the port then fails, and the next
  // StartDoc is accepted.
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  // A document without pages never reached the destination.
  if (!doc->started) return result;
  std::string error;
  if (!port_->EndDocument(error)) return Fail(error);
  ++jobsSent_;
  return result;
}

int32_t PrinterDC::AbortDoc() {
  inJob_ = false;
  if (!document_) return 1;
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  if (doc->started) port_->AbortDocument();
  return 1;
}

int32_t PrinterDC::Fail(std::string reason) {
  lastError_ = std::move(reason);
  if (lastError_.empty()) lastError_ = "the printer failed";
  if (firstError_.empty()) firstError_ = lastError_;
  // Keeps one entry per job, its first reason. Job numbers only rise, so comparing with the last
  // entry is enough.
  if (inJob_ && (jobErrors_.empty() || jobErrors_.back().job != jobsBegun_)) {
    try {
      jobErrors_.push_back(JobError{jobsBegun_, lastError_});
    } catch (const std::bad_alloc&) {
      // The first error still tells.
    }
  }
  return kSpoolError;
}

}  // namespace qsx::printing
