// qsx convert: whole trees of shows into images, PDF and text, each show by a
// worker process of its own, with a JSON-lines manifest (see convert_run.h and
// the engine in cli/convert/).
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/convert_run.h"
#include "cli/convert_worker.h"
#include "cli/output_format.h"

namespace qsx::cli {
namespace {

constexpr char kName[] = "convert";
// The pixel size of -s holds at this resolution. Images at another are scaled by DPI/96, so 192
// doubles both sides.
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kDefaultPrintDpi = 300;
constexpr int32_t kMaxDpi = 1200;
constexpr int32_t kMaxJobs = 4096;
// This is 604800 seconds, which also keeps the conversion to whole milliseconds in RunConvert far
// inside int64_t.
constexpr double kMaxTimeoutSeconds = 7 * 24 * 3600.0;
// Below this a worker cannot map its libraries and draw a slide.
constexpr int32_t kMinMemoryMiB = 64;
// This is 16777216 MiB, or 2^44 once turned into bytes, well inside uint64_t.
constexpr int32_t kMaxMemoryMiB = 1 << 24;

// The command line as typed. Option values stay text, so that an empty string can mean "not given"
// and RunConvertCommand can refuse a bad value with the option's name in the message. Flags and
// the two lists need no further reading.
struct ConvertCommandOptions {
  std::vector<std::string> inputs;
  std::vector<std::string> from;
  std::string outDir;
  std::string formats;
  std::string size;
  std::string pages;
  std::string resolution;
  std::string jobs;
  std::string timeout;
  std::string memory;
  std::string shard;
  std::string jpegQuality;
  bool noAntialias = false;
  bool resume = false;
  bool retryTimeouts = false;
  bool nulSeparated = false;
  bool list = false;
  bool quiet = false;
  bool strict = false;
  // The worker's own options, not for users.
  std::string worker;
  // A worker gets the two resolutions apart, because a single -r could not carry unequal values
  // such as the defaults 96 and 300.
  std::string imageDpi;
  std::string printDpi;
};

// Accepts a decimal number with nothing around it: 1.5 is taken, while 60s stops the parse before
// the end of the text and is refused.
std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads inf and nan. A nan would pass both range comparisons, so isfinite has to
  // catch it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value <= 0 || value > kMaxTimeoutSeconds) {
    return std::nullopt;
  }
  return value;
}

// The render options, as `qsx render` reads them. Nullopt after a usage error.
std::optional<RenderSettings> ReadRender(const ConvertCommandOptions& o,
                                         const std::set<ConvertFormat>& formats, int* status) {
  RenderSettings render;
  std::string error;
  // Without -s, the size stays at the default of RenderSettings.
  if (!o.size.empty()) {
    const auto size = ParseSize(o.size, &error);
    if (!size) {
      *status = UsageError(kName, "-s: " + error);
      return std::nullopt;
    }
    render.size = *size;
  }
  // Shared by the three resolution options. On a bad value it has already set the status and
  // printed the option's name, so the callers only return.
  const auto dpi = [&](const std::string& text, const char* option) -> std::optional<int32_t> {
    const auto value = ParseInt(text, 1, kMaxDpi);
    if (!value) {
      *status = UsageError(kName, std::string(option) + ": bad resolution '" + text + "' (1 to " +
                                      std::to_string(kMaxDpi) + " dots per inch)");
    }
    return value;
  };
  // Later settings win: first the two defaults, then -r for both, then each of the worker's own
  // options for one. With -r 150 both become 150; with --image-dpi 96 --print-dpi 300 they end as
  // 96 and 300.
  render.imageDpi = kScreenDpi;
  render.printDpi = kDefaultPrintDpi;
  if (!o.resolution.empty()) {
    const auto r = dpi(o.resolution, "-r");
    if (!r) return std::nullopt;
    render.imageDpi = render.printDpi = *r;
  }
  if (!o.imageDpi.empty()) {
    const auto r = dpi(o.imageDpi, "--image-dpi");
    if (!r) return std::nullopt;
    render.imageDpi = *r;
  }
  if (!o.printDpi.empty()) {
    const auto r = dpi(o.printDpi, "--print-dpi");
    if (!r) return std::nullopt;
    render.printDpi = *r;
  }
  // The image size matters only to the image formats, so a run for pdf or txt alone is not refused
  // for it.
  if (formats.count(ConvertFormat::kPng) || formats.count(ConvertFormat::kJpeg) ||
      formats.count(ConvertFormat::kSvg)) {
    // The message names -r as well only when the resolution differs from 96, since at 96 the
    // pixels are those of -s.
    if (const auto problem = ImageSizeProblem(render.ImageSize())) {
      *status =
          UsageError(kName, (render.imageDpi == kScreenDpi ? "-s: " : "-s and -r: ") + *problem);
      return std::nullopt;
    }
  }
  // Refused rather than ignored, so that a forgotten -F jpeg is noticed before the batch starts.
  if (!o.jpegQuality.empty() && !formats.count(ConvertFormat::kJpeg)) {
    *status = UsageError(kName, "--jpeg-quality is for JPEG: give -F jpeg");
    return std::nullopt;
  }
  const std::optional<int> quality = ParseJpegQuality(kName, o.jpegQuality, status);
  if (!quality) return std::nullopt;
  render.jpegQuality = *quality;
  render.antialias = !o.noAntialias;
  // Goes on as text: the slide list is not read here, and WorkerArguments hands it to the workers
  // after -p.
  render.pages = o.pages;
  return render;
}

// Turns the typed options into one of two runs: RunConvertWorker for a single show when --worker
// is given, else RunConvert for the batch. The checks made here come before either starts, so a
// value refused here costs no conversion.
int RunConvertCommand(const ConvertCommandOptions& o) {
  std::string error;
  // PNG alone unless -F is given, which replaces the set instead of adding to it: -F pdf writes no
  // images.
  std::set<ConvertFormat> formats = {ConvertFormat::kPng};
  if (!o.formats.empty()) {
    const auto parsed = ParseFormats(o.formats, &error);
    if (!parsed) return UsageError(kName, "-F: " + error);
    formats = *parsed;
  }
  // Stands as the answer unless ReadRender writes another status before it returns nullopt.
  int status = kExitUsage;
  const std::optional<RenderSettings> render = ReadRender(o, formats, &status);
  if (!render) return status;

  // The branch comes after the formats and render options, which both modes share, and before the
  // batch's own checks: a worker's command line has no -O and would fail them.
  if (!o.worker.empty()) {
    if (o.inputs.size() != 1) return UsageError(kName, "a worker converts one show");
    return RunConvertWorker({o.inputs.front(), o.worker, formats, *render});
  }

  ConvertOptions options;
  options.names = o.inputs;
  options.lists = o.from;
  options.nulSeparated = o.nulSeparated;
  // Either source is enough: --from may stand without any INPUT.
  if (options.names.empty() && options.lists.empty()) {
    return UsageError(kName, "give the shows: files, directories or --from FILE");
  }
  options.outDir = o.outDir;
  // --list may go without -O, because RunConvert returns from listing before it makes the output
  // folder.
  if (options.outDir.empty() && !o.list) {
    return UsageError(kName, "give the output folder with -O OUTDIR");
  }
  options.formats = formats;
  options.render = *render;
  // Without -j the default of ConvertOptions stays; RunConvert takes the number of cores for a
  // value not above 0.
  if (!o.jobs.empty()) {
    const auto jobs = ParseInt(o.jobs, 1, kMaxJobs);
    if (!jobs) {
      return UsageError(kName, "-j: bad number of workers '" + o.jobs + "' (1 to " +
                                   std::to_string(kMaxJobs) + ")");
    }
    options.jobs = *jobs;
  }
  if (!o.timeout.empty()) {
    const auto seconds = ParseSeconds(o.timeout);
    if (!seconds) {
      return UsageError(
          kName, "--timeout: bad time '" + o.timeout + "' (seconds above 0, at most a week)");
    }
    options.timeoutSeconds = *seconds;
  }
  if (!o.memory.empty()) {
    const auto mib = ParseInt(o.memory, kMinMemoryMiB, kMaxMemoryMiB);
    if (!mib) {
      return UsageError(kName, "--memory: bad size '" + o.memory + "' (MiB, " +
                                   std::to_string(kMinMemoryMiB) + " to " +
                                   std::to_string(kMaxMemoryMiB) + ")");
    }
    // Widened before the shift, since 2048 MiB is already 2^31 bytes, too large for int32_t. 512
    // becomes 536870912.
    options.memoryBytes = static_cast<uint64_t>(*mib) << 20;
  }
  // Without --shard the option stays nullopt, which RunConvert takes as the whole list and the
  // plain manifest name.
  if (!o.shard.empty()) {
    options.shard = ParseShard(o.shard, &error);
    if (!options.shard) return UsageError(kName, "--shard: " + error);
  }
  options.resume = o.resume;
  // Without --timeout no worker is stopped for its time, so the flag would have nothing to act on.
  if (o.retryTimeouts && o.timeout.empty()) {
    return UsageError(kName, "--retry-timeouts needs --timeout SECONDS");
  }
  options.retryTimeouts = o.retryTimeouts;
  options.listOnly = o.list;
  options.quiet = o.quiet;
  options.strict = o.strict;
  return RunConvert(options);
}

// Declares the options and returns the function that runs the command. The parser fills the fields
// through pointers after this function has returned, so they live in a shared struct; the returned
// lambda holds a copy of the shared pointer and keeps the struct alive until the command has run.
CommandRunner DefineConvert(CLI::App& app) {
  auto o = std::make_shared<ConvertCommandOptions>();
  app.add_option("INPUT", o->inputs,
                 "a show file (converted whatever it holds) or a directory, searched for shows "
                 "by their content and by the .qsx name")
      ->type_name("INPUT");
  AddValue(app, "-O,--output-dir", &o->outDir, "OUTDIR",
           "where to write: a folder per show mirroring the input tree, and manifest.jsonl");
  app.add_option("--from", o->from,
                 "read the inputs from FILE, one path a line (with -0 each ended by a NUL); - "
                 "is standard input")
      ->type_name("FILE");
  AddFlag(app, "-0,--null", &o->nulSeparated,
          "names in --list and --from end with a NUL byte, not a line end, as find -print0 "
          "and xargs -0 have them: a name may hold a line break");
  // The png named as the default must stay the same as the set RunConvertCommand starts from.
  AddValue(app, "-F,--formats", &o->formats, "LIST",
           "what to write of each show beside info.json, in any case: png (slide-01.png ...), "
           "jpeg or jpg (slide-01.jpg ...), svg (slide-01.svg ...), pdf (slides.pdf), txt "
           "(text.txt), json (text.json)",
           "png");
  AddSize(app, &o->size, "the slide's size in pixels at 96 ppi", "1024x768");
  AddSlides(app, &o->pages, "write");
  // The numbers in this text repeat kScreenDpi, kDefaultPrintDpi and kMaxDpi and have to follow
  // them.
  AddValue(app, "-r,--resolution", &o->resolution, "DPI",
           "as for render: images (PNG, JPEG, SVG) are W*DPI/96 by H*DPI/96; PDF is drawn on a "
           "printing device of DPI; 1 to 1200",
           "96 for images, 300 for PDF");
  AddJpegQuality(app, &o->jpegQuality);
  AddFlag(app, "--no-antialias", &o->noAntialias, "draw without antialiasing: pixel-exact edges");
  AddValue(app, "-j,--jobs", &o->jobs, "N", "worker processes at once", "the cores");
  AddValue(app, "--timeout", &o->timeout, "SECONDS",
           "stop a show's worker after this long: the show is recorded as timeout", "none");
  // The 64 in this text repeats kMinMemoryMiB.
  AddValue(app, "--memory", &o->memory, "MIB",
           "the address space of each worker; a show that needs more is recorded as failed "
           "(64 or more)",
           "none");
  AddFlag(app, "--retry-timeouts", &o->retryTimeouts,
          "a timeout may pass (a busy machine): the show gets no line, the batch stops with "
          "exit status 4 and --resume converts it again");
  AddFlag(app, "--resume", &o->resume,
          "keep the manifest and skip the shows whose line has the same path and SHA-256");
  AddValue(app, "--shard", &o->shard, "K/N",
           "take share K (0 to N-1) of N of the inputs, by a hash of each path; the manifest "
           "is manifest-K-of-N.jsonl");
  AddFlag(app, "--list", &o->list, "print the inputs (of the share) and convert nothing");
  AddQuiet(app, &o->quiet)
      ->description("no progress line on the terminal, and no summary unless a show failed");
  AddFlag(app, "--strict", &o->strict,
          "exit 3 when no show failed but some had problems or no slides");
  // The worker's command line (convert_run.cpp): hidden from help.
  app.add_option("--worker", o->worker)->group("");
  // These names must match what WorkerArguments writes; a rename on one side alone leaves the
  // workers with a command line they cannot read.
  app.add_option("--image-dpi", o->imageDpi)->group("");
  app.add_option("--print-dpi", o->printDpi)->group("");
  return [o] { return RunConvertCommand(*o); };
}

// Built during static initialisation. Everything else in this file has internal linkage, so this
// object is the command's only way into the program. The description repeats rules kept in code,
// such as the exit statuses and the manifest's fields, and has to change with them.
const CommandRegistrar registrar({
    .name = kName,
    .summary = "whole trees of shows to images, PDF and text, with a manifest",
    .description =
        "Converts every show found in the inputs into a folder of its own under OUTDIR that "
        "mirrors the tree it was found in (archive/2001/talk.qsx found under archive: "
        "OUTDIR/2001/talk/), with info.json and the formats of -F. Each show is converted by "
        "a worker process of its own, -j at a time; a worker that crashes, runs past "
        "--timeout or needs more than --memory is recorded and the batch goes on. Files are "
        "written under a temporary name and renamed when complete.\n\n"
        "OUTDIR/manifest.jsonl has a JSON line per show: path, size, sha256, status (ok, "
        "problems, failed, timeout, crashed), slides, problems, outputs, seconds, error. A "
        "line is written whole or not at all. A summary that counts every input goes to "
        "stderr at the end. Exit status 1 when a show failed, timed out or crashed, also one "
        "whose line --resume kept.\n\n"
        "A failure that may pass (an output that cannot be written for a full disk or an I/O "
        "error, or a timeout with --retry-timeouts) gives its show no line and stops the "
        "batch: no show starts after it, and qsx exits with status 4. Once it has passed, "
        "--resume converts the shows not done.",
    .examples = {{"qsx convert archive/ -O converted/ -F png,pdf,txt",
                  "every show under archive/, a folder each under converted/"},
                 {"qsx convert archive/ -O converted/ -F png,pdf,txt --resume",
                  "after a stop: only the shows not done"},
                 {"qsx convert --from list.txt -O out/ --shard 0/4 --timeout 60",
                  "the first of four shares, each show at most a minute"},
                 {"find archive -name '*.qsx' -print0 | qsx convert --from - -0 -O out/",
                  "the shows find names, whatever their names hold"}},
    .define = DefineConvert,
});

}  // namespace
}  // namespace qsx::cli
