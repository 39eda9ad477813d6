/*
 * Checks how a character set number and a character code become a run in a substitute face, and
 * how a style word at the end of a face name becomes bold and italic flags. Both parts are table
 * driven: a case struct holds input and expected output, a parameterised test compares them, and a
 * generator names each instance. A plain loop over the string table checks the face names that the
 * first part relies on.
 */
#include "text/character_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "resources/string_table.h"
#include "support/case_name.h"

namespace qsx::text {
namespace {

// The first two fields are the input, the last two what the run must hold.
struct CharacterCase {
  uint8_t set;
  uint8_t character;
  const char* face;
  uint8_t mapped;
};

class MakeCharacterRunTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(MakeCharacterRunTest, MapsIntoTheSetsFace) {
  const CharacterCase& c = GetParam();
  auto run = MakeCharacterRun(c.set, c.character);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->faceName, c.face);
  ASSERT_EQ(run->text.size(), 1u);
  // Mapped values reach 0xFF, and a plain char may be signed, so without the cast 0x80 would
  // compare as -128.
  EXPECT_EQ(static_cast<uint8_t>(run->text[0]), c.mapped);
  // Left for the caller: weight, style, character set, colour and size.
  EXPECT_EQ(run->weight, kWeightNormal);
  EXPECT_EQ(run->italic, 0u);
  EXPECT_EQ(run->charSet, 1u);
  // The run also keeps the unmapped pair: for set 1 and 0x5D its text is 0x7E while
  // sourceCharacter stays 0x5D.
  EXPECT_EQ(run->sourceCharSet, c.set);
  EXPECT_EQ(run->sourceCharacter, c.character);
}

// The cases sit on both sides of each step. In set 1, 0x5D + 0x21 is 0x7E and 0x5E + 0x22 is 0x80,
// so 0x7F is passed over; 0xDE + 0x43 is 0x121, which leaves 0x21 in 8 bits. In set 3, 0xDF + 0x22
// is 0x101 and leaves 0x01.
INSTANTIATE_TEST_SUITE_P(
    Sets, MakeCharacterRunTest,
    ::testing::Values(
        // Split faces: A up to 0x5D (+0x21), A from 0x5E (+0x22), B from 0xDE (+0x43).
        CharacterCase{1, 0x5D, "QX MultinationalA Roman", 0x7E},
        CharacterCase{1, 0x5E, "QX MultinationalA Roman", 0x80},
        CharacterCase{1, 0xDD, "QX MultinationalA Roman", 0xFF},
        CharacterCase{1, 0xDE, "QX MultinationalB Roman", 0x21},
        CharacterCase{5, 0x00, "QX IconicSymbolsA", 0x21}, CharacterCase{6, 0xFF, "QX MathB", 0x42},
        CharacterCase{7, 0x10, "QX MathExtendedA", 0x31},
        CharacterCase{10, 0x41, "QX CyrillicA", 0x62},
        CharacterCase{10, 0xE0, "QX CyrillicB", 0x23},
        // Shifted faces: +0x21, one more from 0x7F, wrapping in 8 bits.
        CharacterCase{3, 0x5E, "QX BoxDrawing", 0x7F},
        CharacterCase{3, 0x7E, "QX BoxDrawing", 0x9F},
        CharacterCase{3, 0x7F, "QX BoxDrawing", 0xA1},
        CharacterCase{3, 0xDF, "QX BoxDrawing", 0x01},
        CharacterCase{12, 0x41, "Times New Roman", 0x62},
        CharacterCase{14, 0x00, "QX ArabicScript Sihafa", 0x21},
        // Sets without a face string.
        CharacterCase{15, 0x41, "", 0x62}, CharacterCase{20, 0x41, "", 0x62},
        CharacterCase{250, 0x41, "", 0x62},  // (250 + 6) & 0xFF is string 0
        // Set 0 is plain text.
        CharacterCase{0, 0x41, "Times New Roman", 0x41},
        CharacterCase{0, 0x00, "Times New Roman", 0x00}),
    [](const ::testing::TestParamInfo<CharacterCase>& info) {
      // The longest name, such as set255_charFF, takes 13 characters and the terminator. The pair
      // of set and character must differ between cases, as gtest wants unique names.
      char name[32];
      std::snprintf(name, sizeof name, "set%u_char%02X", unsigned{info.param.set},
                    unsigned{info.param.character});
      return std::string(name);
    });

// The string for set n has id n + 6, so sets 0 to 14 take ids 6 to 20; 5 and 21 are the neighbours
// just outside.
TEST(StringTable, HoldsAFaceForEachOfTheFifteenSets) {
  for (uint16_t id = resources::kFaceOfCharacterSet0; id <= resources::kFaceOfLastCharacterSet;
       ++id) {
    const auto face = resources::LoadStringResource(id);
    ASSERT_TRUE(face.has_value()) << id;
    EXPECT_FALSE(face->empty()) << id;
  }
  EXPECT_FALSE(resources::LoadStringResource(5).has_value());
  EXPECT_FALSE(resources::LoadStringResource(21).has_value());
}

struct StyleCase {
  const char* name;
  const char* face;
  uint32_t bold;
  uint32_t italic;
};

class SplitStyleSuffixTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SplitStyleSuffixTest, CutsTheStyleWordAndSetsItsFlags) {
  const StyleCase& c = GetParam();
  std::string name = c.name;
  // 7 is neither flag value, so a flag that is not written shows up even where 0 is expected.
  uint32_t bold = 7;
  uint32_t italic = 7;
  // True is expected for names without a style word too; only the empty name below gives false.
  EXPECT_TRUE(SplitStyleSuffix(name, bold, italic));
  EXPECT_EQ(name, c.face);
  EXPECT_EQ(bold, c.bold);
  EXPECT_EQ(italic, c.italic);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SplitStyleSuffixTest,
    ::testing::Values(
        StyleCase{"Alpha Regular", "Alpha", 0, 0}, StyleCase{"Alpha Bold", "Alpha", 1, 0},
        StyleCase{"Alpha Italic", "Alpha", 0, 1}, StyleCase{"Alpha BoldItalic", "Alpha", 1, 1},
        // "BoldItalic" is not in it, so "Bold" decides and the rest goes.
        StyleCase{"Alpha Bold Italic", "Alpha", 1, 0},
        // "Regular" is looked for before "Bold".
        StyleCase{"Alpha Bold Regular", "Alpha Bold", 0, 0},
        // A word at the start sets its flags and leaves the name.
        StyleCase{"Bold", "Bold", 1, 0}, StyleCase{"Italic Serif", "Italic Serif", 0, 1},
        StyleCase{"Times New Roman", "Times New Roman", 0, 0}),
    [](const ::testing::TestParamInfo<StyleCase>& info) {
      return test::CaseName(info.param.name);
    });

// Both flags start at 1, so the zeros can only come from the call.
TEST(SplitStyleSuffix, EmptyNameIsRefusedWithBothFlagsCleared) {
  std::string name;
  uint32_t bold = 1;
  uint32_t italic = 1;
  EXPECT_FALSE(SplitStyleSuffix(name, bold, italic));
  EXPECT_EQ(bold, 0u);
  EXPECT_EQ(italic, 0u);
}

}  // namespace
}  // namespace qsx::text
