// The text of a show's slides, as the text decoders give it when their lines
// go to a sink instead of the device: for `qsx text` and the faces of `qsx info`.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/types.h"

namespace qsx::cli {

struct TextRunInfo {
  bool tab = false;  // a gap; only tabInches is set
  double tabInches = 0;
  std::string text;       // UTF-8
  std::string face;       // as asked; empty: the platform's choice
  int32_t pointSize = 0;  // for the slide drawn at kTextSlideSize on a screen
  bool bold = false;
  bool italic = false;
  bool underline = false;
  gdi::ColorRef color = 0;  // 0: the device context's colour (black)
};

struct TextLineInfo {
  int16_t alignment = 0;  // 2 centred, 3 right-aligned, others left
  std::string text;       // the runs' text, a gap as a tab
  std::vector<TextRunInfo> runs;
};

// Sizes depend on how large a slide is drawn; text is taken from a slide drawn
// as `qsx render` draws it by default.
constexpr gdi::Size kTextSlideSize{1024, 768};

// The lines of slide `page` (1 to the page count), top to bottom in each text
// record and the records in drawing order.
std::vector<TextLineInfo> CollectSlideText(ShowDocument& document, int32_t page);

// One slide's element of `qsx text --json`: the slide's number and its lines,
// each with its alignment and runs (text, face, size, bold, italic, underline,
// colour; a gap as its width in inches).
nlohmann::ordered_json SlideTextJson(int32_t page, const std::vector<TextLineInfo>& lines);

}  // namespace qsx::cli
