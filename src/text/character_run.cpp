/*
 * Turns a character code of a numbered set into a one-byte run in that set's typeface, and takes
 * style words off typeface names. The set number picks both the base face from the string table
 * and one of three mappings for the code. Face and code must be settled together, since the two
 * halves of a split face use the same byte values for different characters.
 */
#include "text/character_run.h"

#include <array>
#include <new>
#include <string_view>

#include "resources/string_table.h"

namespace qsx::text {
namespace {

enum class CharacterMapping { kUnchanged, kSplit, kShift };

enum CharacterSet : uint8_t {
  kSetAscii = 0,
  kSetMultinational = 1,
  kSetIconicSymbols = 5,
  kSetMath = 6,
  kSetMathExtended = 7,
  kSetCyrillic = 10,
};

// The sets whose faces come in two halves, A and B.
CharacterMapping MappingOf(uint8_t charSet) {
  switch (charSet) {
    case kSetAscii:
      return CharacterMapping::kUnchanged;
    case kSetMultinational:
    case kSetIconicSymbols:
    case kSetMath:
    case kSetMathExtended:
    case kSetCyrillic:
      return CharacterMapping::kSplit;
    default:
      return CharacterMapping::kShift;
  }
}

// Where the halves of a split face begin.
constexpr uint8_t kSplitSecondStretch = 0x5E;
constexpr uint8_t kSplitHalfB = 0xDE;
// From here on the shifted faces skip one more code.
constexpr uint8_t kShiftSkip = 0x7F;

}  // namespace

// Set 14 gives id 20, the last face; set 15 gives 21, which the table lacks, hence an empty name.
std::string CharacterSetFace(uint8_t charSet) {
  const auto id =
      static_cast<uint16_t>(static_cast<uint8_t>(charSet + resources::kFaceOfCharacterSet0));
  const auto face = resources::LoadStringResource(id);
  return face ? std::string(*face) : std::string();
}

std::unique_ptr<TextRun> MakeCharacterRun(uint8_t charSet, uint8_t character) {
  try {
    auto run = std::make_unique<TextRun>();
    std::string face = CharacterSetFace(charSet);
    uint8_t mapped = character;
    switch (MappingOf(charSet)) {
      case CharacterMapping::kUnchanged:
        break;
      // 0x5D becomes 0x7E and 0x5E becomes 0x80, so 0x7F is left out; 0xDD gives 0xFF, the last
      // code that fits, and 0xDE wraps round to 0x21 in half B.
      case CharacterMapping::kSplit:
        if (character < kSplitSecondStretch) {
          face += 'A';
          mapped = static_cast<uint8_t>(character + 0x21);
        } else if (character < kSplitHalfB) {
          face += 'A';
          mapped = static_cast<uint8_t>(character + 0x22);
        } else {
          face += 'B';
          mapped = static_cast<uint8_t>(character + 0x43);
        }
        // Has to follow the half letter: character 0 gives "QX MultinationalA Roman".
        if (charSet == kSetMultinational) face += " Roman";
        break;
      case CharacterMapping::kShift:
        // 0x7E becomes 0x9F and 0x7F becomes 0xA1, leaving out 0xA0.
        mapped = static_cast<uint8_t>(character + (character >= kShiftSkip ? 0x22 : 0x21));
        break;
    }
    run->faceName = std::move(face);
    run->text.assign(1, static_cast<char>(mapped));
    run->sourceCharSet = charSet;
    run->sourceCharacter = character;
    return run;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool SplitStyleSuffix(std::string& name, uint32_t& bold, uint32_t& italic) {
  bold = 0;
  italic = 0;
  if (name.empty()) return false;
  struct StyleWord {
    std::string_view word;
    uint32_t bold;
    uint32_t italic;
  };
  // "BoldItalic" before "Bold" and "Italic", so that it is not taken for either.
  constexpr std::array kWords{
      StyleWord{"BoldItalic", 1, 1},
      StyleWord{"Regular", 0, 0},
      StyleWord{"Bold", 1, 0},
      StyleWord{"Italic", 0, 1},
  };
  // "Arial Bold" matches at 6 and is cut to "Arial"; a name that begins with the word keeps it,
  // but the flags are still set.
  for (const StyleWord& style : kWords) {
    const size_t at = name.find(style.word);
    if (at == std::string::npos) continue;
    bold = style.bold;
    italic = style.italic;
    // The character before the word is the blank that separates it.
    if (at > 0) name.resize(at - 1);
    return true;
  }
  // A name without a style word is no failure: it stays whole, with both flags 0.
  return true;
}

}  // namespace qsx::text
