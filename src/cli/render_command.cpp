// qsx render FILE -o OUT [-s WxH] [-p PAGES] [-F png|svg|pdf] [-r DPI] [--no-antialias]
//
// In the manner of mutool draw: OUT holds %d for the slide number when several
// slides are written. PNG and SVG show each slide as the view does: a screen
// device context of 96 pixels per inch, the slide alone in a W x H image. PDF is
// one file with a page per slide, each drawn as the print path draws it: on a
// printing device context of DPI dots per inch, the page the slide's size at 96
// pixels per inch.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

constexpr gdi::Size kDefaultSize{1024, 768};
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kDefaultPrintDpi = 300;
constexpr int32_t kMaxPrintDpi = 1200;
// Whether the platform's backend writes PDF and SVG documents (the Windows
// build draws with the platform's GDI, which writes neither).
constexpr bool kVectorDocuments = QSX_VECTOR_DOCUMENTS;

enum class Format { kPng, kSvg, kPdf };

std::optional<Format> FormatNamed(const std::string& name) {
  if (name == "png") return Format::kPng;
  if (name == "svg") return Format::kSvg;
  if (name == "pdf") return Format::kPdf;
  return std::nullopt;
}

std::optional<Format> FormatOfPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return FormatNamed(ext);
}

// OUT with every %d replaced by the slide number.
std::string OutputPath(const std::string& pattern, int32_t page) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%d") == 0) {
      out += std::to_string(page);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

struct RenderJob {
  ShowDocument* document;
  std::string out;
  gdi::Size size;
  std::vector<int32_t> pages;
  gdi::CairoOptions options;
  int32_t printDpi;
};

gdi::Rect SlideRect(const gdi::Size& size) { return gdi::Rect{0, 0, size.cx, size.cy}; }

int RenderPng(const RenderJob& job) {
  for (int32_t page : job.pages) {
    const std::string path = OutputPath(job.out, page);
    std::unique_ptr<gdi::Image> image = gdi::Image::Create(job.size.cx, job.size.cy);
    if (!image) {
      ReportError(path, "the image is too large");
      return kExitFailure;
    }
    {
      std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateImageDC(*image, job.options);
      job.document->DrawSlide(*dc, page - 1, SlideRect(job.size));
    }
    if (!image->WritePng(path)) {
      ReportError(path, "cannot write the file");
      return kExitFailure;
    }
  }
  return kExitOk;
}

int RenderSvg(const RenderJob& job) {
  for (int32_t page : job.pages) {
    const std::string path = OutputPath(job.out, page);
    std::unique_ptr<gdi::VectorDocument> svg = gdi::VectorDocument::Create(
        gdi::VectorDocument::Kind::kSvg, path, job.size.cx, job.size.cy, job.options);
    gdi::DeviceContext* dc = svg ? svg->StartPage() : nullptr;
    if (dc == nullptr) {
      ReportError(path, "cannot write the file");
      return kExitFailure;
    }
    // An SVG page is transparent where nothing is drawn; a slide is white there.
    dc->FillRect(SlideRect(job.size), gdi::Brush(0xFFFFFF));
    job.document->DrawSlide(*dc, page - 1, SlideRect(job.size));
    svg->EndPage();
    if (!svg->Close()) {
      ReportError(path, "cannot write the file");
      return kExitFailure;
    }
  }
  return kExitOk;
}

int RenderPdf(const RenderJob& job) {
  // The page is the slide's size at 96 pixels per inch; the device has DPI dots
  // per inch across it.
  const double widthInches = static_cast<double>(job.size.cx) / kScreenDpi;
  const double heightInches = static_cast<double>(job.size.cy) / kScreenDpi;
  const auto dots = [&](double inches) {
    return static_cast<int32_t>(std::lround(inches * job.printDpi));
  };
  const int32_t width = std::max(1, dots(widthInches));
  const int32_t height = std::max(1, dots(heightInches));
  gdi::CairoOptions options = job.options;
  options.dpi = job.printDpi;
  // The document's pages are printed pages: text is sized for paper.
  options.printing = true;
  std::unique_ptr<gdi::VectorDocument> pdf =
      gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kPdf, job.out, width, height, options,
                                  widthInches * 72.0, heightInches * 72.0);
  if (!pdf) {
    ReportError(job.out, "cannot write the file");
    return kExitFailure;
  }
  for (int32_t page : job.pages) {
    gdi::DeviceContext* dc = pdf->StartPage();
    if (dc == nullptr) {
      ReportError(job.out, "cannot write the file");
      return kExitFailure;
    }
    job.document->PrintPage(*dc, page);
    pdf->EndPage();
  }
  if (!pdf->Close()) {
    ReportError(job.out, "cannot write the file");
    return kExitFailure;
  }
  return kExitOk;
}

const Command& RenderCommand();

int RunRender(const CommandArgs& args) {
  const Command& command = RenderCommand();
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-o", "-s", "-p", "-F", "-r"}, {"--no-antialias"}, &parsed, &error)) {
    return UsageError(command, error);
  }
  if (parsed.positional.size() != 1) return UsageError(command, "give one show file");
  if (!parsed.values.count("-o")) return UsageError(command, "give the output with -o OUT");
  const std::string file = parsed.positional[0];
  const std::string out = parsed.values["-o"];

  std::optional<Format> format;
  if (parsed.values.count("-F")) {
    format = FormatNamed(parsed.values["-F"]);
    if (!format) return UsageError(command, "unknown format '" + parsed.values["-F"] + "'");
  } else {
    format = FormatOfPath(out);
    if (!format) return UsageError(command, "cannot tell the format of '" + out + "': use -F");
  }
  if (*format != Format::kPng && !kVectorDocuments)
    return UsageError(command, "this build writes PNG; PDF and SVG are the native build's");

  const auto size = SizeOption(parsed, kDefaultSize, &error);
  if (!size) return UsageError(command, error);
  int32_t dpi = kDefaultPrintDpi;
  if (parsed.values.count("-r")) {
    const auto r = ParseInt(parsed.values["-r"], 1, kMaxPrintDpi);
    if (!r) {
      return UsageError(command, "bad resolution '" + parsed.values["-r"] + "' (1 to " +
                                     std::to_string(kMaxPrintDpi) + " dots per inch)");
    }
    dpi = *r;
  }

  ShowDocument document;
  int exitCode = kExitOk;
  const auto pages = LoadShowPages(command, parsed, file, document, &exitCode);
  if (!pages) return exitCode;
  if (pages->empty()) {
    ReportError(file, "the show has no slides");
    return kExitFailure;
  }
  if (*format != Format::kPdf && pages->size() > 1 && out.find("%d") == std::string::npos) {
    return UsageError(command, "several slides need %d in OUT for the slide number");
  }

  RenderJob job{&document, out, *size, *pages, {}, dpi};
  job.options.antialias = !parsed.flags.count("--no-antialias");
  job.options.dpi = kScreenDpi;
  switch (*format) {
    case Format::kPng:
      return RenderPng(job);
    case Format::kSvg:
      return RenderSvg(job);
    case Format::kPdf:
      return RenderPdf(job);
  }
  return kExitFailure;
}

const CommandRegistrar registrar(
    {"render", "render FILE -o OUT [-s WxH] [-p PAGES] [-F png|svg|pdf] [-r DPI] [--no-antialias]",
     "draws slides to PNG or SVG images or to one PDF", RunRender});

const Command& RenderCommand() { return *FindCommand("render"); }

}  // namespace
}  // namespace qsx::cli
