// qsx trace: the device calls that drawing each slide
// makes, one line per call, as the trace device writes them. Each slide is
// drawn alone into a W x H screen device context, as `qsx render` draws PNGs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace qsx::cli {
namespace {

constexpr gdi::Size kDefaultSize{1024, 768};
constexpr int32_t kScreenDpi = 96;

constexpr char kName[] = "trace";

// Size and pages stay as typed text here; RunTrace turns them into numbers once parsing is over.
// An empty size selects kDefaultSize.
struct TraceOptions {
  std::string file;
  std::string size;
  std::string pages;
  bool strict = false;
};

int RunTrace(const TraceOptions& o) {
  gdi::Size size = kDefaultSize;
  // The size is settled before the show is loaded, so a malformed -s ends as a usage error without
  // the file being read.
  if (!o.size.empty()) {
    std::string error;
    const auto parsed = ParseSize(o.size, &error);
    if (!parsed) return UsageError(kName, "-s: " + error);
    size = *parsed;
  }
  ShowDocument document;
  std::vector<int32_t> pages;
  if (const auto stop =
          LoadShowSlides(kName, document, o.file, o.pages, {.strict = o.strict}, &pages)) {
    return *stop;
  }
  for (int32_t page : pages) {
    // A fresh log per slide keeps the lines of one slide from being printed again under the next
    // heading.
    gdi::TraceLog log;
    {
      // The inner scope destroys the device context before the log is read, and the log, declared
      // outside it, outlives the context that writes to it.
      std::unique_ptr<gdi::DeviceContext> dc =
          gdi::CreateTraceDC(log, {size.cx, size.cy, kScreenDpi, gdi::kRcStretchBlt});
      // Page numbers count from 1 but DrawSlide counts from 0: page 2 is drawn as index 1.
      document.DrawSlide(*dc, page - 1, gdi::Rect{0, 0, size.cx, size.cy});
    }
    std::printf("# slide %d\n", page);
    for (const std::string& line : log.Lines()) std::printf("%s\n", line.c_str());
  }
  return kExitOk;
}

CommandRunner DefineTrace(CLI::App& app) {
  // The options are bound by address, so they must outlive this function; the returned lambda's
  // copy of the shared pointer keeps them alive until the command runs.
  auto o = std::make_shared<TraceOptions>();
  AddShowFile(app, &o->file);
  AddSize(app, &o->size, "the slide's size in pixels, as for render", "1024x768");
  AddSlides(app, &o->pages, "trace");
  AddStrict(app, &o->strict);
  return [o] { return RunTrace(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "the drawing calls of slides, one line per call",
    .description =
        "Prints the calls that drawing each slide makes on the device, one line per call with "
        "its arguments and the objects in force, after a line \"# slide N\". Each slide is drawn "
        "alone into a W x H screen device context, as render draws PNG images.",
    .examples = {{"qsx trace tour.qsx -p 2", "the calls of slide 2"},
                 {"qsx trace tour.qsx | grep -c Polyline", "how many polylines the show draws"}},
    .define = DefineTrace,
});

}  // namespace
}  // namespace qsx::cli
