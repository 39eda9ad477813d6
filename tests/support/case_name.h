#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace qsx::test {

// A parameterised test's name from the text its case is about: letters and
// digits stay, a blank becomes "_", and every other character is spelled out
// between underscores ("C|/a%20b.qsx" gives "C_bar__slash_a_percent_20b_dot_qsx"),
// so that cases with different texts get different names. No text gives "empty".
inline std::string CaseName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += c;
      continue;
    }
    if (c == ' ') {
      name += '_';
      continue;
    }
    static constexpr struct {
      char c;
      const char* word;
    } kWords[] = {{'%', "percent"}, {'|', "bar"},   {'/', "slash"}, {'.', "dot"},
                  {'+', "plus"},    {'-', "minus"}, {',', "comma"}, {'_', "underscore"}};
    std::string word;
    for (const auto& w : kWords)
      if (w.c == c) word = w.word;
    if (word.empty()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02X", u);
      word = hex;
    }
    name += "_" + word + "_";
  }
  const size_t first = name.find_first_not_of('_');
  if (first == std::string::npos) return "empty";
  return name.substr(first, name.find_last_not_of('_') - first + 1);
}

}  // namespace qsx::test
