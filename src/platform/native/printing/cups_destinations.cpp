// The printers CUPS knows: each job is drawn in the first of the formats a
// printer takes of PDF, PWG raster (written with CUPS's raster API at the
// printer's resolution and in its colour space) and PostScript, and sent as a
// job of its own.
#include <cairo.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/devices.h"
#include "platform/native/gdi/cairo_device.h"
#include "platform/native/loading/shared_library.h"
#include "platform/printing/print_destinations.h"
#include "platform/printing/print_dialog.h"

namespace qsx::printing {
namespace {

// libcups is loaded when a destination is first opened or listed (see
// platform/native/loading): most runs of the command never print.
struct CupsLibrary {
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsConnectDest) cupsConnectDest = nullptr;
  decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
  decltype(&::cupsCreateDestJob) cupsCreateDestJob = nullptr;
  decltype(&::cupsStartDestDocument) cupsStartDestDocument = nullptr;
  decltype(&::cupsCancelDestJob) cupsCancelDestJob = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDestDocument) cupsFinishDestDocument = nullptr;
  decltype(&::cupsFindDestDefault) cupsFindDestDefault = nullptr;
  decltype(&::ippGetValueTag) ippGetValueTag = nullptr;
  decltype(&::ippGetCount) ippGetCount = nullptr;
  decltype(&::ippGetResolution) ippGetResolution = nullptr;
  decltype(&::cupsGetDestMediaDefault) cupsGetDestMediaDefault = nullptr;
  decltype(&::cupsGetDestWithURI) cupsGetDestWithURI = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
  decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
  decltype(&::cupsGetOption) cupsGetOption = nullptr;
  decltype(&::cupsAddOption) cupsAddOption = nullptr;
  decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
  decltype(&::cupsFindDestSupported) cupsFindDestSupported = nullptr;
  decltype(&::ippGetString) ippGetString = nullptr;
  decltype(&::pwgMediaForSize) pwgMediaForSize = nullptr;
  decltype(&::cupsRasterInitPWGHeader) cupsRasterInitPWGHeader = nullptr;
  decltype(&::cupsRasterOpenIO) cupsRasterOpenIO = nullptr;
  decltype(&::cupsRasterWriteHeader2) cupsRasterWriteHeader2 = nullptr;
  decltype(&::cupsRasterWritePixels) cupsRasterWritePixels = nullptr;
  decltype(&::cupsRasterClose) cupsRasterClose = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::ippNewRequest) ippNewRequest = nullptr;
  decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
  decltype(&::ippDelete) ippDelete = nullptr;
};

struct LoadedCups {
  loading::SharedLibrary library{QSX_CUPS_SONAME};
  CupsLibrary functions;
  LoadedCups() {
    library.Find(functions.cupsLastErrorString, "cupsLastErrorString");
    library.Find(functions.cupsFreeDests, "cupsFreeDests");
    library.Find(functions.cupsFreeDestInfo, "cupsFreeDestInfo");
    library.Find(functions.httpClose, "httpClose");
    library.Find(functions.cupsConnectDest, "cupsConnectDest");
    library.Find(functions.httpSetTimeout, "httpSetTimeout");
    library.Find(functions.cupsCreateDestJob, "cupsCreateDestJob");
    library.Find(functions.cupsStartDestDocument, "cupsStartDestDocument");
    library.Find(functions.cupsCancelDestJob, "cupsCancelDestJob");
    library.Find(functions.cupsWriteRequestData, "cupsWriteRequestData");
    library.Find(functions.cupsFinishDestDocument, "cupsFinishDestDocument");
    library.Find(functions.cupsFindDestDefault, "cupsFindDestDefault");
    library.Find(functions.ippGetValueTag, "ippGetValueTag");
    library.Find(functions.ippGetCount, "ippGetCount");
    library.Find(functions.ippGetResolution, "ippGetResolution");
    library.Find(functions.cupsGetDestMediaDefault, "cupsGetDestMediaDefault");
    library.Find(functions.cupsGetDestWithURI, "cupsGetDestWithURI");
    library.Find(functions.cupsGetNamedDest, "cupsGetNamedDest");
    library.Find(functions.cupsCopyDestInfo, "cupsCopyDestInfo");
    library.Find(functions.cupsGetDests2, "cupsGetDests2");
    library.Find(functions.cupsGetOption, "cupsGetOption");
    library.Find(functions.cupsAddOption, "cupsAddOption");
    library.Find(functions.cupsFreeOptions, "cupsFreeOptions");
    library.Find(functions.cupsFindDestSupported, "cupsFindDestSupported");
    library.Find(functions.ippGetString, "ippGetString");
    library.Find(functions.pwgMediaForSize, "pwgMediaForSize");
    library.Find(functions.cupsRasterInitPWGHeader, "cupsRasterInitPWGHeader");
    library.Find(functions.cupsRasterOpenIO, "cupsRasterOpenIO");
    library.Find(functions.cupsRasterWriteHeader2, "cupsRasterWriteHeader2");
    library.Find(functions.cupsRasterWritePixels, "cupsRasterWritePixels");
    library.Find(functions.cupsRasterClose, "cupsRasterClose");
    library.Find(functions.cupsLastError, "cupsLastError");
    library.Find(functions.ippNewRequest, "ippNewRequest");
    library.Find(functions.cupsDoRequest, "cupsDoRequest");
    library.Find(functions.ippDelete, "ippDelete");
  }
};

// Built on the first call; a failed load is kept as well and not tried again.
LoadedCups& LoadCups() {
  static LoadedCups cups;
  return cups;
}

// The functions, once OpenPrinter or ListDestinations has found them all.
const CupsLibrary& Cups() { return LoadCups().functions; }

// How long opening a connection to a printer may take.
constexpr int kConnectTimeoutMs = 5000;
// How long one request may wait for the printer's answer.
constexpr double kRequestTimeoutSeconds = 30.0;
// A printer without a queue of its own answers "busy" while it prints the job
// before; the new job is offered again until it is taken or this time is up.
constexpr auto kBusyTimeout = std::chrono::seconds(120);
constexpr auto kBusyRetry = std::chrono::milliseconds(100);

// Resolutions outside this range are not believed; the page is laid out at
// kFallbackDpi instead.
constexpr int32_t kMinDpi = 72;
constexpr int32_t kMaxDpi = 1200;
constexpr int32_t kFallbackDpi = 300;

// Media larger than this (hundredths of a millimetre, 10 m) are not believed.
constexpr int32_t kMaxMediaSide = 1000000;

// Must directly follow the failed call, as the next CUPS request may replace the message. The
// fallback serves when CUPS has none.
std::string LastCupsError(const char* fallback) {
  const char* s = Cups().cupsLastErrorString();
  if (s && *s) return s;
  return fallback;
}

std::string WithCupsReason(const std::string& what) {
  const char* s = Cups().cupsLastErrorString();
  if (s && *s) return what + ": " + s;
  return what;
}

// Whether a CUPS scheduler answers at all: a destination it does not know
// and a scheduler that is not there look alike to cupsGetNamedDest.
bool SchedulerAnswers() {
  Cups().ippDelete(
      Cups().cupsDoRequest(CUPS_HTTP_DEFAULT, Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  return Cups().cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

struct DestDeleter {
  void operator()(cups_dest_t* d) const { Cups().cupsFreeDests(1, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct InfoDeleter {
  void operator()(cups_dinfo_t* i) const { Cups().cupsFreeDestInfo(i); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

struct HttpDeleter {
  void operator()(http_t* h) const { Cups().httpClose(h); }
};
using HttpPtr = std::unique_ptr<http_t, HttpDeleter>;

// Returns null and sets error on failure. flags must suit the way dest was found: a device
// destination is reached directly, a queue through its server.
HttpPtr Connect(cups_dest_t* dest, unsigned flags, std::string& error) {
  char resource[1024];
  http_t* http = Cups().cupsConnectDest(dest, flags, kConnectTimeoutMs, nullptr, resource,
                                        sizeof resource, nullptr, nullptr);
  if (!http) {
    error = WithCupsReason("cannot connect to the printer");
    return nullptr;
  }
  Cups().httpSetTimeout(http, kRequestTimeoutSeconds, nullptr, nullptr);
  return HttpPtr(http);
}

// Success codes up to conflicting attributes still count as accepted; the client and server
// errors, from 0x0400 and 0x0500 on, do not.
bool Refused(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

const char* MimeType(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::kPdf:
      return CUPS_FORMAT_PDF;
    case DocumentFormat::kPostScript:
      return CUPS_FORMAT_POSTSCRIPT;
    case DocumentFormat::kPwgRaster:
      return "image/pwg-raster";
  }
  return CUPS_FORMAT_PDF;
}

// The pages of pixels of a PWG raster job: the sheet (the whole medium) at the
// resolution and in the colour space the printer takes.
struct RasterSetup {
  cups_size_t media{};  // its size and margins, hundredths of a millimetre
  int32_t dpi = 0;
  std::string type;  // "srgb_8", "sgray_8" or "black_1"
};

// What a raster document writes to: the file it is kept in until it is sent.
ssize_t WriteRasterBytes(void* file, unsigned char* data, size_t length) {
  return static_cast<ssize_t>(std::fwrite(data, 1, length, static_cast<std::FILE*>(file)));
}

// The 8 x 8 threshold matrix that turns grey into black dots evenly.
uint8_t Threshold(uint32_t x, uint32_t y) {
  static constexpr uint8_t kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return static_cast<uint8_t>(kBayer[y % 8][x % 8] * 4 + 2);
}

// Sends each finished document to a CUPS destination as a job of its own, in
// the format the destination takes.
class CupsSink final : public JobSink {
 public:
  CupsSink(DestPtr dest, InfoPtr info, unsigned flags, DocumentFormat format, RasterSetup raster)
      : dest_(std::move(dest)),
        info_(std::move(info)),
        flags_(flags),
        format_(format),
        raster_(std::move(raster)) {}
  ~CupsSink() override { CloseRaster(); }

  DocumentFormat Format() const override { return format_; }

  std::string DocumentPath(int32_t number, std::string& error) override {
    (void)number;
    const char* dir = getenv("TMPDIR");
    const char* suffix = format_ == DocumentFormat::kPdf          ? ".pdf"
                         : format_ == DocumentFormat::kPostScript ? ".ps"
                                                                  : ".pwg";
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qsx-print-XXXXXX" + suffix;
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
      error = "cannot make a temporary file";
      return {};
    }
    close(fd);
    return name;
  }

  bool AddRasterPage(const std::string& path, const gdi::Image& page, const PageFormat& format,
                     std::string& error) override {
    if (format_ != DocumentFormat::kPwgRaster)
      return JobSink::AddRasterPage(path, page, format, error);
    if (rasterPath_ != path) {
      CloseRaster();
      rasterFile_ = std::fopen(path.c_str(), "wb");
      if (rasterFile_ != nullptr)
        rasterStream_ =
            Cups().cupsRasterOpenIO(WriteRasterBytes, rasterFile_, CUPS_RASTER_WRITE_PWG);
      if (rasterStream_ == nullptr) {
        CloseRaster();
        error = "cannot write " + path;
        return false;
      }
      rasterPath_ = path;
    }
    return WriteSheet(page, format, error);
  }

  bool Finish(const std::string& title, const std::string& path, Orientation orientation,
              std::string& error) override {
    bool sent = true;
    if (format_ == DocumentFormat::kPwgRaster)
      sent = CloseRaster() || Fail(error, "cannot write " + path);
    sent = sent && Send(title, path, orientation, error);
    unlink(path.c_str());
    return sent;
  }

  void Abandon(const std::string& path) override {
    if (path == rasterPath_) CloseRaster();
    unlink(path.c_str());
  }

 private:
  static bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
  }

  // Ends the raster document being written; false when it could not be
  // written whole.
  bool CloseRaster() {
    bool written = true;
    if (rasterStream_ != nullptr) Cups().cupsRasterClose(rasterStream_);
    rasterStream_ = nullptr;
    if (rasterFile_ != nullptr) written = std::fclose(rasterFile_) == 0 && rasterWritten_;
    rasterFile_ = nullptr;
    rasterPath_.clear();
    rasterWritten_ = true;
    return written;
  }

  // One sheet of the raster document: `page` (the printable area, turned as
  // `format` says) on the whole medium, white around it. A landscape page is
  // turned a quarter counter-clockwise onto the sheet, its top along the
  // sheet's left edge, as printers lay landscape out.
  bool WriteSheet(const gdi::Image& page, const PageFormat& format, std::string& error) {
    pwg_media_t* media = Cups().pwgMediaForSize(raster_.media.width, raster_.media.length);
    cups_page_header2_t header{};
    if (media == nullptr ||
        !Cups().cupsRasterInitPWGHeader(&header, media, raster_.type.c_str(), raster_.dpi,
                                        raster_.dpi, "one-sided", nullptr))
      return Fail(error, "the printer's medium has no PWG raster size");
    if (!Cups().cupsRasterWriteHeader2(rasterStream_, &header)) {
      rasterWritten_ = false;
      return Fail(error, "cannot write the raster page");
    }
    cairo_surface_t* surface = page.GetImpl().surface;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int64_t stride = cairo_image_surface_get_stride(surface);
    const int32_t pageWidth = cairo_image_surface_get_width(surface);
    const int32_t pageHeight = cairo_image_surface_get_height(surface);
    const bool turned = format.orientation == Orientation::kLandscape && pageWidth > pageHeight;
    // The printable area on the sheet, in the sheet's pixels.
    const auto dots = [&](int v) { return static_cast<int64_t>(v) * raster_.dpi / 2540; };
    const int64_t left = dots(raster_.media.left), top = dots(raster_.media.top);
    const int64_t areaWidth = turned ? pageHeight : pageWidth;
    const int64_t areaHeight = turned ? pageWidth : pageHeight;
    // The colour at (x, y) of the printable area, 0x00RRGGBB.
    const auto at = [&](int64_t x, int64_t y) -> uint32_t {
      const int64_t px = turned ? pageWidth - 1 - y : x;
      const int64_t py = turned ? x : y;
      uint32_t pixel;
      std::memcpy(&pixel, data + py * stride + 4 * px, 4);
      return pixel & 0xFFFFFF;
    };
    const uint32_t width = header.cupsWidth;
    const int bits = static_cast<int>(header.cupsBitsPerPixel);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
      // White: all ones in the additive spaces, no dots in black_1.
      std::fill(line.begin(), line.end(), bits == 1 ? 0x00 : 0xFF);
      const int64_t ay = static_cast<int64_t>(y) - top;
      if (ay >= 0 && ay < areaHeight) {
        for (uint32_t x = 0; x < width; ++x) {
          const int64_t ax = static_cast<int64_t>(x) - left;
          if (ax < 0 || ax >= areaWidth) continue;
          const uint32_t c = at(ax, ay);
          const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
          if (bits == 24) {
            line[3 * x] = static_cast<unsigned char>(r);
            line[3 * x + 1] = static_cast<unsigned char>(g);
            line[3 * x + 2] = static_cast<unsigned char>(b);
            continue;
          }
          const uint32_t grey = (r * 299 + g * 587 + b * 114 + 500) / 1000;
          if (bits == 8) {
            line[x] = static_cast<unsigned char>(grey);
          } else if (grey < Threshold(x, y)) {
            line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80 >> (x % 8)));
          }
        }
      }
      if (Cups().cupsRasterWritePixels(rasterStream_, line.data(),
                                       static_cast<unsigned>(line.size())) == 0) {
        rasterWritten_ = false;
        return Fail(error, "cannot write the raster page");
      }
    }
    return true;
  }

  bool Send(const std::string& title, const std::string& path, Orientation orientation,
            std::string& error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
      error = "cannot read " + path;
      return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    HttpPtr http = Connect(dest_.get(), flags_, error);
    if (!http) return false;
    // The pages lie as the document's pages do; the job says so too, for
    // printers that turn what they print by it. Raster sheets are laid out
    // already.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (format_ != DocumentFormat::kPwgRaster) {
      optionCount = Cups().cupsAddOption(
          "orientation-requested",
          std::to_string(orientation == Orientation::kLandscape ? IPP_ORIENT_LANDSCAPE
                                                                : IPP_ORIENT_PORTRAIT)
              .c_str(),
          0, &options);
    }
    struct Release {
      int count;
      cups_option_t* options;
      ~Release() { Cups().cupsFreeOptions(count, options); }
    } release{optionCount, options};
    int jobId = 0;
    ipp_status_t created = IPP_STATUS_OK;
    for (const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;;) {
      jobId = 0;
      created = Cups().cupsCreateDestJob(http.get(), dest_.get(), info_.get(), &jobId,
                                         title.c_str(), optionCount, options);
      if (created != IPP_STATUS_ERROR_BUSY || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(kBusyRetry);
    }
    if (Refused(created) || jobId <= 0) {
      error = LastCupsError("the printer refused the job");
      return false;
    }
    if (Cups().cupsStartDestDocument(http.get(), dest_.get(), info_.get(), jobId, title.c_str(),
                                     MimeType(format_), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      error = LastCupsError("the printer refused the document");
      Cups().cupsCancelDestJob(http.get(), dest_.get(), jobId);
      return false;
    }
    char buffer[65536];
    bool written = true;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
      if (Cups().cupsWriteRequestData(http.get(), buffer, n) != HTTP_STATUS_CONTINUE) {
        written = false;
        break;
      }
    }
    // The request is finished in any case so that the printer's answer is read.
    const ipp_status_t status = Cups().cupsFinishDestDocument(http.get(), dest_.get(), info_.get());
    if (!written || Refused(status)) {
      error = LastCupsError("the printer refused the document");
      // A job left without its document would keep the printer busy.
      Cups().cupsCancelDestJob(http.get(), dest_.get(), jobId);
      return false;
    }
    return true;
  }

  DestPtr dest_;
  InfoPtr info_;
  unsigned flags_;
  DocumentFormat format_;
  RasterSetup raster_;
  // The raster document being written.
  std::string rasterPath_;
  std::FILE* rasterFile_ = nullptr;
  cups_raster_t* rasterStream_ = nullptr;
  bool rasterWritten_ = true;
};

// A queue with an instance, such as Office/duplex, has a slash but no colon and double slash, so
// it is not taken for a URI.
bool IsUri(const std::string& s) { return s.find("://") != std::string::npos; }

// The values of a printer's attribute `name`-supported (keywords, types).
std::vector<std::string> Supported(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                                   const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attr = Cups().cupsFindDestSupported(http, dest, info, name);
  const int count = attr != nullptr ? Cups().ippGetCount(attr) : 0;
  for (int i = 0; i < count; ++i) {
    if (const char* v = Cups().ippGetString(attr, i, nullptr)) values.emplace_back(v);
  }
  return values;
}

bool Has(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

int32_t Dpi(ipp_attribute_t* attr, int element) {
  int yres = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int xres = Cups().ippGetResolution(attr, element, &yres, &units);
  if (units == IPP_RES_PER_CM) xres = static_cast<int>(xres * 254LL / 100);
  return xres;
}

int32_t ResolutionOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* attr = Cups().cupsFindDestDefault(http, dest, info, "printer-resolution");
  if (!attr || Cups().ippGetValueTag(attr) != IPP_TAG_RESOLUTION || Cups().ippGetCount(attr) < 1)
    return kFallbackDpi;
  const int32_t xres = Dpi(attr, 0);
  if (xres < kMinDpi || xres > kMaxDpi) return kFallbackDpi;
  return xres;
}

// The default medium (hundredths of a millimetre, with its margins); A4
// without margins when the printer names none that can be believed.
cups_size_t MediaOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  cups_size_t size{};
  const bool known =
      Cups().cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
  const auto sane = [](int v) { return v >= 0 && v <= kMaxMediaSide; };
  if (!known || size.width <= 0 || size.length <= 0 || !sane(size.width) || !sane(size.length) ||
      !sane(size.left) || !sane(size.right) || !sane(size.top) || !sane(size.bottom)) {
    cups_size_t a4{};
    a4.width = kA4Width;
    a4.length = kA4Length;
    return a4;
  }
  // Margins that leave nothing: print on the whole sheet.
  if (int64_t{size.left} + size.right >= size.width ||
      int64_t{size.top} + size.bottom >= size.length)
    size.left = size.right = size.top = size.bottom = 0;
  return size;
}

PageFormat FormatOf(const cups_size_t& media, int32_t dpi) {
  PageFormat f = MakePageFormat(media.width, media.length, media.left, media.right, media.top,
                                media.bottom, dpi);
  if (f.widthPx <= 0 || f.heightPx <= 0)
    f = MakePageFormat(media.width, media.length, 0, 0, 0, 0, dpi);
  return f;
}

// How a raster job is to be made for this printer: its colour space and the
// resolution nearest its own that keeps a page within one image. Empty `type`
// with `error` set when there is none.
RasterSetup RasterFor(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const cups_size_t& media,
                      int32_t dpi, std::string& error) {
  RasterSetup setup;
  setup.media = media;
  const std::vector<std::string> types = Supported(http, dest, info, "pwg-raster-document-type");
  for (const char* type : {"srgb_8", "sgray_8", "black_1"}) {
    if (Has(types, type)) {
      setup.type = type;
      break;
    }
  }
  if (setup.type.empty()) {
    error = "it takes PWG raster only in colour spaces other than srgb_8, sgray_8 and black_1";
    return setup;
  }
  std::vector<int32_t> resolutions;
  ipp_attribute_t* attr =
      Cups().cupsFindDestSupported(http, dest, info, "pwg-raster-document-resolution");
  const int count = attr != nullptr && Cups().ippGetValueTag(attr) == IPP_TAG_RESOLUTION
                        ? Cups().ippGetCount(attr)
                        : 0;
  for (int i = 0; i < count; ++i) {
    const int32_t d = Dpi(attr, i);
    if (d >= kMinDpi && d <= kMaxDpi) resolutions.push_back(d);
  }
  if (resolutions.empty()) resolutions.push_back(dpi);
  // Nearest the printer's own resolution first, the lower of two as near.
  std::sort(resolutions.begin(), resolutions.end(), [dpi](int32_t a, int32_t b) {
    const int32_t da = std::abs(a - dpi), db = std::abs(b - dpi);
    return da != db ? da < db : a < b;
  });
  for (const int32_t d : resolutions) {
    const PageFormat f = FormatOf(media, d);
    const int64_t sheetWidth = int64_t{media.width} * d / 2540;
    const int64_t sheetLength = int64_t{media.length} * d / 2540;
    if (f.widthPx > 0 && f.heightPx > 0 && f.widthPx <= gdi::kMaxSurfaceSide &&
        f.heightPx <= gdi::kMaxSurfaceSide &&
        int64_t{f.widthPx} * f.heightPx <= gdi::kPixelBudget &&
        sheetWidth <= gdi::kMaxSurfaceSide && sheetLength <= gdi::kMaxSurfaceSide) {
      setup.dpi = d;
      return setup;
    }
  }
  setup.type.clear();
  error = "its raster pages are larger than an image may be at every resolution it takes";
  return setup;
}

OpenedPrinter OpenCupsPrinter(const std::string& destination) {
  OpenedPrinter result;
  DestPtr dest;
  unsigned flags = CUPS_DEST_FLAGS_NONE;
  if (IsUri(destination)) {
    dest.reset(Cups().cupsGetDestWithURI(nullptr, destination.c_str()));
    flags = CUPS_DEST_FLAGS_DEVICE;
    if (!dest) {
      result.error = "not a printer URI";
      return result;
    }
  } else if (destination == "default") {
    dest.reset(Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) {
      result.error = SchedulerAnswers() ? "there is no default destination" : kNoPrintServer;
      return result;
    }
  } else {
    std::string name = destination;
    std::string instance;
    if (const size_t slash = name.find('/'); slash != std::string::npos) {
      instance = name.substr(slash + 1);
      name.resize(slash);
    }
    dest.reset(Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(),
                                       instance.empty() ? nullptr : instance.c_str()));
    if (!dest) {
      result.error = SchedulerAnswers() ? "no such destination" : kNoPrintServer;
      return result;
    }
  }

  HttpPtr http = Connect(dest.get(), flags, result.error);
  if (!http) return result;
  InfoPtr info(Cups().cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) {
    result.error = WithCupsReason("the printer does not answer");
    return result;
  }
  const int32_t dpi = ResolutionOf(http.get(), dest.get(), info.get());
  const cups_size_t media = MediaOf(http.get(), dest.get(), info.get());
  // The first format of PDF, PWG raster and PostScript that the printer takes;
  // one that names none of its formats is taken to print PDF.
  std::vector<std::string> formats =
      Supported(http.get(), dest.get(), info.get(), "document-format");
  // application/octet-stream only asks the printer to tell the format itself.
  formats.erase(std::remove(formats.begin(), formats.end(), "application/octet-stream"),
                formats.end());
  DocumentFormat format = DocumentFormat::kPdf;
  RasterSetup raster;
  std::string rasterRefusal;
  if (formats.empty() || Has(formats, CUPS_FORMAT_PDF)) {
    format = DocumentFormat::kPdf;
  } else if (Has(formats, MimeType(DocumentFormat::kPwgRaster)) &&
             !(raster = RasterFor(http.get(), dest.get(), info.get(), media, dpi, rasterRefusal))
                  .type.empty()) {
    format = DocumentFormat::kPwgRaster;
  } else if (Has(formats, CUPS_FORMAT_POSTSCRIPT)) {
    format = DocumentFormat::kPostScript;
  } else {
    std::string named;
    for (const std::string& f : formats) named += (named.empty() ? "" : ", ") + f;
    result.error = rasterRefusal.empty()
                       ? "the printer takes none of application/pdf, image/pwg-raster and "
                         "application/postscript, only " +
                             named
                       : "the printer takes " + named + ", and " + rasterRefusal;
    return result;
  }
  const PageFormat page = FormatOf(media, format == DocumentFormat::kPwgRaster ? raster.dpi : dpi);
  http.reset();
  result.dc =
      std::make_unique<PrinterDC>(destination, page,
                                  std::make_unique<CupsSink>(std::move(dest), std::move(info),
                                                             flags, format, std::move(raster)));
  return result;
}

}  // namespace

OpenedPrinter OpenPrinter(const std::string& destination) {
  try {
    if (destination.empty()) return OpenedPrinter{nullptr, "no destination"};
    // Has to come before OpenCupsPrinter, which calls through the pointers without testing them.
    if (!LoadCups().library.Ok()) {
      return OpenedPrinter{nullptr, "printing needs libcups: " + LoadCups().library.Error()};
    }
    return OpenCupsPrinter(destination);
  } catch (const std::bad_alloc&) {
    return OpenedPrinter{nullptr, "out of memory"};
  }
}

std::vector<DestinationChoice> ListPrinters() {
  std::vector<DestinationChoice> choices;
  // Without libcups there are no printers to list.
  if (!LoadCups().library.Ok()) return choices;
  cups_dest_t* dests = nullptr;
  const int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  struct Release {
    int count;
    cups_dest_t* dests;
    ~Release() {
      if (dests != nullptr) Cups().cupsFreeDests(count, dests);
    }
  } release{count, dests};
  for (int i = 0; i < count; ++i) {
    DestinationChoice c;
    c.name = dests[i].name ? dests[i].name : "";
    if (dests[i].instance) c.name += std::string("/") + dests[i].instance;
    if (const char* info =
            Cups().cupsGetOption("printer-info", dests[i].num_options, dests[i].options))
      c.description = info;
    c.isDefault = dests[i].is_default != 0;
    choices.push_back(std::move(c));
  }
  return choices;
}

}  // namespace qsx::printing
