// qsx text, and the faces that qsx trace and qsx info show, end to end on
// generated shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "player/figure_player.h"
#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace qsx {
namespace {

using nlohmann::json;
using test::Bytes;
using test::Cat;
using test::Format2Figure;
using test::Obj;
using test::Rec;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;
using test::Words;

// Runs the built qsx binary and hands back its exit code, standard output and error output, which
// is all the tests here judge by. Each test has WriteShow write the same three-slide show into a
// folder of its own, then compares what text, trace or info prints with what went into the
// figures. A change to that show therefore shifts the expected text, JSON runs, trace lines and
// face counts together.
test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(QSX_BINARY_DIR "/qsx", args);
}

// A figure of text objects in frames, one per piece of text data.
Bytes TextFigure(const std::vector<Bytes>& texts) {
  // The frames run down from the top of a 1000 by 750 figure, each 200 high with a gap of 50: 500
  // to 700, 250 to 450, 0 to 200. A fourth text would land below the figure's lower edge. An empty
  // list leaves only header and end, which is how slide 2 comes to have no text.
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  int16_t top = 700;
  for (const Bytes& text : texts) {
    f.Add(Rec(player::kRecTextInFrame)
              .Object(Obj())
              .Point(50, static_cast<int16_t>(top - 200))
              .Point(950, top)
              .Child(Rec(player::kRecTextData).Bytes(std::span<const uint8_t>(text))));
    top = static_cast<int16_t>(top - 250);
  }
  f.End();
  return f.Records();
}

// Slide 1: two lines of one record and a record after it; slide 2: no text;
// slide 3: a tab, extended characters, faces, attributes and a colour.
std::string WriteShow(const TempDir& dir) {
  ShowBuilder show;
  // The 0xCC byte ends a line inside a record, so "Hello" and "World" print as two lines, just as
  // "Again" does from a record of its own.
  show.AddFigure(
      ShowTableId::kFigures7,
      test::Figure(TextFigure({Cat({Words("Hello"), {0xCC}, Words("World")}), Words("Again")})));
  show.AddFigure(ShowTableId::kFigures7, test::Figure(TextFigure({})));
  // Each piece here is checked by a later test: the two extended characters differ in their set, 0
  // and 1, and the second line changes face, colour and attribute so that its single run differs
  // from the first line's.
  show.AddFigure(ShowTableId::kFigures7,
                 test::Figure(TextFigure({Cat({test::Typeface("Times New Roman"),
                                               test::FontSize(200),
                                               Words("x"),
                                               test::Tab(0),
                                               Words("y "),
                                               test::Extended(0xE9, 0),
                                               test::Extended(0x41, 1),
                                               {0xCC},
                                               test::Typeface("Arial Bold"),
                                               test::Colour(0, 0xFF, 0, 0),
                                               test::AttributeOn(14),
                                               Words("Red")})})));
  // Slides name figures by their place in the table, counted from 0 in the order added above.
  // Moving an AddFigure call changes which slide shows what.
  show.AddSlide(Slide().Figure7(0));
  show.AddSlide(Slide().Figure7(1));
  show.AddSlide(Slide().Figure7(2));
  return dir.Write("text.qsx", show.Build());
}

TEST(QsxText, LinesOfEachSlideSeparatedByAFormFeed) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  const auto all = Qsx({"text", show});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // The two form feeds in a row enclose the empty slide 2: a slide without text still keeps its
  // place, so a reader can count slides by separators. None follows the last slide.
  EXPECT_EQ(all.out, "Hello\nWorld\nAgain\n\f\fx\ty \u00E9\uFFFD\nRed\n");

  const auto some = Qsx({"text", show, "-p", "3,1"});
  ASSERT_EQ(some.exitCode, 0) << some.err;
  // Slides come out in the order that -p names them, not in show order, with a single separator
  // for two slides.
  EXPECT_EQ(some.out, "x\ty \u00E9\uFFFD\nRed\n\fHello\nWorld\nAgain\n");
}

TEST(QsxText, JsonGivesTheRunsOfEachLine) {
  TempDir dir;
  const auto r = Qsx({"text", WriteShow(dir), "--json", "-p", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json out = json::parse(r.out);
  ASSERT_EQ(out["slides"].size(), 1u);
  // The number is the slide's place in the show, not in the selection: the only element of the
  // array is still slide 3.
  EXPECT_EQ(out["slides"][0]["slide"], 3);
  const json& lines = out["slides"][0]["lines"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["text"], "x\ty \u00E9\uFFFD");
  EXPECT_EQ(lines[0]["alignment"], "left");

  const json& first = lines[0]["runs"];
  // A tab and each extended character make runs of their own: "x", the tab, "y ", the character of
  // set 0, the character of set 1.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0]["text"], "x");
  EXPECT_EQ(first[0]["face"], "Times New Roman");
  EXPECT_GT(first[0]["size"].get<int>(), 0);
  EXPECT_EQ(first[0]["bold"], false);
  EXPECT_EQ(first[0]["color"], "#000000");
  EXPECT_GT(first[1]["tab"].get<double>(), 0.0);
  EXPECT_EQ(first[3]["text"], "\u00E9");
  EXPECT_EQ(first[4]["text"], "\uFFFD");
  // The character of set 1 is reported in a face of its own although Times New Roman was set
  // before it; the one of set 0 stays in the current face. Having no Unicode text here, it reads
  // as U+FFFD.
  EXPECT_EQ(first[4]["face"], "QX MultinationalA Roman");

  const json& red = lines[1]["runs"][0];
  EXPECT_EQ(red["text"], "Red");
  // The figure asks for "Arial Bold"; the style is split from the name, so the face is plain
  // "Arial" and the weight shows in the bold flag.
  EXPECT_EQ(red["face"], "Arial");
  EXPECT_EQ(red["bold"], true);
  EXPECT_EQ(red["underline"], true);
  EXPECT_EQ(red["italic"], false);
  EXPECT_EQ(red["color"], "#ff0000");
}

// A command line that cannot be carried out exits with 2, a slide number past the end included; a
// file that cannot be opened exits with 1. Nothing may reach standard output in either case, so
// that a pipe never receives part of a result.
TEST(QsxText, RefusesWhatItCannotDo) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* inErr;
  } cases[] = {
      {{"text"}, 2, "qsx: no FILE given; try 'qsx text --help'"},
      {{"text", show, "-p", "9"}, 2, "slide 9 does not exist (the show has 3 slides)"},
      {{"text", show, "--xml"}, 2, "unknown option --xml"},
      {{"text", dir.File("missing.qsx")}, 1, "missing.qsx"},
  };
  for (const Case& c : cases) {
    const auto r = Qsx(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.args.back() << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args.back();
  }
}

TEST(QsxTrace, ShowsEachFaceAsAskedAndAsResolved) {
  TempDir dir;
  const auto r = Qsx({"trace", WriteShow(dir), "-p", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The resolved names are fixed, so this test and the one for info need a machine where these two
  // faces resolve to the Liberation fonts.
  EXPECT_NE(r.out.find("font \"Times New Roman\"->\"Liberation Serif\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("font \"Arial\"->\"Liberation Sans\" "), std::string::npos) << r.out;
  // The maker's faces are not installed: some serif face stands in.
  const std::string asked = "font \"QX MultinationalA Roman\"->\"";
  const size_t qx = r.out.find(asked);
  ASSERT_NE(qx, std::string::npos) << r.out;
  // The search text ends with the opening quote of the resolved name, so the name starts right
  // behind it and runs to the next quote: from ->"Some Serif" this takes Some Serif. Which face
  // stands in depends on the machine, so only a name other than the one asked for is required.
  const size_t from = qx + asked.size();
  const std::string resolved = r.out.substr(from, r.out.find('"', from) - from);
  EXPECT_FALSE(resolved.empty());
  EXPECT_NE(resolved, "QX MultinationalA Roman");
}

TEST(QsxInfo, ListsTheFacesAShowAsksFor) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  const auto r = Qsx({"info", show, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json fonts = json::parse(r.out)["fonts"];
  ASSERT_EQ(fonts.size(), 4u) << fonts.dump();
  // In the order first met: the default face of slide 1, then slide 3's faces.
  EXPECT_EQ(fonts[0]["face"], "");
  // "Hello", "World" and "Again": the line end splits the first record into two runs.
  EXPECT_EQ(fonts[0]["runs"], 3);
  // The tab in the same line is not counted as a run of the face.
  EXPECT_EQ(fonts[1]["face"], "Times New Roman");
  EXPECT_EQ(fonts[1]["resolvesTo"], "Liberation Serif");
  EXPECT_EQ(fonts[1]["runs"], 3);  // "x", "y " and the character of set 0, which is drawn in it
  EXPECT_EQ(fonts[2]["face"], "QX MultinationalA Roman");
  EXPECT_NE(fonts[2]["resolvesTo"], "");
  EXPECT_EQ(fonts[3]["face"], "Arial");
  EXPECT_EQ(fonts[3]["bold"], true);
  EXPECT_EQ(fonts[3]["resolvesTo"], "Liberation Sans");

  const auto text = Qsx({"info", show});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Fonts:\n"), std::string::npos) << text.out;
  // Red is the only run in Arial, so the count also checks the singular "run".
  EXPECT_NE(text.out.find("  \"Arial\" bold -> \"Liberation Sans\" (1 run)\n"), std::string::npos)
      << text.out;
}

}  // namespace
}  // namespace qsx
