// Writers for format-2 text data (characters and the function codes between
// them), a sink that keeps what it is given, and a run of fixed size:
//
//   Cat({Typeface("Alpha Bold"), FontSize(600), Text("Hi"), {0xCC}, Tab(0), Text("x")})
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "platform/gdi/types.h"
#include "text/text_line.h"
#include "text/text_run.h"
#include "text/text_sink.h"

namespace qsx::test {

using text::DrawElement;
using text::SpaceRun;
using text::TextLineList;
using text::TextRun;
using text::TextSink;

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Text whose blanks are the format's space code (0x80): a 0x20 byte is drawn
// as "*".
inline Bytes Words(std::string_view s) {
  Bytes out;
  for (char c : s) out.push_back(c == ' ' ? 0x80 : static_cast<uint8_t>(c));
  return out;
}

inline void PutWord(Bytes& b, uint16_t v) { AppendU16(b, v); }

// A variable-length function: code, subfunction, size, flags (0x80 with a
// prefix list), the fixed part with its length, and what follows it.
inline Bytes Function(uint8_t code, uint8_t subfunction, const Bytes& fixed = {},
                      const Bytes& rest = {}, const std::vector<uint16_t>& prefixes = {}) {
  Bytes body;
  body.push_back(prefixes.empty() ? 0x00 : 0x80);
  if (!prefixes.empty()) {
    body.push_back(static_cast<uint8_t>(prefixes.size()));
    for (uint16_t p : prefixes) PutWord(body, p);
  }
  PutWord(body, static_cast<uint16_t>(fixed.size()));
  // Byte by byte: GCC 12 warns wrongly on inserting empty ranges here.
  for (uint8_t b : fixed) body.push_back(b);
  for (uint8_t b : rest) body.push_back(b);
  Bytes out{code, subfunction};
  PutWord(out, static_cast<uint16_t>(body.size() + 4));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

inline Bytes FontSize(uint16_t size) {
  Bytes fixed;
  PutWord(fixed, size);
  return Function(0xD4, 0x1B, fixed);
}

// The name's characters as 16-bit values, ended by a zero value.
inline Bytes Typeface(std::string_view name) {
  Bytes rest(24, 0);
  const auto bytes = static_cast<uint16_t>(2 * (name.size() + 1));
  StoreU16(rest, 22, bytes);
  for (char c : name) PutWord(rest, static_cast<uint8_t>(c));
  PutWord(rest, 0);
  return Function(0xD4, 0x1A, {}, rest);
}

inline Bytes Colour(uint8_t first, uint8_t r, uint8_t g, uint8_t b) {
  return Function(0xE1, 22, {first, r, g, b, 0});
}

inline Bytes Tab(uint8_t subfunction) { return Function(0xE0, subfunction); }
inline Bytes Justify(uint8_t alignment) { return Function(0xD3, 5, {alignment}); }
inline Bytes AttributeOn(uint8_t attribute) { return {0xF2, attribute, 0xF2}; }
inline Bytes AttributeOff(uint8_t attribute) { return {0xF3, attribute, 0xF3}; }
inline Bytes Extended(uint8_t character, uint8_t set) { return {0xF0, character, set, 0xF0}; }

// What a sink saw of one run.
struct SeenRun {
  bool gap = false;  // a SpaceRun
  double inches = 0;
  std::string text;
  std::string face;
  int32_t pointSize = 0;
  int32_t width = 0;  // the average character width asked for (format 1)
  bool bold = false;
  bool italic = false;
  bool underline = false;
  gdi::ColorRef color = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
};

struct SeenLine {
  int16_t alignment = 0;
  std::vector<SeenRun> runs;
  // The run texts, a gap as "\t".
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const SeenRun& r : runs) out.push_back(r.gap ? "\t" : r.text);
    return out;
  }
};

struct SeenRecord {
  gdi::Rect frame;
  std::vector<SeenLine> lines;
  std::vector<std::vector<std::string>> Texts() const {
    std::vector<std::vector<std::string>> out;
    for (const SeenLine& l : lines) out.push_back(l.Texts());
    return out;
  }
};

class KeepingSink final : public TextSink {
 public:
  void AddTextLines(const gdi::Rect& frame, const TextLineList& lines) override {
    SeenRecord record{frame, {}};
    for (const auto& line : lines) {
      SeenLine seen{line->alignment, {}};
      for (const auto& element : line->runs) {
        SeenRun run;
        if (const auto* gap = dynamic_cast<const SpaceRun*>(element.get())) {
          run.gap = true;
          run.inches = gap->inches;
        } else if (const auto* t = dynamic_cast<const TextRun*>(element.get())) {
          run.text = t->text;
          run.face = t->faceName;
          run.pointSize = t->pointSize;
          run.width = t->width;
          run.bold = t->IsBold();
          run.italic = t->italic != 0;
          run.underline = t->underline != 0;
          run.color = t->runColor;
          run.escapement = t->escapement;
          run.orientation = t->orientation;
        }
        seen.runs.push_back(run);
      }
      record.lines.push_back(std::move(seen));
    }
    records.push_back(std::move(record));
  }
  std::vector<SeenRecord> records;
};

// A run of a fixed size that notes where it was drawn.
class FixedRun final : public DrawElement {
 public:
  FixedRun(int32_t cx, int32_t cy, std::vector<gdi::Rect>* drawn = nullptr)
      : size_{cx, cy}, drawn_(drawn) {}
  uint16_t Draw(gdi::DeviceContext*, const gdi::Rect& rect, uint32_t, gdi::Size* extent) override {
    if (drawn_ != nullptr) drawn_->push_back(rect);
    if (extent != nullptr) *extent = size_;
    return 0;
  }
  void GetExtent(gdi::DeviceContext*, gdi::Size* extent) override { *extent = size_; }

 private:
  gdi::Size size_;
  std::vector<gdi::Rect>* drawn_;
};

}  // namespace qsx::test
