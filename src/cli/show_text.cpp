/*
 * Gathers a slide's text as plain data and turns it into JSON. CollectSlideText has the document
 * send its text lines to a sink, which copies each line with its runs into a vector; SlideTextJson
 * then builds the slide's element from such a vector without needing the document.
 */
#include "cli/show_text.h"

#include <cstdio>

#include "text/run_text.h"
#include "text/text_run.h"
#include "text/text_sink.h"

namespace qsx::cli {
namespace {

// Holds a reference to the caller's vector, which must outlive the sink. Each call appends, so
// lines from several text records build up in the order they arrive.
class CollectingSink final : public text::TextSink {
 public:
  explicit CollectingSink(std::vector<TextLineInfo>& lines) : lines_(lines) {}

  void AddTextLines(const gdi::Rect& frame, const text::TextLineList& lines) override {
    (void)frame;
    for (const auto& line : lines) {
      TextLineInfo info;
      info.alignment = line->alignment;
      info.text = text::LineTextUtf8(*line);
      for (const auto& element : line->runs) {
        TextRunInfo run;
        // The run's type decides what is copied: a gap gives only its width, a text run its text
        // and style. Other elements get no entry in `runs`.
        if (const auto* gap = dynamic_cast<const text::SpaceRun*>(element.get())) {
          run.tab = true;
          run.tabInches = gap->inches;
        } else if (const auto* t = dynamic_cast<const text::TextRun*>(element.get())) {
          run.text = text::RunTextUtf8(*t);
          run.face = t->faceName;
          run.pointSize = t->pointSize;
          run.bold = t->IsBold();
          run.italic = t->italic != 0;
          run.underline = t->underline != 0;
          run.color = t->runColor;
        } else {
          continue;
        }
        info.runs.push_back(std::move(run));
      }
      lines_.push_back(std::move(info));
    }
  }

 private:
  std::vector<TextLineInfo>& lines_;
};

}  // namespace

std::vector<TextLineInfo> CollectSlideText(ShowDocument& document, int32_t page) {
  std::vector<TextLineInfo> lines;
  CollectingSink sink(lines);
  // Pages count from 1 for the caller and from 0 in the document, so page 1 is passed as 0.
  document.CollectSlideText(page - 1, kTextSlideSize, sink);
  return lines;
}

namespace {

const char* AlignmentName(int16_t alignment) {
  switch (alignment) {
    case 2:
      return "centre";
    case 3:
      return "right";
    default:
      return "left";
  }
}

std::string ColorText(gdi::ColorRef c) {
  // Eight characters are just enough: the hash sign, six hex digits and the closing null. Red 255,
  // green 128 and blue 0 give "#ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
  return text;
}

nlohmann::ordered_json RunJson(const TextRunInfo& run) {
  // A gap becomes an object with the single key "tab", so a reader can tell it from a text run by
  // its keys.
  if (run.tab) return nlohmann::ordered_json{{"tab", run.tabInches}};
  return nlohmann::ordered_json{{"text", run.text},
                                {"face", run.face},
                                {"size", run.pointSize},
                                {"bold", run.bold},
                                {"italic", run.italic},
                                {"underline", run.underline},
                                {"color", ColorText(run.color)}};
}

}  // namespace

nlohmann::ordered_json SlideTextJson(int32_t page, const std::vector<TextLineInfo>& lines) {
  using Json = nlohmann::ordered_json;
  Json lineList = Json::array();
  for (const TextLineInfo& line : lines) {
    // Starting from an explicit array makes a line without runs give an empty list instead of
    // null.
    Json runs = Json::array();
    for (const TextRunInfo& run : line.runs) runs.push_back(RunJson(run));
    lineList.push_back(Json{{"text", line.text},
                            {"alignment", AlignmentName(line.alignment)},
                            {"runs", std::move(runs)}});
  }
  return Json{{"slide", page}, {"lines", std::move(lineList)}};
}

}  // namespace qsx::cli
