/*
 * Turns runs and lines into UTF-8 and checks the result. Ordinary text is read as Windows-1252,
 * while a run from MakeCharacterRun depends on its set and character; what has no known meaning
 * becomes U+FFFD. LineTextUtf8 then joins the results in run order.
 */
#include "text/run_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "text/character_run.h"

namespace qsx::text {
namespace {

TEST(RunTextUtf8, OrdinaryTextIsWindows1252) {
  TextRun run;
  // The bytes 0x80, 0x93 and 0x94 are printable in Windows-1252 but control codes in Latin-1, so
  // they tell the two apart.
  run.SetText("caf\xE9 \x80 \x93x\x94");
  EXPECT_EQ(RunTextUtf8(run), "caf\u00E9 \u20AC \u201Cx\u201D");
}

TEST(RunTextUtf8, MakersCharactersAreKnownOnlyWhereTheyAreDrawnInATextFace) {
  struct Case {
    uint8_t set;
    uint8_t character;
    const char* utf8;
  };
  const Case cases[] = {
      {0, 0x41, "A"},       {0, 0xE9, "\u00E9"},   {0, 0x05, "\uFFFD"},  // a control character
      {0, 0x81, "\uFFFD"},                          // not defined in the code page
      {12, 0x41, "b"},                              // drawn as 0x62 in Times New Roman
      {12, 0x7F, "\u00A1"},                         // 0x7F + 0x22
      {1, 0x41, "\uFFFD"},                          // the maker's own faces
      {10, 0x10, "\uFFFD"}, {200, 0x41, "\uFFFD"},  // no face at all
  };
  for (const Case& c : cases) {
    auto run = MakeCharacterRun(c.set, c.character);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(RunTextUtf8(*run), c.utf8) << int(c.set) << "," << int(c.character);
  }
}

TEST(LineTextUtf8, JoinsTheRunsWithATabForAGap) {
  TextLine line;
  auto a = std::make_unique<TextRun>();
  a->SetText("Name");
  line.runs.push_back(std::move(a));
  line.runs.push_back(std::make_unique<SpaceRun>());
  // An unknown character adds one U+FFFD and does not stop the runs after it.
  line.runs.push_back(MakeCharacterRun(1, 0x41));
  auto b = std::make_unique<TextRun>();
  b->SetText("x");
  line.runs.push_back(std::move(b));
  EXPECT_EQ(LineTextUtf8(line), "Name\t\uFFFDx");
}

}  // namespace
}  // namespace qsx::text
