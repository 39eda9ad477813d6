// The viewer's wasm module: the functions the worker calls (worker.js).
// One module holds one show. Strings are answered in a buffer that stays valid
// until the next call that answers a string.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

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
std::string paintOverruns;

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

const char* ProblemKindText(ShowProblem::Kind kind) {
  switch (kind) {
    case ShowProblem::Kind::kIndexOutsideData:
      return "index-outside-data";
    case ShowProblem::Kind::kTableOutsideData:
      return "table-outside-data";
    case ShowProblem::Kind::kBadTableCount:
      return "bad-table-count";
    case ShowProblem::Kind::kBadEntrySize:
      return "bad-entry-size";
    case ShowProblem::Kind::kEntriesOutsideData:
      return "entries-outside-data";
    case ShowProblem::Kind::kItemOutsideData:
      return "item-outside-data";
    case ShowProblem::Kind::kItemTooShort:
      return "item-too-short";
  }
  return "";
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
  LayerSink(gdi::DeviceContext& dc, std::string& out) : dc_(dc), out_(out) {}
  void AddTextLines(const gdi::Rect& frame, const text::TextLineList& lines) override {
    int32_t y = frame.top;
    for (const auto& line : lines) {
      int32_t height = 0, width = 0;
      line->Measure(&dc_, height, width);
      int32_t x = frame.left;
      text::AlignOffset(line->alignment, x, frame.Width() - width);
      if (!first_) out_ += ',';
      first_ = false;
      out_ += "{\"text\":";
      AppendJsonString(out_, text::LineTextUtf8(*line));
      out_ += ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
              ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
      y += height;
    }
  }

 private:
  gdi::DeviceContext& dc_;
  std::string& out_;
  bool first_ = true;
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

// What the last load found: its status, container, slides and problems, as JSON.
EMSCRIPTEN_KEEPALIVE const char* qsx_summary(int status) {
  answer = "{\"status\":" + std::to_string(status);
  if (document != nullptr) {
    answer += ",\"container\":";
    answer += document->Stream().IsCompound() ? "\"compound\"" : "\"plain\"";
    answer += ",\"failure\":\"";
    answer += FailureText(document->Stream().LastFailure());
    answer += "\",\"slideCount\":" + std::to_string(document->Slides().size());
    answer += ",\"problems\":[";
    bool first = true;
    for (const ShowProblem& p : document->Problems()) {
      if (!first) answer += ',';
      first = false;
      answer += "{\"kind\":\"";
      answer += ProblemKindText(p.kind);
      answer += "\",\"table\":" + std::to_string(static_cast<int>(p.table)) +
                ",\"item\":" + std::to_string(p.item) + ",\"offset\":" + std::to_string(p.offset) +
                ",\"length\":" + std::to_string(p.length) + "}";
    }
    answer += "],\"problemsNotListed\":" + std::to_string(document->ProblemsNotKept());
  }
  answer += "}";
  return answer.c_str();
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
  paintOverruns.clear();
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
    if (document->Overrun(k) != nullptr) {
      if (!paintOverruns.empty()) paintOverruns += ',';
      paintOverruns += std::to_string(k);
    }
    ++drawn;
  }
  return drawn;
}

// The slides (from 0, comma-separated) that the last qsx_paint stopped because
// they ran out of their work budget: drawn only up to the entry that did not
// fit.
EMSCRIPTEN_KEEPALIVE const char* qsx_paint_overruns() { return paintOverruns.c_str(); }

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
  answer = "[";
  if (document != nullptr && document->IsLoaded()) {
    try {
      auto dc = gdi::CreateMeasuringDC(
          gdi::DeviceCaps{width, height, kScreenDpi, kScreenDpi, gdi::kRcStretchBlt});
      if (dc) {
        LayerSink sink(*dc, answer);
        document->CollectSlideText(index, gdi::Size{width, height}, sink);
      }
    } catch (const std::bad_alloc&) {
      answer = "[";
    }
  }
  answer += "]";
  return answer.c_str();
}

}  // extern "C"
