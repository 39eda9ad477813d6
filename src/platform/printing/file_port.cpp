// The neutral print port: every document is drawn into a file of the format
// its job sink takes (PDF or PostScript pages of cairo's, or pages of pixels
// that the sink writes as raster) and handed to the sink when it ends.
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/gdi/devices.h"
#include "platform/printing/printer_dc.h"

namespace qsx::printing {
namespace {

// Hands every call to the device of the PDF page being drawn, and reports the
// printer's capabilities whatever page is open. Between pages the drawing calls
// go nowhere and the rest (text extents, memory devices) is answered by a small
// image device of the same resolution.
class PageDevice final : public gdi::Device {
 public:
  // Without `vector` the gradient capability stays at the DeviceCaps default, so only vector pages
  // report kSbGradRect. The idle device takes its dpi here once, and later SetFormat calls leave
  // it alone.
  PageDevice(const PageFormat& format, bool vector) {
    SetFormat(format);
    caps_.logPixelsX = format.dpi;
    caps_.logPixelsY = format.dpi;
    caps_.rasterCaps = gdi::kRcStretchBlt;
    // PDF and PostScript pages draw gradients as shadings; pages of pixels
    // are drawn as an image is.
    if (vector) caps_.shadeBlendCaps = gdi::kSbGradRect;
    // One pixel is enough, as nothing is drawn on this image through the port. If it cannot be
    // made, idleDc_ stays null and the queries between pages give an empty size or null.
    idleImage_ = gdi::Image::Create(1, 1);
    if (idleImage_) {
      gdi::CairoOptions options;
      options.dpi = format.dpi;
      idleDc_ = gdi::CreateImageDC(*idleImage_, options);
    }
  }

  // The page is borrowed: its owner must pass null here before the page's device goes, or the next
  // drawing call reaches a dead object. Null also means "between pages".
  void SetPage(gdi::Device* page) { page_ = page; }
  // Changes only the extent in pixels. The resolution is the same either way up, so a turned page
  // needs no new idle device.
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
  // Text can be measured before the first page starts, for instance to lay it out; with neither a
  // page nor the idle device the extent is a default Size.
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
  // The open page comes first, so measurements and memory devices match what is being drawn on;
  // the idle device steps in only when no page is set.
  gdi::Device* Answering() const {
    if (page_) return page_;
    return idleDc_ ? &idleDc_->GetDevice() : nullptr;
  }

  gdi::DeviceCaps caps_;
  gdi::Device* page_ = nullptr;
  // Declared before idleDc_, which is built on it: members are destroyed in reverse order, so the
  // context goes first.
  std::unique_ptr<gdi::Image> idleImage_;
  std::unique_ptr<gdi::DeviceContext> idleDc_;
};

// Runs one document at a time through StartDocument, StartPage, EndPage and EndDocument.
// CreateDevice has to come before the pages, because StartPage and EndPage use device_ unchecked.
// The sink names the file, and gets its path back through Finish on success or Abandon when
// drawing fails.
class FilePort final : public PrintPort {
 public:
  FilePort(const PageFormat& format, std::unique_ptr<JobSink> sink)
      : format_(format), sink_(std::move(sink)) {}
  ~FilePort() override { AbortDocument(); }

  PageFormat Format() const override { return format_; }

  // The caller owns the device; the port keeps a plain pointer to switch pages under it. A second
  // call moves that pointer to the new device.
  std::unique_ptr<gdi::Device> CreateDevice() override {
    auto device = std::make_unique<PageDevice>(format_, !Raster());
    device_ = device.get();
    return device;
  }

  // The device learns the new extent at once. A vector document is given its page size in
  // StartDocument, so a turn has to come before that to shape its file; a page of pixels takes
  // format_ at each StartPage.
  bool Turn(Orientation orientation) override {
    format_ = Oriented(format_, orientation);
    if (device_ != nullptr) device_->SetFormat(format_);
    return true;
  }

  // The document is built in a local and moved to document_ only when complete, so a failure
  // leaves document_ untouched. An exception for lack of memory becomes an error text.
  bool StartDocument(int32_t number, const DocInfo& info, std::string& error) override {
    try {
      auto doc = std::make_unique<Document>();
      doc->title = info.docName;
      doc->path = sink_->DocumentPath(number, error);
      if (doc->path.empty()) {
        if (error.empty()) error = "no file for the document";
        return false;
      }
      // A raster job opens nothing here; its pages reach the file through the sink's
      // AddRasterPage.
      if (!Raster()) {
        gdi::CairoOptions options;
        options.dpi = format_.dpi;
        doc->vector = gdi::VectorDocument::Create(sink_->Format() == DocumentFormat::kPostScript
                                                      ? gdi::VectorDocument::Kind::kPostScript
                                                      : gdi::VectorDocument::Kind::kPdf,
                                                  doc->path, format_.widthPx, format_.heightPx,
                                                  options, format_.widthPt, format_.heightPt);
        if (!doc->vector) {
          sink_->Abandon(doc->path);
          error = "cannot write " + doc->path;
          return false;
        }
        doc->vector->SetMetadata(info.docName);
      }
      document_ = std::move(doc);
      return true;
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return false;
    }
  }

  bool StartPage(std::string& error) override {
    if (!document_) {
      error = "no document is open";
      return false;
    }
    // The vector document owns its page context; only the context's device is lent to device_.
    if (document_->vector) {
      gdi::DeviceContext* page = document_->vector->StartPage();
      if (page == nullptr) {
        error = "cannot start a page";
        return false;
      }
      device_->SetPage(&page->GetDevice());
      return true;
    }
    // A page of pixels: white, drawn as an image of the printable area is.
    document_->image = gdi::Image::Create(format_.widthPx, format_.heightPx);
    if (document_->image) {
      gdi::CairoOptions options;
      options.dpi = format_.dpi;
      options.printing = true;
      document_->imageDc = gdi::CreateImageDC(*document_->image, options);
    }
    // Covers a failed image and a failed context alike. Dropping the image lets the matching
    // EndPage return true without adding anything, while `failed` dooms the document: if page 2 of
    // 3 fails here, page 3 can still be drawn and added, but EndDocument abandons the file.
    if (!document_->imageDc) {
      document_->image.reset();
      document_->failed = true;
      error = "no memory for a page of " + std::to_string(format_.widthPx) + " x " +
              std::to_string(format_.heightPx) + " pixels";
      return false;
    }
    device_->SetPage(&document_->imageDc->GetDevice());
    return true;
  }

  bool EndPage(std::string& error) override {
    // Detached before anything else, since the page's device is released or ended below.
    device_->SetPage(nullptr);
    if (!document_) return true;
    if (document_->vector) {
      document_->vector->EndPage();
      return true;
    }
    if (!document_->image) return true;
    // The context draws on the image, so it goes before the image is handed to the sink and freed.
    document_->imageDc.reset();
    const bool added = sink_->AddRasterPage(document_->path, *document_->image, format_, error);
    document_->image.reset();
    if (!added) document_->failed = true;
    return added;
  }

  bool EndDocument(std::string& error) override {
    if (!document_) return true;
    // Moving the document out closes it whatever the outcome: after a failure, a second
    // EndDocument finds nothing open and returns true, and the destructor has nothing left to
    // abort.
    std::unique_ptr<Document> doc = std::move(document_);
    device_->SetPage(nullptr);
    if (doc->vector) {
      const bool written = doc->vector->Close();
      if (!written) {
        // What the surface refused names the cause; otherwise the file could
        // not be written.
        const std::string refused = doc->vector->Error();
        sink_->Abandon(doc->path);
        error = refused.empty() || refused == "cannot write the file" ? "cannot write " + doc->path
                                                                      : refused;
        return false;
      }
      // The vector document is released before the sink's Finish takes over the path.
      doc->vector.reset();
    }
    // Only pages of pixels set this. Pages added earlier do not save the job: a document with a
    // page missing is not handed on.
    if (doc->failed) {
      sink_->Abandon(doc->path);
      if (error.empty()) error = "a page of the document could not be made";
      return false;
    }
    try {
      if (!sink_->Finish(doc->title, doc->path, format_.orientation, error)) {
        if (error.empty()) error = "the job was refused";
        return false;
      }
    } catch (const std::bad_alloc&) {
      error = "out of memory";
      return false;
    }
    return true;
  }

  // Does nothing without an open document, so it can follow EndDocument or be repeated, as the
  // destructor does.
  void AbortDocument() override {
    if (!document_) return;
    // The device may never have been created, so unlike in EndPage the pointer is checked.
    if (device_ != nullptr) device_->SetPage(nullptr);
    std::unique_ptr<Document> doc = std::move(document_);
    if (doc->vector) {
      // Page and document are closed before the sink abandons the path, so the vector document no
      // longer holds the file; the result of Close does not matter for a file being given up.
      doc->vector->EndPage();
      doc->vector->Close();
      doc->vector.reset();
    }
    doc->imageDc.reset();
    sink_->Abandon(doc->path);
  }

 private:
  // Either `vector` is set for the whole document, or it is null and `image` and `imageDc` hold
  // one page at a time.
  struct Document {
    std::string title;
    std::string path;
    std::unique_ptr<gdi::VectorDocument> vector;  // PDF, PostScript
    std::unique_ptr<gdi::Image> image;            // the page of pixels being drawn
    // Declared after `image` so that it is destroyed before the image it draws on.
    std::unique_ptr<gdi::DeviceContext> imageDc;
    // Once set it stays set until the document ends.
    bool failed = false;  // a page could not be made or added
  };

  // Asked of the sink each time, so its format must not change while a document is open.
  bool Raster() const { return sink_->Format() == DocumentFormat::kPwgRaster; }

  PageFormat format_;
  std::unique_ptr<JobSink> sink_;
  PageDevice* device_ = nullptr;  // owned by the printer device context
  std::unique_ptr<Document> document_;
};

}  // namespace

// The port takes the sink over and keeps it for its own lifetime. No device exists until
// CreateDevice is called.
std::unique_ptr<PrintPort> MakeFilePort(const PageFormat& format, std::unique_ptr<JobSink> sink) {
  return std::make_unique<FilePort>(format, std::move(sink));
}

}  // namespace qsx::printing
