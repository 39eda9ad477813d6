// qsx thumbnail: the first slide as a small PNG (or JPEG), for file managers.
// The freedesktop thumbnailer entry runs "qsx thumbnail -s %s %i %o": SIZE is
// the longer side, the slide keeps the 4:3 of the view's default slide.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/slide_jobs.h"
#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

constexpr char kName[] = "thumbnail";
// This is the longer side when -s is not given; with the 4:3 below it makes an image of 256x192.
constexpr int32_t kDefaultSide = 256;
constexpr int32_t kSlideWidth = 4;  // the slide's proportions: 1024x768
constexpr int32_t kSlideHeight = 3;

// The values stay as typed, so that an empty string means the option was not given. RunThumbnail
// parses them and words the usage errors itself.
struct ThumbnailOptions {
  std::string in;
  std::string out;
  std::string size;
  std::string format;
  std::string jpegQuality;
  bool strict = false;
};

// Checks run from cheap to dear: size, format, quality and destination are settled before the show
// is read, so a wrong argument costs no loading or drawing and leaves OUT untouched.
int RunThumbnail(const ThumbnailOptions& o) {
  int32_t side = kDefaultSide;
  if (!o.size.empty()) {
    const auto parsed = ParseInt(o.size, 1, gdi::kMaxSurfaceSide);
    if (!parsed) {
      return UsageError(kName, "-s: bad size '" + o.size + "' (pixels of the longer side, 1 to " +
                                   std::to_string(gdi::kMaxSurfaceSide) + ")");
    }
    side = *parsed;
  }
  // The width is the longer side and the height is three quarters of it, rounded: 128 gives 96, 50
  // gives 37.5 and so 38, and 1 gives 0.75 and so 1.
  const gdi::Size size{
      side, std::max(1, static_cast<int32_t>(
                            std::lround(static_cast<double>(side) * kSlideHeight / kSlideWidth)))};
  if (const auto problem = ImageSizeProblem(size)) return UsageError(kName, "-s: " + *problem);
  // A name without an extension (a thumbnailer's temporary name) is PNG; one
  // whose extension names no format thumbnail writes is refused.
  int status = kExitUsage;
  // Null means the choice was refused, and the command then ends with what status holds.
  const std::optional<OutputFormat> format =
      ChooseFormat({.command = kName,
                    .label = "OUT",
                    .out = o.out,
                    .format = o.format,
                    .allowed = {OutputFormat::kPng, OutputFormat::kJpeg},
                    .plain = OutputFormat::kPng},
                   &status);
  if (!format) return status;
  // This needs the format chosen above. A quality given for a PNG is refused even when the number
  // itself is good, rather than being ignored.
  if (!o.jpegQuality.empty() && *format != OutputFormat::kJpeg) {
    return UsageError(kName, "--jpeg-quality is for JPEG, and " +
                                 std::string(FormatTitle(*format)) + " is written");
  }
  const std::optional<int> quality = ParseJpegQuality(kName, o.jpegQuality, &status);
  if (!quality) return status;
  if (const auto refused = RefuseTerminal(kName, o.out, *format)) return *refused;
  if (const auto problem = OutputFolderProblem(o.out)) {
    ReportError(o.out, *problem);
    return kExitFailure;
  }

  ShowDocument document;
  if (const auto stop = LoadShow(document, o.in, {.strict = o.strict})) return *stop;
  // Returning here, before the output file is opened, means a show without slides writes no OUT
  // and still counts as success.
  if (document.GetPageCount(nullptr) < 1) return kExitOk;  // nothing to show; the warning said so
  // The one image: whitened and compressed on every core (a large one in
  // bands and strips, each on a thread).
  const TaskRunner tasks = ThreadTasks(AvailableCores());
  // The same task runner serves the creation of the image and, further down, its PNG encoding; the
  // JPEG writer takes just the sink and the quality.
  std::unique_ptr<gdi::Image> image = gdi::Image::Create(size.cx, size.cy, tasks);
  if (!image) {
    ReportError(o.out, "no memory for an image of " + std::to_string(size.cx) + "x" +
                           std::to_string(size.cy));
    return kExitFailure;
  }
  {
    // The inner block ends the device context before the image is encoded. DrawSlide counts slides
    // from 0, so 0 is the first.
    std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateImageDC(*image);
    document.DrawSlide(*dc, 0, gdi::Rect{0, 0, size.cx, size.cy});
  }
  OutputFile out(o.out);
  // A failed Open skips the encoding. The quality was parsed above in either case, but only the
  // JPEG branch uses it.
  const bool encoded =
      out.Open() && (*format == OutputFormat::kJpeg ? image->WriteJpeg(out.Sink(), *quality)
                                                    : image->WritePng(out.Sink(), tasks));
  // Close belongs to the success test, as a write can still fail there. When the output file has
  // no reason of its own, the failure is put down to the encoder running out of memory.
  if (!encoded || !out.Close()) {
    if (out.Reason().empty()) {
      ReportError(o.out, "no memory to encode the image");
      return kExitFailure;
    }
    return out.ReportFailure();
  }
  // Slides that overran their work budget are known only once drawn, so this check comes after the
  // image is written; what it returns replaces the exit status.
  if (const auto stop = ReportOverruns(document, o.in, {.strict = o.strict})) return *stop;
  return kExitOk;
}

CommandRunner DefineThumbnail(CLI::App& app) {
  // The parser writes through pointers into these options after this function has returned. The
  // returned runner holds a share of them, which keeps them alive until the command runs.
  auto o = std::make_shared<ThumbnailOptions>();
  AddValue(app, "-s,--size", &o->size, "SIZE", "the longer side of the image in pixels",
           std::to_string(kDefaultSide));
  app.add_option("IN", o->in, "the show file")->type_name("IN")->required();
  const bool jpeg = BuildWrites(OutputFormat::kJpeg);
  app.add_option("OUT", o->out,
                 jpeg ? "the image to write (a plain name: no pattern), PNG unless its extension "
                        "or -F says JPEG; - for standard output"
                      : "the PNG to write (a plain name: no pattern); - for standard output")
      ->type_name("OUT")
      ->required();
  // A build without JPEG does not define these two options, so their strings stay empty in
  // RunThumbnail.
  if (jpeg) {
    AddValue(app, "-F,--format", &o->format,
             FormatChoices({OutputFormat::kPng, OutputFormat::kJpeg}),
             "the format, in any case (jpg for jpeg too)",
             "from the extension of OUT; PNG for a name without one");
    AddJpegQuality(app, &o->jpegQuality);
  }
  AddStrict(app, &o->strict);
  return [o] { return RunThumbnail(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "slide 1 as a small PNG, for file managers",
    .description =
        "Draws the first slide as the view draws it into an image whose longer side is SIZE "
        "pixels (4:3, as the view's default slide). File managers run it through the "
        "thumbnailer entry that qsx installs (share/thumbnailers/qsx.thumbnailer).",
    .examples = {{"qsx thumbnail -s 128 tour.qsx tour.png", "a 128x96 preview of tour.qsx"}},
    .define = DefineThumbnail,
});

}  // namespace
}  // namespace qsx::cli
