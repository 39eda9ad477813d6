#include "resources/string_table.h"

#include <array>

namespace qsx::resources {
namespace {

struct StringEntry {
  uint16_t id;
  std::string_view text;
};

// Sorted by id.
constexpr std::array kStrings{
    StringEntry{1, "Slidewright Show Viewer"},
    StringEntry{2, "Ondrix Corp."},
    // Typefaces of the character sets 0 to 14. Set 0 is plain text; set 12 has
    // no face of its own and borrows the text face.
    StringEntry{6, "Times New Roman"},
    StringEntry{7, "QX Multinational"},
    StringEntry{8, "QX Phonetic"},
    StringEntry{9, "QX BoxDrawing"},
    StringEntry{10, "QX TypographicSymbols"},
    StringEntry{11, "QX IconicSymbols"},
    StringEntry{12, "QX Math"},
    StringEntry{13, "QX MathExtended"},
    StringEntry{14, "QX Greek Courier"},
    StringEntry{15, "QX Hebrew David"},
    StringEntry{16, "QX Cyrillic"},
    StringEntry{17, "QX Japanese"},
    StringEntry{18, "Times New Roman"},
    StringEntry{19, "QX Arabic Sihafa"},
    StringEntry{20, "QX ArabicScript Sihafa"},
    // Goes on from the status control's own text, " Now Printing Page".
    StringEntry{1001, " Now Printing Page %d of %d"},
};

}  // namespace

std::optional<std::string_view> LoadStringResource(uint16_t id) {
  for (const StringEntry& entry : kStrings) {
    if (entry.id == id) return entry.text;
  }
  return std::nullopt;
}

}  // namespace qsx::resources
