// The owners of the surfaces the cairo device draws on, and the device
// contexts that draw on them: images (written to and read back from PNG files
// in image_png.cpp) and PDF, SVG or PostScript documents.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gdi/devices.h"
#include "platform/native/gdi/cairo_device.h"

namespace qsx::gdi {

// --- Image ------------------------------------------------------------------------

Image::Image() : impl_(std::make_unique<Impl>()) {}

Image::~Image() {
  if (impl_->surface != nullptr) cairo_surface_destroy(impl_->surface);
}

namespace {

// Rows whitened by one task, and the images large enough to share them out.
constexpr int32_t kWhiteRows = 64;
constexpr int64_t kSharedWhitePixels = int64_t{1} << 21;

// Every pixel of `surface` white, the rows shared out among `tasks`' threads.
void Whiten(cairo_surface_t* surface, const TaskRunner& tasks) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int32_t width = cairo_image_surface_get_width(surface);
  const int32_t height = cairo_image_surface_get_height(surface);
  tasks(static_cast<size_t>((height + kWhiteRows - 1) / kWhiteRows), [&](size_t k) {
    const int32_t first = static_cast<int32_t>(k) * kWhiteRows;
    const int32_t end = std::min(height, first + kWhiteRows);
    for (int32_t y = first; y < end; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      std::fill(row, row + width, 0xFFFFFFFFu);  // what a paint of white leaves
    }
  });
  cairo_surface_mark_dirty(surface);
}

}  // namespace

std::unique_ptr<Image> Image::Create(int32_t width, int32_t height, const TaskRunner& tasks) {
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
  if (tasks && static_cast<int64_t>(width) * height >= kSharedWhitePixels) {
    Whiten(surface, tasks);
  } else {
    image->Fill(0xFFFFFF);
  }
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

namespace {

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  const ByteSink& sink = *static_cast<const ByteSink*>(closure);
  return sink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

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

namespace {

// cairo names the images and surfaces of an SVG document after numbers that
// it counts over the whole process, so the same slide would come out under
// other names after other drawing, or on another thread. They are numbered
// anew in the order they appear. Only ids and references to them ("#name")
// are touched: neither '"' nor '#' occurs in the base64 data of images.
std::string RenumberSvgNames(const std::string& svg) {
  static constexpr std::string_view kKinds[] = {"image", "surface"};
  std::map<std::pair<size_t, std::string>, size_t> names;
  size_t counts[std::size(kKinds)] = {};
  std::string out;
  out.reserve(svg.size());
  size_t copied = 0;
  for (size_t i = 0; i < svg.size(); ++i) {
    size_t at;
    if (svg[i] == '#') {
      at = i + 1;
    } else if (svg.compare(i, 4, "id=\"") == 0) {
      at = i + 4;
    } else {
      continue;
    }
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      if (svg.compare(at, kKinds[k].size(), kKinds[k]) != 0) continue;
      const size_t digits = at + kKinds[k].size();
      size_t end = digits;
      while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
      if (end == digits) break;
      const auto [it, added] =
          names.try_emplace({k, svg.substr(digits, end - digits)}, counts[k] + 1);
      if (added) ++counts[k];
      out.append(svg, copied, digits - copied);
      out += std::to_string(it->second);
      copied = end;
      i = end - 1;
      break;
    }
  }
  out.append(svg, copied, std::string::npos);
  return out;
}

cairo_status_t AppendSvg(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Bitmaps that an SVG page marks as drawn without smoothing (kUnsmoothedImageMarker
// in front of their data) get the rendering hint that keeps them crisp in viewers.
std::string HintUnsmoothedImages(const std::string& svg) {
  static const std::string kMarked = std::string("xlink:href=\"") + kUnsmoothedImageMarker;
  static const std::string kHinted =
      "style=\"image-rendering:optimizeSpeed;image-rendering:pixelated\" xlink:href=\"";
  std::string out;
  out.reserve(svg.size());
  size_t from = 0;
  for (size_t at; (at = svg.find(kMarked, from)) != std::string::npos; from = at + kMarked.size()) {
    out.append(svg, from, at - from);
    out += kHinted;
  }
  out.append(svg, from, std::string::npos);
  return out;
}

}  // namespace

struct VectorDocument::Impl {
  Kind kind = Kind::kPdf;
  cairo_surface_t* surface = nullptr;
  std::shared_ptr<CairoErrors> errors = std::make_shared<CairoErrors>();
  std::string error;  // why Close failed
  int32_t width = 0;
  int32_t height = 0;
  CairoOptions options;
  std::unique_ptr<DeviceContext> page;
  int pages = 0;
  bool closed = false;
  // Where the bytes go when the document was made for a sink; the surface
  // holds a pointer to it until it is destroyed.
  std::unique_ptr<ByteSink> sink;
  // SVG: the document is kept until Close, then numbered (RenumberSvgNames)
  // and written to `file` or `sink`.
  std::FILE* file = nullptr;
  std::string svg;
};

VectorDocument::VectorDocument() : impl_(std::make_unique<Impl>()) {}

VectorDocument::~VectorDocument() {
  Close();
  if (impl_->file != nullptr) std::fclose(impl_->file);
}

namespace {

// A PDF surface on `path`, or on `sink` when it is given; an SVG surface on
// `svg`, kept until the document is closed.
cairo_surface_t* CreateVectorSurface(VectorDocument::Kind kind, const std::string& path,
                                     ByteSink* sink, std::string* svg, double widthPt,
                                     double heightPt) {
  cairo_surface_t* surface = nullptr;
  if (kind == VectorDocument::Kind::kPdf) {
    surface = sink ? cairo_pdf_surface_create_for_stream(WriteToSink, sink, widthPt, heightPt)
                   : cairo_pdf_surface_create(path.c_str(), widthPt, heightPt);
    // 1.4 keeps page objects out of compressed object streams.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  } else if (kind == VectorDocument::Kind::kPostScript) {
    surface = sink ? cairo_ps_surface_create_for_stream(WriteToSink, sink, widthPt, heightPt)
                   : cairo_ps_surface_create(path.c_str(), widthPt, heightPt);
    // Level 3 has the shadings that gradients are drawn with.
    cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_3);
  } else {
    surface = cairo_svg_surface_create_for_stream(AppendSvg, svg, widthPt, heightPt);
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
  if (kind == Kind::kSvg && !sink) {
    // Opened now, so that a file that cannot be made fails here as the PDF does.
    doc->impl_->file = std::fopen(path.c_str(), "wb");
    if (doc->impl_->file == nullptr) return nullptr;
  }
  cairo_surface_t* surface =
      CreateVectorSurface(kind, path, doc->impl_->sink.get(), &doc->impl_->svg, widthPt, heightPt);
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
  target.kind = KindName(d.kind);
  target.errors = d.errors;
  DeviceCaps caps;
  caps.horzRes = d.width;
  caps.vertRes = d.height;
  caps.logPixelsX = caps.logPixelsY = d.options.dpi;
  caps.rasterCaps = kRcStretchBlt;
  // A gradient is one shading on the page, not a rectangle per row.
  caps.shadeBlendCaps = kSbGradRect;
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

void VectorDocument::SetMetadata(const std::string& title, const std::string& creator) {
  Impl& d = *impl_;
  if (d.closed || d.surface == nullptr) return;
  if (d.kind == Kind::kPdf) {
    if (!title.empty())
      cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    if (!creator.empty())
      cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  } else if (d.kind == Kind::kPostScript && d.pages == 0) {
    // A comment line of the header: no line breaks, and within the 255
    // characters a line of document structuring comments may have.
    const auto comment = [&](const char* name, std::string value) {
      for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
      if (value.size() > 200) value.resize(200);
      if (!value.empty()) cairo_ps_surface_dsc_comment(d.surface, (name + value).c_str());
    };
    comment("%%Title: ", title);
    comment("%%Creator: ", creator);
  }
}

void VectorDocument::MarkPage(const std::string& label, const std::string& outline) {
  Impl& d = *impl_;
  if (d.kind != Kind::kPdf || !d.page || d.surface == nullptr) return;
  if (!label.empty()) cairo_pdf_surface_set_page_label(d.surface, label.c_str());
  if (!outline.empty()) {
    const std::string link = "page=" + std::to_string(d.pages);
    cairo_pdf_surface_add_outline(d.surface, CAIRO_PDF_OUTLINE_ROOT, outline.c_str(), link.c_str(),
                                  static_cast<cairo_pdf_outline_flags_t>(0));
  }
}

void VectorDocument::EndPage() {
  Impl& d = *impl_;
  if (!d.page) return;
  d.page.reset();
  if (d.kind != Kind::kSvg) cairo_surface_show_page(d.surface);
  // The page's images are written now: a refusal names the page and the
  // largest of them.
  const cairo_status_t status = cairo_surface_status(d.surface);
  if (status != CAIRO_STATUS_SUCCESS && d.errors->first.empty() &&
      status != CAIRO_STATUS_WRITE_ERROR) {
    d.errors->first =
        std::string("the ") + KindName(d.kind) + " surface refused page " +
        std::to_string(d.pages) +
        (d.errors->largestImage.empty() ? std::string() : " with " + d.errors->largestImage) +
        " (" + cairo_status_to_string(status) + ")";
  }
  d.errors->largestImage.clear();
  d.errors->largestPixels = 0;
}

bool VectorDocument::Close() {
  Impl& d = *impl_;
  if (d.closed || d.surface == nullptr) return false;
  EndPage();
  d.closed = true;
  cairo_surface_finish(d.surface);
  cairo_status_t status = cairo_surface_status(d.surface);
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  if (d.kind == Kind::kSvg) {
    bool written = true;
    try {
      const std::string svg = HintUnsmoothedImages(RenumberSvgNames(d.svg));
      const auto* bytes = reinterpret_cast<const uint8_t*>(svg.data());
      if (d.file != nullptr) {
        written = std::fwrite(svg.data(), 1, svg.size(), d.file) == svg.size();
      } else if (d.sink) {
        written = (*d.sink)(bytes, svg.size());
      }
    } catch (const std::bad_alloc&) {
      if (status == CAIRO_STATUS_SUCCESS) status = CAIRO_STATUS_NO_MEMORY;
    }
    if (d.file != nullptr && std::fclose(d.file) != 0) written = false;
    d.file = nullptr;
    d.svg.clear();
    if (!written && status == CAIRO_STATUS_SUCCESS) status = CAIRO_STATUS_WRITE_ERROR;
  }
  if (status == CAIRO_STATUS_SUCCESS) return true;
  // What the surface refused first names the cause; a surface that fails only
  // when it is written out could not write the file.
  if (!d.errors->first.empty()) {
    d.error = d.errors->first;
  } else if (status == CAIRO_STATUS_WRITE_ERROR) {
    d.error = "cannot write the file";
  } else {
    d.error = std::string("the ") + KindName(d.kind) + " surface failed (" +
              cairo_status_to_string(status) + ")";
  }
  return false;
}

const std::string& VectorDocument::Error() const { return impl_->error; }

std::string VectorDocument::Failure() const {
  const Impl& d = *impl_;
  if (d.surface == nullptr) return d.closed ? std::string() : "the document was not made";
  // A call the device could not make leaves the surface as it was; only a
  // surface in error can take nothing more.
  const cairo_status_t status = cairo_surface_status(d.surface);
  if (status == CAIRO_STATUS_SUCCESS) return std::string();
  // What the surface refused first, as Close would name it.
  if (!d.errors->first.empty()) return d.errors->first;
  return std::string("the ") + KindName(d.kind) + " surface failed (" +
         cairo_status_to_string(status) + ")";
}

}  // namespace qsx::gdi
