/*
 * Runs print jobs as PDF files while callers keep drawing on one lasting device context. StartDoc
 * asks the sink for a path and creates the PDF, StartPage points the forwarding device at the new
 * page, EndPage detaches it, and EndDoc closes the file and hands it to the sink. AbortDoc drops
 * the document instead. The calls check their order by document_ and its pageOpen flag, and
 * failures go through Fail, which files them under the current job.
 */
#include "platform/printing/printer_dc.h"

#include <cmath>
#include <new>
#include <utility>

#include "platform/gdi/devices.h"

namespace qsx::printing {

// Hands every call to the device of the PDF page being drawn, and reports the
// printer's capabilities whatever page is open. Between pages the drawing calls
// go nowhere and the rest (text extents, memory devices) is answered by a small
// image device of the same resolution.
class PrinterDC::PageDevice final : public gdi::Device {
 public:
  explicit PageDevice(const PageFormat& format) {
    SetFormat(format);
    caps_.logPixelsX = format.dpi;
    caps_.logPixelsY = format.dpi;
    caps_.rasterCaps = gdi::kRcStretchBlt;
    // The pages are PDF documents: gradients are drawn as shadings.
    caps_.shadeBlendCaps = gdi::kSbGradRect;
    // If this image cannot be made, idleDc_ stays null: between pages text then measures as an
    // empty size and the two Create calls answer null.
    idleImage_ = gdi::Image::Create(1, 1);
    if (idleImage_) {
      gdi::CairoOptions options;
      options.dpi = format.dpi;
      idleDc_ = gdi::CreateImageDC(*idleImage_, options);
    }
  }

  void SetPage(gdi::Device* page) { page_ = page; }
  // Sets just the pixel size: turning the page keeps the resolution, so the dpi values and the
  // idle device stay right.
  void SetFormat(const PageFormat& format) {
    caps_.horzRes = format.widthPx;
    caps_.vertRes = format.heightPx;
  }

  gdi::DeviceCaps Caps() const override { return caps_; }

  void Polyline(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (page_) page_->Polyline(s, points);
  }
  void Polygon(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (page_) page_->Polygon(s, points);
  }
  void PolyBezier(const gdi::DrawState& s, std::span<const gdi::Point> points) override {
    if (page_) page_->PolyBezier(s, points);
  }
  void Rectangle(const gdi::DrawState& s, gdi::Rect r) override {
    if (page_) page_->Rectangle(s, r);
  }
  void RoundRect(const gdi::DrawState& s, gdi::Rect r, int32_t cw, int32_t ch) override {
    if (page_) page_->RoundRect(s, r, cw, ch);
  }
  void Ellipse(const gdi::DrawState& s, gdi::Rect r) override {
    if (page_) page_->Ellipse(s, r);
  }
  void Arc(const gdi::DrawState& s, gdi::Rect r, gdi::Point a, gdi::Point b) override {
    if (page_) page_->Arc(s, r, a, b);
  }
  void Pie(const gdi::DrawState& s, gdi::Rect r, gdi::Point a, gdi::Point b) override {
    if (page_) page_->Pie(s, r, a, b);
  }
  void FillRect(const gdi::DrawState& s, gdi::Rect r, const gdi::Brush& brush) override {
    if (page_) page_->FillRect(s, r, brush);
  }
  void GradientFill(const gdi::DrawState& s, gdi::Rect box, gdi::ColorRef top,
                    gdi::ColorRef bottom) override {
    if (page_) page_->GradientFill(s, box, top, bottom);
  }
  void FillPath(const gdi::DrawState& s, const gdi::PathData& path) override {
    if (page_) page_->FillPath(s, path);
  }
  void StrokeAndFillPath(const gdi::DrawState& s, const gdi::PathData& path) override {
    if (page_) page_->StrokeAndFillPath(s, path);
  }
  void StrokePath(const gdi::DrawState& s, const gdi::PathData& path) override {
    if (page_) page_->StrokePath(s, path);
  }
  void DrawDib(const gdi::DrawState& s, gdi::Rect dest, const gdi::DibView& dib, int32_t srcX,
               int32_t srcY, int32_t srcWidth, int32_t srcHeight, const char* call) override {
    if (page_) page_->DrawDib(s, dest, dib, srcX, srcY, srcWidth, srcHeight, call);
  }
  void StretchBlt(const gdi::DrawState& s, gdi::Rect dest, const gdi::Bitmap& source,
                  gdi::Rect src) override {
    if (page_) page_->StretchBlt(s, dest, source, src);
  }
  void TextOut(const gdi::DrawState& s, gdi::Point at, std::string_view text) override {
    if (page_) page_->TextOut(s, at, text);
  }
  void DrawText(const gdi::DrawState& s, gdi::Rect r, std::string_view text,
                uint32_t format) override {
    if (page_) page_->DrawText(s, r, text, format);
  }
  gdi::Size TextExtent(const gdi::Font* font, std::string_view text) override {
    if (gdi::Device* d = Answering()) return d->TextExtent(font, text);
    return {};
  }
  void Note(const gdi::DrawState& s, std::string_view what,
            std::span<const int64_t> args) override {
    if (page_) page_->Note(s, what, args);
  }
  std::unique_ptr<gdi::Device> CreateMemoryDevice() override {
    if (gdi::Device* d = Answering()) return d->CreateMemoryDevice();
    return nullptr;
  }
  std::unique_ptr<gdi::Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    if (gdi::Device* d = Answering()) return d->CreateBitmap(width, height);
    return nullptr;
  }

 private:
  // An open page comes first, so that text is measured by the device that will draw it. The result
  // can be null.
  gdi::Device* Answering() const {
    if (page_) return page_;
    return idleDc_ ? &idleDc_->GetDevice() : nullptr;
  }

  gdi::DeviceCaps caps_;
  gdi::Device* page_ = nullptr;
  // Declared before idleDc_, so that it is destroyed after the context made on it.
  std::unique_ptr<gdi::Image> idleImage_;
  std::unique_ptr<gdi::DeviceContext> idleDc_;
};

struct PrinterDC::OpenDocument {
  std::string title;
  std::string path;
  std::unique_ptr<gdi::VectorDocument> pdf;
  bool pageOpen = false;
  int32_t pages = 0;
};

PrinterDC::PrinterDC(std::string destination, const PageFormat& format,
                     std::unique_ptr<JobSink> sink)
    : destination_(std::move(destination)), format_(format), sink_(std::move(sink)) {
  // dc_ takes over the device and device_ keeps a plain pointer to it, so pages can be switched
  // without replacing the context callers hold.
  auto device = std::make_unique<PageDevice>(format_);
  device_ = device.get();
  dc_ = std::make_unique<gdi::DeviceContext>(std::move(device),
                                             gdi::DeviceContextOptions{.printing = true});
}

PrinterDC::~PrinterDC() { AbortDoc(); }

// Refused while a document is open, because its PDF was created with the old page size. A4 without
// margins at 300 dpi is 2480 by 3507 pixels; kLandscape makes it 3507 by 2480, and asking again
// changes nothing.
bool PrinterDC::SetOrientation(Orientation orientation) {
  if (document_) return false;
  format_ = Oriented(format_, orientation);
  device_->SetFormat(format_);
  return true;
}

int32_t PrinterDC::StartDoc(const DocInfo& info) {
  if (document_) return Fail("a document is already open");
  // Counted before the job can fail, so that Fail files a refusal under its number. If the second
  // of three jobs gets no path, the third is still number 3.
  ++jobsBegun_;
  inJob_ = true;
  try {
    auto doc = std::make_unique<OpenDocument>();
    doc->title = info.docName;
    // Job k is document k, whether the jobs before it started or not: a PDF
    // file destination names its files by it.
    const int32_t number = jobsBegun_;
    std::string error;
    doc->path = sink_->DocumentPath(number, error);
    if (doc->path.empty()) return Fail(error.empty() ? "no file for the document" : error);
    gdi::CairoOptions options;
    options.dpi = format_.dpi;
    doc->pdf =
        gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kPdf, doc->path, format_.widthPx,
                                    format_.heightPx, options, format_.widthPt, format_.heightPt);
    if (!doc->pdf) {
      sink_->Abandon(doc->path);
      return Fail("cannot write " + doc->path);
    }
    documentsStarted_ = number;
    // Set last: a job that fails earlier leaves document_ null, so StartPage is refused and the
    // next StartDoc can go ahead.
    document_ = std::move(doc);
    return number;
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}

int32_t PrinterDC::StartPage() {
  if (!document_) return Fail("no document is open");
  if (document_->pageOpen) return Fail("a page is already open");
  gdi::DeviceContext* page = document_->pdf->StartPage();
  if (!page) return Fail("cannot start a page");
  device_->SetPage(&page->GetDevice());
  document_->pageOpen = true;
  ++document_->pages;
  return 1;
}

int32_t PrinterDC::EndPage() {
  if (!document_ || !document_->pageOpen) return Fail("no page is open");
  // Detached first, so that no drawing call reaches a page that has ended.
  device_->SetPage(nullptr);
  document_->pdf->EndPage();
  document_->pageOpen = false;
  return 1;
}

int32_t PrinterDC::EndDoc() {
  if (!document_) return Fail("no document is open");
  // Clears inJob_ on each way out below, but only after the return expression has run, so a Fail
  // there is still recorded against this job.
  struct JobEnd {
    bool& inJob;
    ~JobEnd() { inJob = false; }
  } jobEnd{inJob_};
  if (document_->pageOpen) EndPage();
  // From here on no document is open, whatever the result, so StartDoc and SetOrientation work
  // again.
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  const bool written = doc->pdf->Close();
  // Asked before `written`, so a document without pages succeeds even when closing failed;
  // jobsSent_ stays as it was.
  if (doc->pages == 0) {
    sink_->Abandon(doc->path);
    return 1;
  }
  if (!written) {
    // What the PDF surface refused names the cause; otherwise the file could
    // not be written.
    const std::string error = doc->pdf->Error();
    sink_->Abandon(doc->path);
    return Fail(error.empty() || error == "cannot write the file" ? "cannot write " + doc->path
                                                                  : error);
  }
  // The PDF object goes before the sink receives the path, so that it no longer holds the file.
  doc->pdf.reset();
  try {
    std::string error;
    // A refusal needs no Abandon, since Finish itself removes what the sink no longer needs.
    if (!sink_->Finish(doc->title, doc->path, format_.orientation, error))
      return Fail(error.empty() ? "the job was refused" : error);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
  ++jobsSent_;
  return 1;
}

int32_t PrinterDC::AbortDoc() {
  // Cleared before the early return, so that a job whose StartDoc failed ends here too.
  inJob_ = false;
  if (!document_) return 1;
  device_->SetPage(nullptr);
  std::unique_ptr<OpenDocument> doc = std::move(document_);
  if (doc->pageOpen) doc->pdf->EndPage();
  // The result does not matter, as the file is dropped next.
  doc->pdf->Close();
  doc->pdf.reset();
  sink_->Abandon(doc->path);
  return 1;
}

}  // namespace qsx::printing
