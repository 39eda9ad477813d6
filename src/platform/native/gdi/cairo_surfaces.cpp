// The owners of the surfaces the cairo device draws on, and the device
// contexts that draw on them: images (read back from PNG files in
// image_png.cpp) and PDF or SVG documents.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cstring>
#include <new>

#include "platform/gdi/devices.h"
#include "platform/native/gdi/cairo_device.h"

namespace qsx::gdi {

// --- Image ------------------------------------------------------------------------

Image::Image() : impl_(std::make_unique<Impl>()) {}

Image::~Image() {
  if (impl_->surface != nullptr) cairo_surface_destroy(impl_->surface);
}

std::unique_ptr<Image> Image::Create(int32_t width, int32_t height) {
  cairo_surface_t* surface = CreateRgbSurface(width, height);
  if (surface == nullptr) return nullptr;
  std::unique_ptr<Image> image;
  try {
    image.reset(new Image());
  } catch (const std::bad_alloc&) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  image->impl_->surface = surface;
  image->Fill(0xFFFFFF);
  return image;
}

int32_t Image::Width() const { return cairo_image_surface_get_width(impl_->surface); }
int32_t Image::Height() const { return cairo_image_surface_get_height(impl_->surface); }

ColorRef Image::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  uint32_t pixel;
  std::memcpy(&pixel, data + static_cast<int64_t>(y) * stride + 4 * static_cast<int64_t>(x), 4);
  return Rgb(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
             static_cast<uint8_t>(pixel));
}

void Image::Fill(ColorRef color) {
  cairo_t* cr = cairo_create(impl_->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetColor(cr, color);
  cairo_paint(cr);
  cairo_destroy(cr);
}

bool Image::WritePng(const std::string& path) const {
  cairo_surface_flush(impl_->surface);
  return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

namespace {

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  const ByteSink& sink = *static_cast<const ByteSink*>(closure);
  return sink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool Image::WritePng(const ByteSink& sink) const {
  cairo_surface_flush(impl_->surface);
  return cairo_surface_write_to_png_stream(impl_->surface, WriteToSink,
                                           const_cast<ByteSink*>(&sink)) == CAIRO_STATUS_SUCCESS;
}

void Image::Blit(const Image& src, int32_t x, int32_t y) {
  cairo_t* cr = cairo_create(impl_->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src.impl_->surface, x, y);
  cairo_rectangle(cr, x, y, src.Width(), src.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
}

std::unique_ptr<DeviceContext> CreateImageDC(Image& image, const CairoOptions& options,
                                             Point origin, Rect clip) {
  CairoTarget target;
  target.surface = image.GetImpl().surface;
  target.origin = origin;
  target.raster = true;
  const Rect whole{0, 0, image.Width(), image.Height()};
  DeviceCaps caps;
  caps.horzRes = image.Width();
  caps.vertRes = image.Height();
  if (!clip.IsEmpty()) {
    target.clipped = true;
    target.clip = clip.Normalized().Intersect(whole);
    caps.horzRes = clip.Normalized().Width();
    caps.vertRes = clip.Normalized().Height();
  }
  caps.logPixelsX = caps.logPixelsY = options.dpi;
  caps.rasterCaps = kRcStretchBlt;
  auto device = CreateCairoDevice(target, caps);
  if (!device) return nullptr;
  try {
    auto dc = std::make_unique<DeviceContext>(std::move(device),
                                              DeviceContextOptions{.printing = options.printing});
    dc->SetAntialias(options.antialias);
    return dc;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// --- VectorDocument -----------------------------------------------------------------

struct VectorDocument::Impl {
  Kind kind = Kind::kPdf;
  cairo_surface_t* surface = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  CairoOptions options;
  std::unique_ptr<DeviceContext> page;
  int pages = 0;
  bool closed = false;
  // Where the bytes go when the document was made for a sink; the surface
  // holds a pointer to it until it is destroyed.
  std::unique_ptr<ByteSink> sink;
};

VectorDocument::VectorDocument() : impl_(std::make_unique<Impl>()) {}

VectorDocument::~VectorDocument() { Close(); }

namespace {

// A PDF or SVG surface on `path`, or on `sink` when it is given.
cairo_surface_t* CreateVectorSurface(VectorDocument::Kind kind, const std::string& path,
                                     ByteSink* sink, double widthPt, double heightPt) {
  cairo_surface_t* surface = nullptr;
  if (kind == VectorDocument::Kind::kPdf) {
    surface = sink ? cairo_pdf_surface_create_for_stream(WriteToSink, sink, widthPt, heightPt)
                   : cairo_pdf_surface_create(path.c_str(), widthPt, heightPt);
    // 1.4 keeps page objects out of compressed object streams.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  } else {
    surface = sink ? cairo_svg_surface_create_for_stream(WriteToSink, sink, widthPt, heightPt)
                   : cairo_svg_surface_create(path.c_str(), widthPt, heightPt);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  }
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

std::unique_ptr<VectorDocument> VectorDocument::Create(Kind kind, const std::string& path,
                                                       int32_t width, int32_t height,
                                                       const CairoOptions& options,
                                                       double pageWidthPt, double pageHeightPt) {
  return CreateDocument(kind, path, nullptr, width, height, options, pageWidthPt, pageHeightPt);
}

std::unique_ptr<VectorDocument> VectorDocument::Create(Kind kind, ByteSink sink, int32_t width,
                                                       int32_t height, const CairoOptions& options,
                                                       double pageWidthPt, double pageHeightPt) {
  return CreateDocument(kind, {}, &sink, width, height, options, pageWidthPt, pageHeightPt);
}

std::unique_ptr<VectorDocument> VectorDocument::CreateDocument(
    Kind kind, const std::string& path, ByteSink* sink, int32_t width, int32_t height,
    const CairoOptions& options, double pageWidthPt, double pageHeightPt) {
  if (width <= 0 || height <= 0 || options.dpi <= 0) return nullptr;
  const double scale = 72.0 / options.dpi;
  const double widthPt = pageWidthPt > 0 ? pageWidthPt : width * scale;
  const double heightPt = pageHeightPt > 0 ? pageHeightPt : height * scale;
  std::unique_ptr<VectorDocument> doc;
  try {
    doc.reset(new VectorDocument());
    if (sink) doc->impl_->sink = std::make_unique<ByteSink>(std::move(*sink));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  cairo_surface_t* surface =
      CreateVectorSurface(kind, path, doc->impl_->sink.get(), widthPt, heightPt);
  if (surface == nullptr) return nullptr;
  doc->impl_->kind = kind;
  doc->impl_->surface = surface;
  doc->impl_->width = width;
  doc->impl_->height = height;
  doc->impl_->options = options;
  return doc;
}

DeviceContext* VectorDocument::StartPage() {
  Impl& d = *impl_;
  if (d.closed) return nullptr;
  if (d.page) return d.page.get();
  if (d.kind == Kind::kSvg && d.pages > 0) return nullptr;
  CairoTarget target;
  target.surface = d.surface;
  target.scale = 72.0 / d.options.dpi;
  target.raster = false;
  DeviceCaps caps;
  caps.horzRes = d.width;
  caps.vertRes = d.height;
  caps.logPixelsX = caps.logPixelsY = d.options.dpi;
  caps.rasterCaps = kRcStretchBlt;
  auto device = CreateCairoDevice(target, caps);
  if (!device) return nullptr;
  try {
    d.page = std::make_unique<DeviceContext>(std::move(device),
                                             DeviceContextOptions{.printing = d.options.printing});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  d.page->SetAntialias(d.options.antialias);
  ++d.pages;
  return d.page.get();
}

void VectorDocument::EndPage() {
  Impl& d = *impl_;
  if (!d.page) return;
  d.page.reset();
  if (d.kind == Kind::kPdf) cairo_surface_show_page(d.surface);
}

bool VectorDocument::Close() {
  Impl& d = *impl_;
  if (d.closed || d.surface == nullptr) return false;
  EndPage();
  d.closed = true;
  cairo_surface_finish(d.surface);
  const bool ok = cairo_surface_status(d.surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  return ok;
}

}  // namespace qsx::gdi
