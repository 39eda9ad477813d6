// Names of numbered output files, printf-style: "%d" is the number, "%03d" the
// number padded with zeros to three digits, "%%" a percent sign. A plain "%d"
// is padded to the width of the last number, so that "slide-%d.png" gives
// slide-01.png ... slide-15.png and the names sort as the slides do. Only
// output names are patterns; an input path is taken as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsx {

class OutputPattern {
 public:
  // Widths beyond this are refused: no slide or job number has more digits.
  static constexpr int kMaxWidth = 20;

  // Nullopt with `error` set when a % is followed by anything but d, 0Nd
  // (N from 1 to kMaxWidth) or %.
  static std::optional<OutputPattern> Parse(std::string_view text, std::string* error) {
    OutputPattern pattern;
    pattern.text_ = std::string(text);
    std::string literal;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        literal += text[i];
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '%') {
        literal += '%';
        ++i;
        continue;
      }
      size_t j = i + 1;
      int width = 0;
      bool padded = false;
      if (j < text.size() && text[j] == '0') {
        padded = true;
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && width <= kMaxWidth) {
          width = width * 10 + (text[j] - '0');
          ++j;
        }
      }
      if (j >= text.size() || text[j] != 'd' || (padded && (width < 1 || width > kMaxWidth))) {
        if (error != nullptr) {
          *error = "bad pattern '" + std::string(text) + "': after % only d, 0Nd (N from 1 to " +
                   std::to_string(kMaxWidth) + ") and % may follow";
        }
        return std::nullopt;
      }
      pattern.parts_.push_back(Part{std::move(literal), false, 0});
      literal.clear();
      pattern.parts_.push_back(Part{{}, true, padded ? width : 0});
      i = j;
    }
    pattern.parts_.push_back(Part{std::move(literal), false, 0});
    return pattern;
  }

  const std::string& Text() const { return text_; }
  // Whether the name holds a number at all.
  bool Numbered() const {
    for (const Part& part : parts_) {
      if (part.number) return true;
    }
    return false;
  }
  // The name of number `n` among numbers up to `last`.
  std::string Name(int64_t n, int64_t last) const {
    const int lastWidth = static_cast<int>(std::to_string(last < 0 ? 0 : last).size());
    std::string name;
    for (const Part& part : parts_) {
      if (!part.number) {
        name += part.literal;
        continue;
      }
      std::string digits = std::to_string(n < 0 ? -n : n);
      const int width = part.width > 0 ? part.width : lastWidth;
      if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
      if (n < 0) name += '-';
      name += digits;
    }
    return name;
  }
  // The name without numbers: what a pattern without %d names, %% read as %.
  std::string Plain() const { return Name(0, 0); }

 private:
  struct Part {
    std::string literal;
    bool number = false;
    int width = 0;  // 0: the width of the last number
  };
  std::string text_;
  std::vector<Part> parts_;
};

}  // namespace qsx
