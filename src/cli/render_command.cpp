// qsx render: slides to PNG, JPEG or SVG images or to PDF.
//
// In the manner of pdftoppm and mutool draw. PNG, JPEG and SVG show each slide
// as the view does: a screen device context of 96 pixels per inch, the slide
// alone in an image of W x H pixels at 96 ppi, scaled by DPI / 96. PDF draws
// each slide as the print path draws it: on a printing device context of DPI
// dots per inch, the page the slide's size at 96 pixels per inch. Images are
// drawn on several threads (-j), each slide as if drawn alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/output_pattern.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/progress.h"
#include "cli/show_text.h"
#include "cli/slide_jobs.h"
#include "document/show_document.h"
#include "document/slide_drawer.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

constexpr char kName[] = "render";
constexpr gdi::Size kDefaultSize{1024, 768};
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kDefaultPrintDpi = 300;
constexpr int32_t kMaxDpi = 1200;
constexpr int32_t kMaxThreads = 1024;
// What render writes, in the order help lists them (each build writes what
// it can of these).
const std::vector<OutputFormat> kFormats = {OutputFormat::kPng, OutputFormat::kJpeg,
                                            OutputFormat::kSvg, OutputFormat::kPdf};

struct RenderOptions {
  std::string file;
  std::string out;
  std::string size;
  std::string pages;
  std::string format;
  std::string resolution;
  std::string threads;
  std::string jpegQuality;
  bool noAntialias = false;
  bool quiet = false;
  bool strict = false;
};

struct RenderJob {
  const ShowDocument* document = nullptr;
  OutputPattern out;
  bool toStandardOutput = false;
  gdi::Size size;     // the slide at 96 ppi
  gdi::Size image;    // PNG, JPEG and SVG: the image, the slide scaled by DPI / 96
  bool jpeg = false;  // images as JPEG, not PNG
  int jpegQuality = 0;
  std::vector<int32_t> pages;
  gdi::CairoOptions options;
  int32_t dpi = 0;
  bool quiet = false;
  int threads = 1;
  int32_t pageCount = 0;  // of the show, for the width of slide numbers
  // The slides drawn only in part, from every thread.
  class Overruns* overruns = nullptr;
  // PDF: the document's title (the show's name) and each slide's entry in its
  // outline ("Slide 3: its first text line").
  std::string title;
  std::map<int32_t, std::string> outline;
};

// The slides of a render that ran out of their work budget, gathered from
// the drawers of every thread.
class Overruns {
 public:
  // What `drawer` noted of slide `page` just drawn.
  void Note(const SlideDrawer& drawer, int32_t page) {
    const WorkOverrun* overrun = drawer.Overrun(page - 1);
    if (overrun == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(*overrun);
  }
  // By slide, each once.
  std::vector<WorkOverrun> List() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::sort(list_.begin(), list_.end(),
              [](const WorkOverrun& a, const WorkOverrun& b) { return a.slide < b.slide; });
    list_.erase(
        std::unique(list_.begin(), list_.end(),
                    [](const WorkOverrun& a, const WorkOverrun& b) { return a.slide == b.slide; }),
        list_.end());
    return list_;
  }

 private:
  std::mutex mutex_;
  std::vector<WorkOverrun> list_;
};

gdi::Rect WholeRect(const gdi::Size& size) { return gdi::Rect{0, 0, size.cx, size.cy}; }

std::string SlidePath(const RenderJob& job, int32_t page) {
  if (job.toStandardOutput) return kStandardOutputName;
  return job.out.Numbered() ? job.out.Name(page, job.pageCount) : job.out.Plain();
}

// What follows "qsx: " in the line that reports `out`'s failure.
std::string FailureText(const OutputFile& out) {
  const std::string reason = out.Reason().empty() ? "cannot be written" : out.Reason();
  return (out.IsStandardOutput() ? std::string("write error") : out.Path()) + ": " + reason;
}

// Draws the job's pages on its threads, a worker from `makeWorker` each;
// reports the failure of the first page that failed.
int RenderPages(const RenderJob& job, int threads,
                const std::function<SlideJob(const TaskRunner&)>& makeWorker) {
  const auto failure = RunSlideJobs(job.pages.size(), threads, makeWorker);
  if (!failure) return kExitOk;
  Progress::ClearLine();
  std::fprintf(stderr, "qsx: %s\n", failure->error.c_str());
  return kExitFailure;
}

// Shows the progress of slides started on any thread.
class SharedProgress {
 public:
  explicit SharedProgress(const RenderJob& job)
      : progress_(static_cast<int32_t>(job.pages.size()), job.quiet) {}
  void Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.Show(++started_);
  }

 private:
  std::mutex mutex_;
  Progress progress_;
  int32_t started_ = 0;
};

// PNG or JPEG images.
int RenderImages(const RenderJob& job) {
  SharedProgress progress(job);
  // Every thread of -j, also for fewer slides: a thread without a slide
  // compresses strips of the others' PNG files.
  return RenderPages(job, job.threads, [&](const TaskRunner& tasks) -> SlideJob {
    // One image per worker, cleared between slides: a new one costs more to
    // map and fill than most slides cost to draw.
    auto image = std::make_shared<std::unique_ptr<gdi::Image>>();
    auto drawer = std::make_shared<SlideDrawer>(*job.document);
    return [&job, &progress, image, drawer, tasks](size_t index, std::string& error) {
      const int32_t page = job.pages[index];
      progress.Started();
      OutputFile out(SlidePath(job, page));
      if (!*image) {
        *image = gdi::Image::Create(job.image.cx, job.image.cy, tasks);
        if (!*image) {
          error = out.Path() + ": no memory for an image of " + std::to_string(job.image.cx) + "x" +
                  std::to_string(job.image.cy);
          return false;
        }
      } else {
        (*image)->Fill(0xFFFFFF);
      }
      {
        std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateImageDC(**image, job.options);
        drawer->DrawSlide(*dc, page - 1, WholeRect(job.image));
      }
      job.overruns->Note(*drawer, page);
      const bool encoded =
          out.Open() && (job.jpeg ? (*image)->WriteJpeg(out.Sink(), job.jpegQuality)
                                  : (*image)->WritePng(out.Sink(), tasks));
      if (!encoded || !out.Close()) {
        error = out.Reason().empty() ? out.Path() + ": no memory to encode the image"
                                     : FailureText(out);
        return false;
      }
      return true;
    };
  });
}

int RenderSvg(const RenderJob& job) {
  SharedProgress progress(job);
  const int threads = static_cast<int>(std::min<size_t>(job.threads, job.pages.size()));
  return RenderPages(job, threads, [&](const TaskRunner&) -> SlideJob {
    auto drawer = std::make_shared<SlideDrawer>(*job.document);
    return [&job, &progress, drawer](size_t index, std::string& error) {
      const int32_t page = job.pages[index];
      progress.Started();
      OutputFile out(SlidePath(job, page));
      if (!out.Open()) {
        error = FailureText(out);
        return false;
      }
      std::unique_ptr<gdi::VectorDocument> svg = gdi::VectorDocument::Create(
          gdi::VectorDocument::Kind::kSvg, out.Sink(), job.image.cx, job.image.cy, job.options);
      gdi::DeviceContext* dc = svg ? svg->StartPage() : nullptr;
      if (dc == nullptr) {
        error = out.Path() + ": no memory for an SVG document";
        return false;
      }
      // An SVG page is transparent where nothing is drawn; a slide is white there.
      dc->FillRect(WholeRect(job.image), gdi::Brush(0xFFFFFF));
      drawer->DrawSlide(*dc, page - 1, WholeRect(job.image));
      job.overruns->Note(*drawer, page);
      svg->EndPage();
      const bool closed = svg->Close();
      if (!out.Close()) {
        error = FailureText(out);
        return false;
      }
      // What the SVG surface refused, named.
      if (!closed) {
        error = out.Path() + ": " + svg->Error();
        return false;
      }
      return true;
    };
  });
}

// A slide whose page the PDF surface refused, and why.
struct FailedPage {
  int32_t slide;
  std::string reason;
};

// The PDF documents of a render: pages of the slide's size at 96 pixels per
// inch, a device of DPI dots per inch across each. Pages in order on one
// thread: nearly all of the time goes into cairo's compression of the page
// images, which drawing on other threads would not shorten.
class PdfPages {
 public:
  explicit PdfPages(const RenderJob& job) : job_(job), drawer_(*job.document) {
    const double widthInches = static_cast<double>(job.size.cx) / kScreenDpi;
    const double heightInches = static_cast<double>(job.size.cy) / kScreenDpi;
    const auto dots = [&](double inches) {
      return std::max(1, static_cast<int32_t>(std::lround(inches * job.dpi)));
    };
    width_ = dots(widthInches);
    height_ = dots(heightInches);
    widthPt_ = widthInches * 72.0;
    heightPt_ = heightInches * 72.0;
    options_ = job.options;
    options_.dpi = job.dpi;
    // The document's pages are printed pages: text is sized for paper.
    options_.printing = true;
  }

  std::unique_ptr<gdi::VectorDocument> Create(gdi::ByteSink sink) const {
    auto pdf = gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kPdf, std::move(sink), width_,
                                           height_, options_, widthPt_, heightPt_);
    if (pdf) pdf->SetMetadata(job_.title, std::string("qsx ") + QSX_VERSION);
    return pdf;
  }

  // Draws slide `page` on the next page of `pdf` (nothing: a blank page);
  // false when there is no memory for the page. The page of slide `slide` is
  // labelled by its number, with its entry in the outline.
  bool AddPage(gdi::VectorDocument& pdf, std::optional<int32_t> page,
               std::optional<int32_t> slide = std::nullopt) {
    gdi::DeviceContext* dc = pdf.StartPage();
    if (dc == nullptr) return false;
    if (slide) {
      const auto entry = job_.outline.find(*slide);
      pdf.MarkPage(std::to_string(*slide), entry != job_.outline.end() ? entry->second : "");
    }
    if (page) {
      drawer_.PrintPage(*dc, *page);
      job_.overruns->Note(drawer_, *page);
    }
    pdf.EndPage();
    return true;
  }

  // Why slide `page` fails on a PDF page of its own (empty: it does not),
  // drawn into a document that is thrown away.
  std::string Try(int32_t page) {
    auto scratch = Create([](const uint8_t*, size_t) { return true; });
    if (!scratch || !AddPage(*scratch, page)) return "no memory for its page";
    return scratch->Failure();
  }

 private:
  const RenderJob& job_;
  SlideDrawer drawer_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double widthPt_ = 0;
  double heightPt_ = 0;
  gdi::CairoOptions options_;
};

// One PDF of the slides `pages`, written to `path`. Each slide is drawn on its
// own: a slide whose page the PDF surface refuses (which leaves the document
// unable to take anything more) is reported by its number and left as a
// blank page, and the document is written again from its start without it,
// each slide from then on tried alone before it is drawn into it.
int RenderPdfFile(const RenderJob& job, const std::vector<int32_t>& pages, const std::string& path,
                  Progress& progress, int32_t* position) {
  PdfPages maker(job);
  std::vector<FailedPage> failed;
  const auto hasFailed = [&](int32_t page) {
    return std::any_of(failed.begin(), failed.end(),
                       [&](const FailedPage& f) { return f.slide == page; });
  };
  // Standard output cannot be written again: there each slide is tried first.
  bool tryFirst = path == kStandardOutputName;
  const int32_t start = *position;
  for (;;) {
    *position = start;
    OutputFile out(path);
    if (!out.Open()) return out.ReportFailure();
    std::unique_ptr<gdi::VectorDocument> pdf = maker.Create(out.Sink());
    if (!pdf) {
      ReportError(path, "no memory for a PDF document");
      return kExitFailure;
    }
    bool again = false;
    for (int32_t page : pages) {
      progress.Show(++*position);
      if (!hasFailed(page) && tryFirst) {
        if (std::string reason = maker.Try(page); !reason.empty()) {
          failed.push_back({page, std::move(reason)});
        }
      }
      const bool drawn = !hasFailed(page);
      if (!maker.AddPage(*pdf, drawn ? std::optional<int32_t>(page) : std::nullopt, page)) {
        ReportError(path, "no memory for the page of slide " + std::to_string(page));
        return kExitFailure;
      }
      const std::string failure = pdf->Failure();
      if (failure.empty()) continue;
      // A file that cannot be written fails as a whole.
      if (!out.Reason().empty()) return out.ReportFailure();
      if (!drawn) {
        ReportError(path, failure);
        return kExitFailure;
      }
      failed.push_back({page, failure});
      again = true;
      break;
    }
    if (again) {
      // The file is made again; its half-written first version goes.
      pdf.reset();
      out.Close();
      tryFirst = true;
      continue;
    }
    const bool closed = pdf->Close();
    if (!out.Close()) return out.ReportFailure();
    // What the PDF surface refused, named: never a write error when the file
    // was written.
    if (!closed) {
      ReportError(out.Path(), pdf->Error());
      return kExitFailure;
    }
    break;
  }
  for (const FailedPage& f : failed) {
    ReportError(path == kStandardOutputName ? "standard output" : path,
                "slide " + std::to_string(f.slide) + " cannot be drawn into a PDF (" + f.reason +
                    "); its page is left blank");
  }
  return failed.empty() ? kExitOk : kExitFailure;
}

// One PDF of every slide, or with %d in OUT a PDF per slide.
int RenderPdf(const RenderJob& job) {
  Progress progress(static_cast<int32_t>(job.pages.size()), job.quiet);
  int32_t position = 0;
  if (!job.out.Numbered() || job.toStandardOutput) {
    return RenderPdfFile(job, job.pages, SlidePath(job, job.pages.front()), progress, &position);
  }
  // A slide that fails leaves the others' files.
  int result = kExitOk;
  for (int32_t page : job.pages) {
    if (RenderPdfFile(job, {page}, SlidePath(job, page), progress, &position) != kExitOk) {
      result = kExitFailure;
    }
  }
  return result;
}

// "Slide 3", with the slide's first line of text when it has one ("Slide 3:
// Text in a show"), cut at a length an outline shows.
std::string OutlineEntry(ShowDocument& document, int32_t page) {
  constexpr size_t kLongest = 80;
  std::string first;
  ForEachTextLine(document, page, [&first](const TextLineInfo& line) {
    if (!first.empty()) return;
    const size_t start = line.text.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    first = line.text.substr(start, line.text.find_last_not_of(" \t") + 1 - start);
    for (char& c : first)
      if (c == '\t') c = ' ';
  });
  std::string entry = "Slide " + std::to_string(page);
  if (first.empty()) return entry;
  if (first.size() > kLongest) {
    // Not within a character of UTF-8.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(first[cut]) & 0xC0) == 0x80) --cut;
    first = first.substr(0, cut) + "...";
  }
  return entry + ": " + first;
}

int RunRender(const RenderOptions& o) {
  const auto pattern = [&]() -> std::optional<OutputPattern> {
    if (o.out == kStandardOutputName) return OutputPattern::Parse("", nullptr);
    return OutputPattern::Parse(o.out, nullptr);
  }();
  if (!pattern) {
    std::string error;
    OutputPattern::Parse(o.out, &error);
    return UsageError(kName, "-o: " + error);
  }
  const bool toStandardOutput = o.out == kStandardOutputName;
  int status = kExitUsage;
  const std::optional<OutputFormat> format = ChooseFormat({.command = kName,
                                                           .label = "-o",
                                                           .out = o.out,
                                                           .format = o.format,
                                                           .allowed = kFormats,
                                                           .plain = std::nullopt},
                                                          &status);
  if (!format) return status;
  if (!o.jpegQuality.empty() && *format != OutputFormat::kJpeg) {
    return UsageError(kName, "--jpeg-quality is for JPEG, and " +
                                 std::string(FormatTitle(*format)) + " is written");
  }
  const std::optional<int> jpegQuality = ParseJpegQuality(kName, o.jpegQuality, &status);
  if (!jpegQuality) return status;
  if (const auto refused = RefuseTerminal(kName, o.out, *format)) return *refused;
  if (const auto problem = OutputFolderProblem(o.out)) {
    ReportError(o.out, *problem);
    return kExitFailure;
  }

  std::string error;
  gdi::Size size = kDefaultSize;
  if (!o.size.empty()) {
    const auto parsed = ParseSize(o.size, &error);
    if (!parsed) return UsageError(kName, "-s: " + error);
    size = *parsed;
  }
  int32_t dpi = *format == OutputFormat::kPdf ? kDefaultPrintDpi : kScreenDpi;
  if (!o.resolution.empty()) {
    const auto r = ParseInt(o.resolution, 1, kMaxDpi);
    if (!r) {
      return UsageError(kName, "-r: bad resolution '" + o.resolution + "' (1 to " +
                                   std::to_string(kMaxDpi) + " dots per inch)");
    }
    dpi = *r;
  }
  // PNG and SVG: the slide at 96 ppi scaled to the resolution, as pdftoppm
  // scales a page.
  const auto scaled = [&](int32_t side) {
    return static_cast<int32_t>(std::lround(static_cast<double>(side) * dpi / kScreenDpi));
  };
  const gdi::Size image{std::max(1, scaled(size.cx)), std::max(1, scaled(size.cy))};
  if (*format != OutputFormat::kPdf) {
    if (const auto problem = ImageSizeProblem(image)) {
      return UsageError(kName, (dpi == kScreenDpi ? "-s: " : "-s and -r: ") + *problem);
    }
  }

  // PNG and JPEG slides by default on every core the memory available holds
  // an image and its buffers for.
  const bool images = *format == OutputFormat::kPng || *format == OutputFormat::kJpeg;
  int threads = images ? DefaultPngThreads(AvailableCores(), AvailableMemory(), image.cx, image.cy)
                       : AvailableCores();
  if (!o.threads.empty()) {
    const auto j = ParseInt(o.threads, 1, kMaxThreads);
    if (!j) {
      return UsageError(kName, "-j: bad thread count '" + o.threads + "' (1 to " +
                                   std::to_string(kMaxThreads) + ")");
    }
    threads = *j;
  }

  ShowDocument document;
  std::vector<int32_t> pages;
  if (const auto stop =
          LoadShowSlides(kName, document, o.file, o.pages, {.strict = o.strict}, &pages)) {
    return *stop;
  }
  if (pages.empty()) return kExitOk;  // the warning said there are no slides
  const bool oneFile = *format == OutputFormat::kPdf && !pattern->Numbered();
  if (pages.size() > 1 && !oneFile && !pattern->Numbered()) {
    return UsageError(kName, toStandardOutput
                                 ? "standard output takes one slide as " +
                                       std::string(FormatTitle(*format)) + ": give -p"
                                 : "several slides need %d in OUT for the slide number "
                                   "(slide-%d.png)");
  }

  RenderJob job;
  job.document = &document;
  job.out = *pattern;
  job.toStandardOutput = toStandardOutput;
  job.size = size;
  job.image = image;
  job.jpeg = *format == OutputFormat::kJpeg;
  job.jpegQuality = *jpegQuality;
  job.pages = std::move(pages);
  job.options.antialias = !o.noAntialias;
  job.options.dpi = kScreenDpi;
  job.dpi = dpi;
  job.quiet = o.quiet;
  job.threads = threads;
  job.pageCount = document.GetPageCount(nullptr);
  if (*format == OutputFormat::kPdf) {
    job.title = std::filesystem::path(o.file).stem().string();
    for (int32_t page : job.pages) job.outline[page] = OutlineEntry(document, page);
  }
  Overruns overruns;
  job.overruns = &overruns;
  int result = kExitFailure;
  switch (*format) {
    case OutputFormat::kPng:
    case OutputFormat::kJpeg:
      result = RenderImages(job);
      break;
    case OutputFormat::kSvg:
      result = RenderSvg(job);
      break;
    case OutputFormat::kPdf:
      result = RenderPdf(job);
      break;
  }
  // What was drawn is written; a slide that was drawn only in part is told.
  if (const auto stop = ReportOverruns(overruns.List(), o.file, {.strict = o.strict})) {
    return result != kExitOk ? result : *stop;
  }
  return result;
}

CommandRunner DefineRender(CLI::App& app) {
  auto o = std::make_shared<RenderOptions>();
  AddShowFile(app, &o->file);
  AddValue(app, "-o,--output", &o->out, "OUT",
           "where to write: a file; with %d a file per slide, %d the slide number padded "
           "to the width of the last (%03d: three digits; %%: a %); - for standard output")
      ->required();
  AddSize(app, &o->size, "the slide's size in pixels at 96 ppi", "1024x768");
  AddSlides(app, &o->pages, "draw");
  const bool documents = BuildWrites(OutputFormat::kPdf);
  AddValue(app, "-F,--format", &o->format, FormatChoices(kFormats),
           std::string("the format, in any case") +
               (BuildWrites(OutputFormat::kJpeg) ? " (jpg for jpeg too)" : ""),
           "from the extension of OUT");
  if (documents) {
    AddValue(app, "-r,--resolution", &o->resolution, "DPI",
             "images: pixels per inch, the image is W*DPI/96 by H*DPI/96 (as pdftoppm "
             "scales a page); PDF: the resolution of the printing device each slide is drawn "
             "on, the page staying W/96 by H/96 inches; 1 to 1200",
             "96 for images, 300 for PDF");
  } else {
    AddValue(app, "-r,--resolution", &o->resolution, "DPI",
             "pixels per inch: the image is W*DPI/96 by H*DPI/96 (as pdftoppm scales a page); "
             "1 to 1200",
             "96");
  }
  if (BuildWrites(OutputFormat::kJpeg)) AddJpegQuality(app, &o->jpegQuality);
  AddValue(app, "-j,--jobs", &o->threads, "N",
           std::string(documents ? "images: " : "") +
               "draw slides on N threads at once (1 to 1024), and compress a PNG on the threads "
               "left without a slide; the files are the same for any N",
           "the cores the process may run on; for PNG and JPEG no more than three quarters of "
           "the memory available (MemAvailable, or what a control group's limit leaves) hold, "
           "at 2 x 4 bytes a pixel of the image + 8 MiB a thread");
  AddFlag(app, "--no-antialias", &o->noAntialias, "draw without antialiasing: pixel-exact edges");
  AddQuiet(app, &o->quiet);
  AddStrict(app, &o->strict);
  return [o] { return RunRender(*o); };
}

// The command as this build has it: what it writes, in the words of help.
Command RenderCommand() {
  Command command;
  command.name = kName;
  command.define = DefineRender;
  command.examples = {
      {"qsx render tour.qsx -o slide-%d.png", "a PNG per slide: slide-01.png ... slide-15.png"}};
  if (!BuildWrites(OutputFormat::kPdf)) {
    command.summary = "slides as PNG images";
    command.description =
        "Draws slides as the plug-in's view draws them, each alone in a PNG image of W x H "
        "pixels. Several slides need %d in OUT.";
  } else {
    const std::string images = BuildWrites(OutputFormat::kJpeg) ? "PNG, JPEG or SVG" : "PNG or SVG";
    command.summary = "slides as " + images + " images, or as PDF";
    command.description =
        "Draws slides as the plug-in's view draws them, each alone in an image of W x H pixels "
        "(" +
        images +
        "), or as the print path draws them, a page per slide (PDF). Several slides need %d in "
        "OUT for images; a PDF without %d is one document with a page per slide, with %d a "
        "document per slide. The format is -F, or else the extension of OUT; a name whose "
        "extension is no format render writes is refused.";
    command.examples.push_back({"qsx render tour.qsx -o tour.pdf", "one PDF, a page per slide"});
  }
  command.examples.push_back({"qsx render tour.qsx -p 3 -r 300 -F png -o - > slide.png",
                              "slide 3 at 300 ppi (3200x2400) on standard output"});
  if (BuildWrites(OutputFormat::kJpeg)) {
    command.examples.push_back({"qsx render tour.qsx -o slide-%d.jpg --jpeg-quality 80",
                                "a JPEG per slide, at quality 80"});
  }
  return command;
}

const CommandRegistrar registrar(RenderCommand());

}  // namespace
}  // namespace qsx::cli
