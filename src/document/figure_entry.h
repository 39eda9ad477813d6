// One embedded figure of a figure table, pointing into the show data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qsx {

// The tables of a show. A slide entry that draws a figure has the kind of the
// index entry whose table holds the figure, so the values serve both.
enum class ShowTableId : uint8_t {
  kSlides = 1,
  kNamedFigures = 2,
  kFigures7 = 7,
  kFigures8 = 8,
  kFigures11 = 11,
};

struct FigureEntry {
  // First byte of the figure (its prefix) inside the show data; not owned. Null
  // when the item lies outside the show data or is too short for its fixed
  // part: such an entry names no figure.
  const uint8_t* data = nullptr;
  // Bytes from `data`, all inside the show data and inside the figure's item.
  // May be shorter than a prefix; CheckFigurePrefix answers 0 only for figures
  // of at least 26 bytes, so the records' length (length - 26) is never negative
  // for a figure that passed it.
  uint32_t length = 0;
  int16_t link = 0;  // named-figure items only: the number of another item

  bool Present() const { return data != nullptr; }
  std::span<const uint8_t> Bytes() const { return {data, Present() ? length : 0u}; }
};

// A figure table in table order: named figures hold item p + 1 at position p,
// the other tables item p.
using FigureList = std::vector<FigureEntry>;

}  // namespace qsx
