#include "cli/show_text.h"

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/json_stream.h"
#include "text/run_text.h"
#include "text/text_run.h"
#include "text/text_sink.h"

namespace qsx::cli {
namespace {

// Hands each line on as it comes: nothing of a slide's text is kept.
class LineSink final : public text::TextSink {
 public:
  explicit LineSink(const std::function<void(const TextLineInfo&)>& take) : take_(take) {}

  void AddTextLines(const gdi::Rect& frame, const text::TextLineList& lines) override {
    (void)frame;
    for (const auto& line : lines) {
      TextLineInfo info;
      info.alignment = line->alignment;
      info.text = text::LineTextUtf8(*line);
      for (const auto& element : line->runs) {
        TextRunInfo run;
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
      take_(info);
    }
  }

 private:
  const std::function<void(const TextLineInfo&)>& take_;
};

}  // namespace

void ForEachTextLine(ShowDocument& document, int32_t page,
                     const std::function<void(const TextLineInfo&)>& take) {
  LineSink sink(take);
  document.CollectSlideText(page - 1, kTextSlideSize, sink);
}

namespace {

using Json = nlohmann::ordered_json;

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

// The JSON object of a run, made once and filled again for each run: a line
// may hold hundreds of thousands of runs, and a new object for each would cost
// more than the rest of the listing.
class RunObject {
 public:
  RunObject()
      : run_{{"text", ""},      {"face", ""},         {"size", 0},  {"bold", false},
             {"italic", false}, {"underline", false}, {"color", ""}},
        tab_{{"tab", 0.0}},
        text_(run_["text"].get_ref<std::string&>()),
        face_(run_["face"].get_ref<std::string&>()),
        color_(run_["color"].get_ref<std::string&>()),
        size_(run_["size"]),
        bold_(run_["bold"]),
        italic_(run_["italic"]),
        underline_(run_["underline"]),
        inches_(tab_["tab"]) {}
  RunObject(const RunObject&) = delete;
  RunObject& operator=(const RunObject&) = delete;

  const Json& Of(const TextRunInfo& run) {
    if (run.tab) {
      inches_ = run.tabInches;
      return tab_;
    }
    text_ = run.text;
    face_ = run.face;
    color_ = ColorText(run.color);
    size_ = run.pointSize;
    bold_ = run.bold;
    italic_ = run.italic;
    underline_ = run.underline;
    return run_;
  }

 private:
  Json run_;
  Json tab_;
  // Members of the two objects above, which keep their members in place.
  std::string& text_;
  std::string& face_;
  std::string& color_;
  Json& size_;
  Json& bold_;
  Json& italic_;
  Json& underline_;
  Json& inches_;
};

}  // namespace

void WriteShowText(ShowDocument& document, const std::string& file,
                   const std::vector<int32_t>& pages, bool asJson, std::FILE* out) {
  // Each line is written as the slide's text records give it: a slide's text
  // can be as long as its records make it, and nothing of it is kept.
  JsonStream json(out);
  RunObject runObject;
  if (asJson) {
    json.BeginObject();
    json.Key("file");
    json.Value(file);
    json.Key("slides");
    json.BeginArray();
  }
  bool first = true;
  for (int32_t page : pages) {
    if (asJson) {
      json.BeginObject();
      json.Key("slide");
      json.Value(page);
      json.Key("lines");
      json.BeginArray();
    } else if (!first) {
      std::fputc('\f', out);
    }
    first = false;
    ForEachTextLine(document, page, [&](const TextLineInfo& line) {
      if (!asJson) {
        std::fprintf(out, "%s\n", line.text.c_str());
        return;
      }
      // A line may hold hundreds of thousands of runs: they are written one
      // by one too.
      json.BeginObject();
      json.Key("text");
      json.Value(line.text);
      json.Key("alignment");
      json.Value(AlignmentName(line.alignment));
      json.Key("runs");
      json.BeginArray();
      for (const TextRunInfo& run : line.runs) json.Value(runObject.Of(run));
      json.EndArray();
      json.EndObject();
    });
    if (asJson) {
      json.EndArray();
      json.EndObject();
    }
  }
  if (asJson) {
    json.EndArray();
    json.EndObject();
  }
}

}  // namespace qsx::cli
