// The viewer's wasm module: the functions the worker calls (worker.js).
// One module holds one show. Strings are answered in a buffer that stays valid
// until the next call that answers a string.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/show_problems.h"
#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "text/run_text.h"
#include "text/text_line.h"
#include "text/text_sink.h"

// Tells the worker which slide is about to be drawn: a worker stopped for
// taking too long is known to have been drawing it.
EM_JS(void, qsx_slide_begins, (int index), {
  if (Module.onSlide) Module.onSlide(index);
});

namespace qsx::web {
namespace {

constexpr int32_t kScreenDpi = 96;
// A printed page is drawn at the resolution of the native build's PDF print
// destination: text on paper is sized by the device's dots per inch, so the
// printed look (text against the slide) is the native print's.
constexpr int32_t kPrintDpi = 300;
constexpr gdi::ColorRef kWindowBackground = 0xFFFFFF;

ShowDocument* document = nullptr;
std::string answer;
nlohmann::json paintOverruns = nlohmann::json::array();

// The words the command line gives for a load that failed (`qsx: FILE:
// REASON`), for the reasons a show in a page can have.
std::string LoadFailureText(uint16_t status, const ShowStream& stream) {
  switch (status) {
    case kStatusNotAShow:
      return "not a show file";
    case kStatusEncrypted:
      return "encrypted shows are not supported";
    case kStatusNoData:
      return "no show data";
    case kStatusNoMemory:
      return "the show data is above the " + std::to_string(kDefaultDataBudget >> 30) +
             " GiB limit, or memory for it ran out";
    case kStatusCannotOpen:
      switch (stream.LastFailure()) {
        case ShowStream::Failure::kDamagedContainer:
          return "damaged compound file";
        case ShowStream::Failure::kNoStream:
          return std::string("compound file without a ") + kShowStreamName + " stream";
        case ShowStream::Failure::kCannotRead:
          return "the show data cannot be read whole (cut short or damaged)";
        default:
          return "cannot be read";
      }
    default:
      break;
  }
  return "cannot be loaded (status " + std::to_string(status) + ")";
}

const char* FailureText(ShowStream::Failure failure) {
  switch (failure) {
    case ShowStream::Failure::kNone:
      return "none";
    case ShowStream::Failure::kNoPath:
      return "no-path";
    case ShowStream::Failure::kCannotOpen:
      return "cannot-open";
    case ShowStream::Failure::kDamagedContainer:
      return "damaged-container";
    case ShowStream::Failure::kNoContainerLibrary:
      return "no-container-library";
    case ShowStream::Failure::kNoStream:
      return "no-stream";
    case ShowStream::Failure::kCannotRead:
      return "cannot-read";
  }
  return "";
}

nlohmann::json ProblemLines(const cli::ShowProblemList& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const cli::ShowProblemLine& line : list.Lines()) {
    out.push_back({{"kind", line.kind}, {"message", line.message}});
  }
  return out;
}

// Answers `value` as JSON text, valid until the next answer.
const char* Answer(const nlohmann::json& value) {
  // Text from a show is Windows-1252 made UTF-8; anything else is replaced
  // rather than thrown over.
  answer = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return answer.c_str();
}

std::unique_ptr<gdi::DeviceContext> ScreenDC(int32_t width, int32_t height, bool printing = false) {
  gdi::CanvasOptions options;
  options.width = width;
  options.height = height;
  options.dpi = printing ? kPrintDpi : kScreenDpi;
  options.printing = printing;
  return gdi::CreateCanvasDC(options);
}

void ClearScreen(gdi::DeviceContext& dc, int32_t width, int32_t height) {
  const gdi::Brush background(kWindowBackground);
  dc.FillRect(gdi::Rect{0, 0, width, height}, background);
}

// Lines of text with where they lie on the slide: each line of a text record
// below the one before, placed in the record's frame by its alignment.
class LayerSink final : public text::TextSink {
 public:
  LayerSink(gdi::DeviceContext& dc, nlohmann::json& out) : dc_(dc), out_(out) {}
  void AddTextLines(const gdi::Rect& frame, const text::TextLineList& lines) override {
    int32_t y = frame.top;
    for (const auto& line : lines) {
      int32_t height = 0, width = 0;
      line->Measure(&dc_, height, width);
      int32_t x = frame.left;
      text::AlignOffset(line->alignment, x, frame.Width() - width);
      out_.push_back({{"text", text::LineTextUtf8(*line)},
                      {"x", x},
                      {"y", y},
                      {"width", width},
                      {"height", height}});
      y += height;
    }
  }

 private:
  gdi::DeviceContext& dc_;
  nlohmann::json& out_;
};

}  // namespace
}  // namespace qsx::web

using namespace qsx;
using namespace qsx::web;

extern "C" {

// Loads the show at `path` (a file the worker wrote into the module's file
// system); answers the load status.
EMSCRIPTEN_KEEPALIVE int qsx_load(const char* path) {
  delete document;
  document = nullptr;
  try {
    document = new ShowDocument();
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  const uint16_t status = document->Load(path != nullptr ? path : "");
  return status;
}

// What the last load found, as JSON: its status (and for a failure the words
// the command line gives), container, slides, and the problems `qsx info`
// lists, every one and those of each slide.
EMSCRIPTEN_KEEPALIVE const char* qsx_summary(int status) {
  nlohmann::json out = {{"status", status}};
  if (document == nullptr) {
    out["message"] = "no memory for the show";
    return Answer(out);
  }
  out["container"] = document->Stream().IsCompound() ? "compound" : "plain";
  out["failure"] = FailureText(document->Stream().LastFailure());
  out["slideCount"] = document->Slides().size();
  if (status != kStatusLoaded) {
    out["message"] = LoadFailureText(static_cast<uint16_t>(status), document->Stream());
    out["problems"] = nlohmann::json::array();
    out["problemsNotListed"] = 0;
    out["slides"] = nlohmann::json::array();
    return Answer(out);
  }
  try {
    const cli::ShowProblemList all = cli::FindShowProblems(*document);
    out["problems"] = ProblemLines(all);
    out["problemsNotListed"] = all.NotListed();
    // Those of each slide (its entries), for the slide's mark in the view.
    nlohmann::json slides = nlohmann::json::array();
    for (size_t k = 0; k < document->Slides().size(); ++k) {
      cli::ShowProblemList list;
      cli::FindSlideProblems(*document, k, list);
      slides.push_back(ProblemLines(list));
    }
    out["slides"] = std::move(slides);
  } catch (const std::bad_alloc&) {
    out["problems"] = nlohmann::json::array();
    out["problemsNotListed"] = 0;
    out["slides"] = nlohmann::json::array();
  }
  return Answer(out);
}

EMSCRIPTEN_KEEPALIVE int qsx_slide_count() {
  if (document == nullptr || !document->IsLoaded()) return 0;
  return static_cast<int>(document->Slides().size());
}

// The view's paint: the client area (width x height) scrolled down by
// `scrollTop`, each slide as tall as the client area, as the plug-in's view
// draws it. `skip` lists slides (from 0, comma-separated) left empty: those
// that went past their time budget before. Answers the number of slides drawn;
// qsx_paint_overruns then names those of them that ran out of work.
EMSCRIPTEN_KEEPALIVE int qsx_paint(int width, int height, int scrollTop, const char* skip) {
  paintOverruns = nlohmann::json::array();
  std::vector<int> skipped;
  for (const char* p = skip; p != nullptr && *p != '\0';) {
    char* end = nullptr;
    const long k = std::strtol(p, &end, 10);
    if (end == p) break;
    skipped.push_back(static_cast<int>(k));
    p = *end == ',' ? end + 1 : end;
  }
  auto dc = ScreenDC(width, height);
  if (!dc) return 0;
  ClearScreen(*dc, width, height);
  if (document == nullptr || !document->IsLoaded() || width <= 0 || height <= 0) return 0;
  dc->SetPaintArea(gdi::Rect{0, 0, width, height});
  dc->SetViewportOrg(gdi::Point{0, -scrollTop});
  int drawn = 0;
  const int count = static_cast<int>(document->Slides().size());
  for (int k = 0; k < count; ++k) {
    const int64_t top = int64_t{k} * height;
    const gdi::Rect rect{0, static_cast<int32_t>(top), width, static_cast<int32_t>(top + height)};
    if (!dc->RectVisible(rect)) continue;
    if (std::find(skipped.begin(), skipped.end(), k) != skipped.end()) continue;
    qsx_slide_begins(k);
    document->DrawSlide(*dc, k, rect);
    if (const WorkOverrun* overrun = document->Overrun(k)) {
      paintOverruns.push_back({{"slide", k},
                               {"kind", "slide-work-budget"},
                               {"message", cli::WorkOverrunProblem(*overrun).message}});
    }
    ++drawn;
  }
  return drawn;
}

// The slides that the last qsx_paint stopped because they ran out of their
// work budget (drawn only up to the entry that did not fit), as JSON: the
// slide (from 0), the problem's kind and its words, as `qsx info` gives them.
EMSCRIPTEN_KEEPALIVE const char* qsx_paint_overruns() { return Answer(paintOverruns); }

// Slide `index` (from 0) alone on the canvas at width x height, as `qsx render`
// draws it; with `printing`, as a printed page.
EMSCRIPTEN_KEEPALIVE int qsx_draw_slide(int index, int width, int height, int printing) {
  auto dc = ScreenDC(width, height, printing != 0);
  if (!dc) return 2;
  ClearScreen(*dc, width, height);
  if (document == nullptr || !document->IsLoaded()) return 2;
  if (printing != 0) return document->PrintPage(*dc, index + 1);
  return document->DrawSlide(*dc, index, gdi::Rect{0, 0, width, height});
}

// The device calls of every slide at width x height, one line each, as
// `qsx trace` prints them: a show of its own is loaded from `path` and its
// slides are traced in order, so that what one slide leaves for the next (the
// player's caches) is as in the native command.
EMSCRIPTEN_KEEPALIVE const char* qsx_trace(const char* path, int width, int height) {
  answer.clear();
  try {
    ShowDocument show;
    if (show.Load(path != nullptr ? path : "") != kStatusLoaded) return answer.c_str();
    const int count = show.GetPageCount(nullptr);
    for (int k = 0; k < count; ++k) {
      gdi::TraceLog log;
      {
        auto dc = gdi::CreateTraceDC(log, {width, height, kScreenDpi, gdi::kRcStretchBlt});
        show.DrawSlide(*dc, k, gdi::Rect{0, 0, width, height});
      }
      answer += "# slide " + std::to_string(k + 1) + "\n";
      for (const std::string& line : log.Lines()) {
        answer += line;
        answer += '\n';
      }
    }
  } catch (const std::bad_alloc&) {
    answer.clear();
  }
  return answer.c_str();
}

// The text lines of slide `index` drawn at width x height, with their boxes,
// as JSON: the page's text layer.
EMSCRIPTEN_KEEPALIVE const char* qsx_text(int index, int width, int height) {
  nlohmann::json lines = nlohmann::json::array();
  if (document != nullptr && document->IsLoaded()) {
    try {
      auto dc = gdi::CreateMeasuringDC(
          gdi::DeviceCaps{width, height, kScreenDpi, kScreenDpi, gdi::kRcStretchBlt});
      if (dc) {
        LayerSink sink(*dc, lines);
        document->CollectSlideText(index, gdi::Size{width, height}, sink);
      }
    } catch (const std::bad_alloc&) {
      lines = nlohmann::json::array();
    }
  }
  return Answer(lines);
}

}  // extern "C"
