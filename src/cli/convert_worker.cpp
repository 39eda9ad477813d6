/*
 * Turns one show into its output files and a one-line report of what came of it. RunConvertWorker
 * runs the test hooks and then ConvertShow, which loads the document, settles the slide list and
 * hands both to a Writer. The writer makes info.json first and then the asked formats in a fixed
 * order, stopping at the first failure. An output is written under a temporary name, closed, and
 * only then committed. What the writer gathered (outputs, error, mayPass, overruns) is read back
 * into the report at the end.
 */
#include "cli/convert_worker.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/cli_common.h"
#include "cli/convert/output_folder.h"
#include "cli/output_file.h"
#include "cli/show_info.h"
#include "cli/show_problems.h"
#include "cli/show_text.h"
#include "document/show_document.h"
#include "document/slide_drawer.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

// Slide sizes are pixels at this density: ImageSize scales from it, and Pdf divides by it to get
// inches.
constexpr int32_t kScreenDpi = 96;

struct ConvertFormatName {
  ConvertFormat format;
  const char* name;
};
// The order here is the order in which FormatNames lists formats. "jpg" has no entry, since
// ParseFormats turns it into "jpeg" before the lookup.
constexpr ConvertFormatName kFormatNames[] = {
    {ConvertFormat::kPng, "png"}, {ConvertFormat::kJpeg, "jpeg"}, {ConvertFormat::kSvg, "svg"},
    {ConvertFormat::kPdf, "pdf"}, {ConvertFormat::kTxt, "txt"},   {ConvertFormat::kJson, "json"}};

// Failures of writing that may pass: the disk is full, or the quota
// reached, or the output's device failed. The batch stops on them, and
// --resume converts the show again.
bool MayPass(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

// Why an image could not be made: within a memory limit (--memory) most
// likely the limit, else its size.
std::string ImageRefusal(const gdi::Size& size) {
  struct rlimit space;
  const std::string image = std::to_string(size.cx) + "x" + std::to_string(size.cy);
  // A finite address-space limit is taken for the one of --memory. With no limit, or when it
  // cannot be read, the size is given as the reason.
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    return "not enough memory for a " + image + " image within --memory";
  }
  return "the image is too large (" + image + ")";
}

// A conversion in progress: the outputs written so far, relative to the folder.
class Writer {
 public:
  Writer(const ConvertRequest& request, ShowDocument& document)
      : request_(request), document_(document) {}

  // slide-07.png: numbers padded to the width of the last slide's number, so
  // that names sort.
  std::string SlideName(int32_t page, const char* extension) const {
    // The width comes from the whole show's slide count, not from the chosen pages: in a show of
    // 120 slides, slide 7 is slide-007.png even when it is the only one converted.
    const int width = static_cast<int>(std::to_string(document_.GetPageCount(nullptr)).size());
    char name[64];
    std::snprintf(name, sizeof name, "slide-%0*d.%s", width, page, extension);
    return name;
  }

  // To be called once the temporary file is closed. A name enters `outputs` only after its commit
  // succeeded, so the report lists no file that failed on the way.
  bool Commit(const std::string& name) {
    int cause = 0;
    if (!CommitOutput(request_.folder + "/" + name, &error, &cause)) {
      mayPass = MayPass(cause);
      return false;
    }
    outputs.push_back(name);
    return true;
  }
  // `out` failed, or (when it names no failure of its own) `otherwise` is why.
  bool Fail(const std::string& name, const OutputFile& out, const std::string& otherwise) {
    // The file's own error comes first: a full disk makes the encoder fail too, and the disk is
    // then the real reason.
    error = name + ": " + (out.Error() != 0 ? out.Reason() : otherwise);
    // An error of 0, as when memory ran out while encoding, counts as one that does not pass.
    mayPass = MayPass(out.Error());
    // OutputFile removes a file only when its own writing failed. After an encoder's failure the
    // partial file would stay, so it is removed here.
    std::remove(Temporary(name).c_str());
    return false;
  }
  std::string Temporary(const std::string& name) const {
    return TemporaryName(request_.folder + "/" + name);
  }

  // Slides are drawn as qsx render draws them: each from a new player, one
  // image for all of them, cleared between slides; written as PNG or JPEG.
  bool Images(const std::vector<int32_t>& pages, ConvertFormat format) {
    const gdi::Size size = request_.render.ImageSize();
    const bool jpeg = format == ConvertFormat::kJpeg;
    SlideDrawer drawer(document_);
    std::unique_ptr<gdi::Image> image;
    for (int32_t page : pages) {
      const std::string name = SlideName(page, jpeg ? "jpg" : "png");
      OutputFile out(Temporary(name));
      if (!image) {
        // Made inside the loop, where a refusal can be reported under a slide's name, and kept for
        // the slides that follow.
        image = gdi::Image::Create(size.cx, size.cy);
        if (!image) return Fail(name, out, ImageRefusal(size));
      } else {
        image->Fill(0xFFFFFF);
      }
      {
        // The inner block ends the device context before the image is encoded.
        std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateImageDC(*image, Options());
        // Pages count from 1 in names and slide lists, while DrawSlide takes an index from 0.
        drawer.DrawSlide(*dc, page - 1, ImageRect());
        NoteOverrun(drawer, page);
      }
      // The file is opened only after the slide is drawn, and the encoder does not run if opening
      // failed.
      const bool encoded =
          out.Open() && (jpeg ? image->WriteJpeg(out.Sink(), request_.render.jpegQuality)
                              : image->WritePng(out.Sink()));
      if (!encoded || !out.Close()) return Fail(name, out, "no memory to encode the image");
      if (!Commit(name)) return false;
    }
    return true;
  }

  // The SVG document writes into the file's sink, so here the file is opened before the slide is
  // drawn, unlike in Images. Each slide gets its own document and file.
  bool Svg(const std::vector<int32_t>& pages) {
    const gdi::Size size = request_.render.ImageSize();
    SlideDrawer drawer(document_);
    for (int32_t page : pages) {
      const std::string name = SlideName(page, "svg");
      OutputFile out(Temporary(name));
      if (!out.Open()) return Fail(name, out, "");
      std::unique_ptr<gdi::VectorDocument> svg = gdi::VectorDocument::Create(
          gdi::VectorDocument::Kind::kSvg, out.Sink(), size.cx, size.cy, Options());
      gdi::DeviceContext* dc = svg ? svg->StartPage() : nullptr;
      if (dc == nullptr) return Fail(name, out, "no memory for an SVG document");
      // An SVG page is transparent where nothing is drawn; a slide is white there.
      dc->FillRect(ImageRect(), gdi::Brush(0xFFFFFF));
      drawer.DrawSlide(*dc, page - 1, ImageRect());
      NoteOverrun(drawer, page);
      svg->EndPage();
      // The document is closed before its file, while the sink can still take its last bytes. The
      // file is closed even if the document failed, and a write error of the file outranks the
      // document's message.
      const bool closed = svg->Close();
      if (!out.Close() || !closed) return Fail(name, out, svg->Error());
      if (!Commit(name)) return false;
    }
    return true;
  }

  // One page per slide, drawn as printing draws it, the page the slide's size at 96 ppi.
  bool Pdf(const std::vector<int32_t>& pages) {
    const std::string name = "slides.pdf";
    const RenderSettings& r = request_.render;
    const double widthInches = static_cast<double>(r.size.cx) / kScreenDpi;
    const double heightInches = static_cast<double>(r.size.cy) / kScreenDpi;
    // Inches to printer dots, at least 1. A side of 1024 pixels is 10.67 inches, which at 300 dpi
    // makes 3200 dots.
    const auto dots = [&](double inches) {
      return std::max(1, static_cast<int32_t>(std::lround(inches * r.printDpi)));
    };
    gdi::CairoOptions options = Options();
    options.dpi = r.printDpi;
    // The document's pages are printed pages: text is sized for paper.
    options.printing = true;
    OutputFile out(Temporary(name));
    if (!out.Open()) return Fail(name, out, "");
    // The page is given in dots for drawing and in points, 72 to the inch, for the paper: a slide
    // of 1024 x 768 at 300 dpi is 3200 x 2400 dots on 768 x 576 points.
    std::unique_ptr<gdi::VectorDocument> pdf = gdi::VectorDocument::Create(
        gdi::VectorDocument::Kind::kPdf, out.Sink(), dots(widthInches), dots(heightInches), options,
        widthInches * 72.0, heightInches * 72.0);
    if (!pdf) return Fail(name, out, "no memory for a PDF document");
    SlideDrawer drawer(document_);
    for (int32_t page : pages) {
      gdi::DeviceContext* dc = pdf->StartPage();
      if (dc == nullptr)
        return Fail(name, out, "no memory for the page of slide " + std::to_string(page));
      // PrintPage takes the page number from 1, where DrawSlide takes the index from 0.
      drawer.PrintPage(*dc, page);
      NoteOverrun(drawer, page);
      pdf->EndPage();
      // A file that cannot be written fails as a whole, at once.
      if (out.Error() != 0) return Fail(name, out, "");
    }
    const bool closed = pdf->Close();
    if (!out.Close() || !closed) return Fail(name, out, pdf->Error());
    // All slides share this one file, so a failure on any page leaves no PDF in `outputs`.
    return Commit(name);
  }

  // Writes file `name` with `write`, as it goes.
  bool WriteWith(const std::string& name, const std::function<void(std::FILE*)>& write) {
    OutputFile out(Temporary(name));
    if (!out.Open()) return Fail(name, out, "");
    // `write` returns nothing. A failed write inside it leaves the stream's error flag set, which
    // Close below turns into a failure.
    write(out.Stream());
    if (!out.Close()) return Fail(name, out, "");
    return Commit(name);
  }

  // As `qsx text`: a line per text line, slides separated by a form feed.
  bool Txt(const std::vector<int32_t>& pages) {
    return WriteWith("text.txt", [&](std::FILE* out) {
      WriteShowText(document_, request_.input, pages, false, out);
    });
  }

  // As `qsx text --json`.
  bool TextJson(const std::vector<int32_t>& pages) {
    return WriteWith("text.json", [&](std::FILE* out) {
      WriteShowText(document_, request_.input, pages, true, out);
    });
  }

  // As `qsx info --json`.
  bool Info() {
    return WriteWith("info.json",
                     [&](std::FILE* out) { WriteShowInfo(document_, request_.input, true, out); });
  }
  // In the order of their commits, info.json first. After a failure it still holds the files
  // completed before it.
  std::vector<std::string> outputs;
  std::string error;
  bool mayPass = false;  // the failure may pass (MayPass)
  // The slides drawn only in part, by slide, each once.
  std::vector<WorkOverrun> overruns;

 private:
  void NoteOverrun(const SlideDrawer& drawer, int32_t page) {
    const WorkOverrun* overrun = drawer.Overrun(page - 1);
    if (overrun == nullptr) return;
    // Several formats may draw the same slide and meet the same overrun. The vector stays sorted
    // by slide: with 2 and 5 noted, 3 goes between them and a second 5 is dropped.
    const auto at =
        std::lower_bound(overruns.begin(), overruns.end(), overrun->slide,
                         [](const WorkOverrun& o, int32_t slide) { return o.slide < slide; });
    if (at == overruns.end() || at->slide != overrun->slide) overruns.insert(at, *overrun);
  }

  gdi::CairoOptions Options() const {
    gdi::CairoOptions options;
    options.antialias = request_.render.antialias;
    // Stays at 96 whatever imageDpi is: a larger image comes from the larger rectangle of
    // ImageRect. Pdf puts printDpi in its place.
    options.dpi = kScreenDpi;
    return options;
  }
  gdi::Rect ImageRect() const {
    const gdi::Size size = request_.render.ImageSize();
    return gdi::Rect{0, 0, size.cx, size.cy};
  }

  // Both belong to the caller and must outlive the writer.
  const ConvertRequest& request_;
  ShowDocument& document_;
};

}  // namespace

// Rounds to the nearest pixel: a side of 1024 at an imageDpi of 144 becomes 1024 * 144 / 96 =
// 1536. The minimum of 1 keeps a tiny side from vanishing.
gdi::Size RenderSettings::ImageSize() const {
  const auto scaled = [&](int32_t side) {
    return std::max(
        1, static_cast<int32_t>(std::lround(static_cast<double>(side) * imageDpi / kScreenDpi)));
  };
  return gdi::Size{scaled(size.cx), scaled(size.cy)};
}

// Names given twice count once. `error` is written only when nullopt is returned.
std::optional<std::set<ConvertFormat>> ParseFormats(std::string_view text, std::string* error) {
  std::set<ConvertFormat> formats;
  size_t start = 0;
  // With `<=` an empty text or a trailing comma still yields a last, empty name, which is refused
  // as unknown: "png," fails, "png" does not.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string name(text.substr(start, comma - start));
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool known = false;
    if (name == "jpg") name = "jpeg";
    for (const ConvertFormatName& f : kFormatNames) {
      if (name == f.name) {
        formats.insert(f.format);
        known = true;
      }
    }
    if (!known) {
      *error = "unknown format '" + name + "' (png, jpeg, svg, pdf, txt, json)";
      return std::nullopt;
    }
    start = comma + 1;
  }
  return formats;
}

// Goes through the table, not the set, so the order does not depend on how the formats were given.
// An empty set gives an empty string, which ParseFormats would refuse.
std::string FormatNames(const std::set<ConvertFormat>& formats) {
  std::string names;
  for (const ConvertFormatName& f : kFormatNames) {
    if (!formats.count(f.format)) continue;
    if (!names.empty()) names += ',';
    names += f.name;
  }
  return names;
}

// Failures to load, to read the slide list or to write come back in the report, while
// std::bad_alloc is left to RunConvertWorker. The status is the first that applies: failed,
// problems in the show, no slides, slides drawn only in part, ok.
WorkerReport ConvertShow(const ConvertRequest& request) {
  WorkerReport report;
  ShowDocument document;
  const uint16_t status = document.Load(request.input);
  if (status != kStatusLoaded) {
    report.status = ShowStatus::kFailed;
    report.error = LoadFailureReason(status, document.Stream(), request.input);
    return report;
  }
  const int32_t pageCount = document.GetPageCount(nullptr);
  report.slides = pageCount;
  const ShowProblemList problems = FindShowProblems(document);
  // A total beyond the report's 32-bit count is capped, not wrapped.
  report.problems = static_cast<int32_t>(std::min<uint64_t>(problems.Total(), INT32_MAX));
  std::vector<int32_t> pages = AllSlides(pageCount);
  if (!request.render.pages.empty()) {
    std::string error;
    // The list is checked before the writer starts, so a bad one leaves no file behind.
    const auto list = ParseSlideList(request.render.pages, pageCount, &error);
    if (!list) {
      report.status = ShowStatus::kFailed;
      report.error = error;
      return report;
    }
    pages = *list;
  }
  Writer writer(request, document);
  // Written whatever formats were asked, and for a show without slides too.
  bool written = writer.Info();
  if (written && !pages.empty()) {
    const auto& f = request.formats;
    // A format not asked for counts as written, and the chain stops at the first one that fails.
    written = (!f.count(ConvertFormat::kPng) || writer.Images(pages, ConvertFormat::kPng)) &&
              (!f.count(ConvertFormat::kJpeg) || writer.Images(pages, ConvertFormat::kJpeg)) &&
              (!f.count(ConvertFormat::kSvg) || writer.Svg(pages)) &&
              (!f.count(ConvertFormat::kPdf) || writer.Pdf(pages)) &&
              (!f.count(ConvertFormat::kTxt) || writer.Txt(pages)) &&
              (!f.count(ConvertFormat::kJson) || writer.TextJson(pages));
  }
  // Taken over after a failure as well, as the files committed until then are in the folder.
  report.outputs = writer.outputs;
  if (!written) {
    report.status = ShowStatus::kFailed;
    report.error = writer.error;
    report.mayPass = writer.mayPass;
  } else if (report.problems > 0) {
    // The words of every command's warning line.
    report.status = ShowStatus::kProblems;
    report.error =
        std::to_string(report.problems) + (report.problems == 1 ? " problem" : " problems") +
        ", first: " + (problems.Lines().empty() ? "" : problems.Lines().front().message) +
        "; see 'qsx info " + request.input + "'";
  } else if (pageCount == 0) {
    report.status = ShowStatus::kProblems;
    report.error = "the show has no slides";
  } else if (!writer.overruns.empty()) {
    // As the warning line of the commands that draw.
    const size_t count = writer.overruns.size();
    // The overruns are sorted, so the front one is that of the lowest slide.
    const std::string first = WorkOverrunProblem(writer.overruns.front()).message;
    report.status = ShowStatus::kProblems;
    report.error =
        (count == 1 ? first
                    : std::to_string(count) + " slides were drawn only in part, first: " + first) +
        "; see 'qsx info " + request.input + "'";
  } else {
    report.status = ShowStatus::kOk;
  }
  return report;
}

// A show with problems still exits with kExitOk; its report line tells the difference.
int RunConvertWorker(const ConvertRequest& request) {
  RunWorkerTestHooks(request.input);
  WorkerReport report;
  try {
    report = ConvertShow(request);
  } catch (const std::bad_alloc&) {
    // No report line is printed in this case: the exit status alone tells what happened.
    return kWorkerExitOutOfMemory;
  }
  std::printf("%s\n", WorkerReportLine(report).c_str());
  // A report that cannot be delivered makes the run fail, even if the show was converted.
  if (std::fflush(stdout) != 0) return kExitFailure;
  return report.status == ShowStatus::kFailed ? kExitFailure : kExitOk;
}

}  // namespace qsx::cli
