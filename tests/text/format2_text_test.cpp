/*
 * Checks the decoding of format 2 text records, from raw bytes to lines and runs and on to device
 * calls. A fixture holds the text state, the rotation and a tracing device context; its helpers
 * play a record into a sink that keeps what arrives, and the tests look at the lines and runs
 * there. Tests that pass no sink let the record be drawn and read the calls from the trace log
 * instead. The text state is shared by all records played within one test, so attributes, size,
 * face and colour set by one record are still there for the next.
 */
#include "text/format2_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/text_data.h"
#include "text/print_scale.h"
#include "text/text_layout.h"

namespace qsx::text {
namespace {

using namespace test;  // NOLINT: the data writers read like the codes they write
using Lines = std::vector<std::vector<std::string>>;

constexpr uint8_t kItalic = 8;
constexpr uint8_t kBold = 12;
constexpr uint8_t kUnderline = 14;

// A text object on a screen device context: 600 units of size, unscaled object,
// a figure scale of 2 (so runs come out at 60 points).
class Format2Text : public ::testing::Test {
 protected:
  // The numbers give round results: 600 / 50 is 12, times 10 and divided by the figure scale 2 is
  // 60 points. 0x10000 is 1.0 in 16.16 fixed point. The frame is 400 units wide, which the
  // centring test counts on.
  Format2Text() : dc_(gdi::CreateTraceDC(log_)) {
    state_.textSize = 600;
    state_.textScaleY = 0x10000;
    state_.textFrame = gdi::Rect{100, 50, 500, 400};
  }

  // angle_ is read when the context is built, so a test sets it first. With a null sink the record
  // is drawn on dc_ and shows up in log_.
  TextContext Context(TextSink* sink) {
    return TextContext{dc_.get(), 2.0f, angle_, 2, state_, sink};
  }

  // Decodes into the sink; expects exactly one record to arrive.
  SeenRecord Decode(const Bytes& data) {
    // The sink is new for each call but state_ is not: a test that decodes several records must
    // reset the fields it depends on.
    KeepingSink sink;
    TextContext context = Context(&sink);
    // True is expected for damaged data as well, since the cases with cut or wrong functions pass
    // through here. Only an overlong record is expected to be refused.
    EXPECT_TRUE(PlayTextRecord(context, data));
    EXPECT_EQ(sink.records.size(), 1u);
    return sink.records.empty() ? SeenRecord{} : sink.records[0];
  }
  // The EXPECT checks do not stop the test, so an empty run is returned rather than indexing a
  // line or run that is not there.
  SeenRun OnlyRun(const Bytes& data) {
    const SeenRecord record = Decode(data);
    EXPECT_EQ(record.lines.size(), 1u);
    EXPECT_EQ(record.lines.empty() ? 0u : record.lines[0].runs.size(), 1u);
    return record.lines.empty() || record.lines[0].runs.empty() ? SeenRun{}
                                                                : record.lines[0].runs[0];
  }

  // log_ has to stand before dc_: members are initialised in this order and destroyed in reverse,
  // and the device context is created with the log.
  gdi::TraceLog log_;
  std::unique_ptr<gdi::DeviceContext> dc_;
  TextState state_;
  int32_t angle_ = 0;
};

struct LinesCase {
  const char* name;
  Bytes data;
  Lines lines;
};

// Takes the fixture from Format2Text and only the parameter from gtest, so the cases run with the
// same state as the TEST_F tests.
class Format2TextLines : public Format2Text, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(Format2TextLines, SplitsIntoLinesAndRuns) {
  EXPECT_EQ(Decode(GetParam().data).Texts(), GetParam().lines) << GetParam().name;
}

// A function starts with 7 bytes: code, subfunction, size as a low-byte-first word, flags, and the
// length of the fixed part as a word. The size counts the whole function, so a sound one with two
// bytes of data has size 9. Here it is 0, which would never move the decoder forward.
const Bytes kSizeZero{0xD4, 0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x58, 0x02};
// Size 5 is less than the 7 header bytes, so stepping by it would land inside the header.
const Bytes kSizeBelowHeader{0xD4, 0x1B, 0x05, 0x00, 0x00, 0x02, 0x00};
// Size 0x40 claims 64 bytes where only 9 are present.
const Bytes kSizePastData{0xD4, 0x1B, 0x40, 0x00, 0x00, 0x02, 0x00, 0x58, 0x02};
// flags 0x80 with 200 prefixes in a function of 9 bytes
const Bytes kPrefixesPastSize{0xD3, 0x05, 0x09, 0x00, 0x80, 0xC8, 0x00, 0x00, 0x02};
// a fixed part of 100 bytes in a function of 9
const Bytes kFixedPastSize{0xD4, 0x1B, 0x09, 0x00, 0x00, 0x64, 0x00, 0x58, 0x02};

// Each inner list is a line and each string a run. An empty record still gives one line without
// runs, and a line end as the last byte adds an empty line. Skipped functions carry bytes such as
// 0x41 that would show as letters if the length were taken wrongly. The extended character 0x41 of
// set 1 comes out as "b" because it is mapped to 0x41 + 0x21 = 0x62.
INSTANTIATE_TEST_SUITE_P(
    Data, Format2TextLines,
    ::testing::Values(
        LinesCase{"characters and a space", {0x48, 0x69, 0x80, 0x21}, {{"Hi !"}}},
        LinesCase{"the other space", {0x41, 0x81, 0x42}, {{"A B"}}},
        LinesCase{"controls as stars", {0x41, 0x05, 0x42, 0x01, 0x20}, {{"A*B**"}}},
        LinesCase{"ignored bytes vanish",
                  {0x00, 0x41, 0xFF, 0x82, 0xCB, 0xCD, 0xCE, 0xE3, 0xEF, 0x42},
                  {{"AB"}}},
        LinesCase{"line end", {0x41, 0xCC, 0x42}, {{"A"}, {"B"}}},
        LinesCase{"line end at the end", {0x41, 0xCF}, {{"A"}, {}}},
        LinesCase{
            "line-end function", Cat({Text("A"), Function(0xD0, 0x01), Text("B")}), {{"A"}, {"B"}}},
        LinesCase{"nothing", {}, {{}}},
        LinesCase{"attributes end runs",
                  Cat({Text("A"), AttributeOn(kBold), Text("B"), AttributeOff(kBold), Text("C")}),
                  {{"A", "B", "C"}}},
        LinesCase{"unknown attribute still ends the run",
                  Cat({Text("A"), AttributeOn(3), Text("B")}),
                  {{"A", "B"}}},
        LinesCase{"size ends the run", Cat({Text("A"), FontSize(300), Text("B")}), {{"A", "B"}}},
        LinesCase{
            "colour ends the run", Cat({Text("A"), Colour(1, 0, 0, 0), Text("B")}), {{"A", "B"}}},
        LinesCase{
            "typeface ends the run", Cat({Text("A"), Typeface("Beta"), Text("B")}), {{"A", "B"}}},
        LinesCase{"tab gap after the characters",
                  Cat({Text("AB"), Tab(0x00), Text("C")}),
                  {{"AB", "\t", "C"}}},
        LinesCase{"tab gap, other form", Cat({Tab(0xC3), Text("C")}), {{"\t", "C"}}},
        LinesCase{"centring tab keeps the run", Cat({Text("A"), Tab(0x40), Text("B")}), {{"AB"}}},
        LinesCase{"justification keeps the run", Cat({Text("A"), Justify(3), Text("B")}), {{"AB"}}},
        LinesCase{"extended character is a run of its own",
                  Cat({Text("A"), Extended(0x41, 1), Text("B")}),
                  {{"A", "b", "B"}}},
        LinesCase{"other fixed functions are skipped by their length",
                  Cat({Text("A"),
                       {0xF1, 0x41, 0x41, 0x41, 0x41},
                       {0xFE, 1, 2, 3, 4, 5, 6, 7},
                       Text("B")}),
                  {{"AB"}}},
        LinesCase{"unknown function with a prefix list is skipped by its size",
                  Cat({Text("A"), Function(0xD9, 3, Text("XYZ"), Text("QQ"), {0x4141, 0x4242}),
                       Text("B")}),
                  {{"AB"}}},
        // Damaged data: decoding ends where the damage is, and what came before
        // it is drawn.
        LinesCase{"function of size 0", Cat({Text("A"), kSizeZero, Text("B")}), {{"A"}}},
        LinesCase{"function smaller than its header",
                  Cat({Text("A"), kSizeBelowHeader, Text("B")}),
                  {{"A"}}},
        LinesCase{"function past the data", Cat({Text("A"), kSizePastData}), {{"A"}}},
        LinesCase{"function header cut off", Cat({Text("A"), {0xE0, 0x00, 0x07}}), {{"A"}}},
        LinesCase{"prefix list past the function",
                  Cat({Text("A"), kPrefixesPastSize, Text("B")}),
                  {{"A"}}},
        LinesCase{"extended character cut off", Cat({Text("A"), {0xF0, 0x41, 0x01}}), {{"A"}}},
        LinesCase{"attribute cut off", Cat({Text("A"), {0xF2, 0x0C}}), {{"A"}}},
        // A sound size around a fixed part that does not fit: the function
        // carries nothing, decoding goes on after it.
        LinesCase{"fixed part past the function",
                  Cat({Text("A"), kFixedPastSize, Text("B")}),
                  {{"A", "B"}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      // gtest takes only letters, digits and underscores in a name, so two cases must still differ
      // once their spaces and punctuation have become underscores. The cast is needed because
      // isalnum is undefined for negative values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(Format2Text, AttributesSetAndClearTheRunsStyle) {
  const SeenRecord record =
      Decode(Cat({Text("A"), AttributeOn(kBold), Text("B"), AttributeOff(kBold), Text("C"),
                  AttributeOn(kItalic), AttributeOn(kUnderline), Text("D")}));
  ASSERT_EQ(record.lines.size(), 1u);
  const auto& runs = record.lines[0].runs;
  // Four runs, not five: the italic and underline functions follow each other with no characters
  // between them, and that makes no empty run.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_FALSE(runs[0].bold);
  EXPECT_TRUE(runs[1].bold);
  EXPECT_FALSE(runs[2].bold);
  EXPECT_TRUE(runs[3].italic);
  EXPECT_TRUE(runs[3].underline);
  EXPECT_FALSE(runs[3].bold);
  // The state lives on for the next record of the figure.
  EXPECT_EQ(state_.textItalic, 1u);
  EXPECT_EQ(state_.textUnderline, 1u);
}

// The alignment belongs to the line and not to a run, so it counts for characters on both sides of
// the function.
TEST_F(Format2Text, JustificationAndCentringTabsAlignTheWholeLine) {
  struct Case {
    Bytes data;
    std::vector<int16_t> alignments;
  };
  const Case cases[] = {
      {Cat({Text("AB"), Justify(2)}), {2}},
      {Cat({Justify(3), Text("AB"), {0xCC}, Text("C")}), {3, 0}},  // new lines start left
      {Cat({Text("A"), Tab(0x40), Text("B")}), {2}},
      {Cat({Text("A"), Tab(0x80)}), {3}},
      {Cat({Text("A"), Justify(7)}), {7}},                             // laid out as left
      {Cat({Function(0xD3, 5, {2}, {}, {1, 2, 3}), Text("A")}), {2}},  // after a prefix list
      {Cat({Function(0xD3, 4, {2}), Text("A")}), {0}},                 // another subfunction
  };
  // The state is shared by these records, yet the last case expects 0 right after one that gave 2:
  // alignment does not pass from one record to the next.
  for (const Case& c : cases) {
    const SeenRecord record = Decode(c.data);
    std::vector<int16_t> alignments;
    for (const SeenLine& line : record.lines) alignments.push_back(line.alignment);
    EXPECT_EQ(alignments, c.alignments);
  }
}

TEST_F(Format2Text, RunSizeAndTabGapOnScreenAndInPrint) {
  // On a printing device context of D dots per inch the screen's factors 10
  // (size) and 200 (gap) become 10 x 96 / D and 200 x D / 96, the gap's taken
  // on the screen's whole quotient: 2 and 1000 at 480 dpi, the screen's at 96.
  struct Case {
    int32_t printerDpi;  // 0: the screen
    uint16_t size;
    int32_t scaleY;
    float scale;
    int32_t pointSize;
    double inches;
  };
  // Size and gap are each cut to whole numbers before scaling. With size 600 and figure scale 7
  // the size is 12 x 10 / 7 = 17.1, so 17 points, and the gap is 600 / 200 = 3, over 7 inches.
  // With size 49 the first quotient is already 0, and so is the run's size.
  const Case cases[] = {
      {0, 600, 0x10000, 2.0f, 60, 1.5},
      {96, 600, 0x10000, 2.0f, 60, 1.5},
      {480, 600, 0x10000, 2.0f, 12, 0.3},   // 600 / 200 is 3, a fifth of it
      {300, 600, 0x10000, 2.0f, 19, 0.48},  // 60 x 96 / 300 = 19.2
      {480, 2400, 0x10000, 2.0f, 48, 1.2},
      {1200, 2400, 0x10000, 2.0f, 19, 0.48},  // 240 x 96 / 1200 = 19.2
      {72, 600, 0x10000, 2.0f, 80, 2.0},
      {0, 649, 0x10000, 1.0f, 120, 3.0},       // 649 / 50 is 12
      {0, 600, 0x18000, 3.0f, 60, 4.0 / 3.0},  // 12 x 1.5 = 18; 3 x 1.5 = 4.5 -> 4
      {0, 600, 0x10000, 7.0f, 17, 3.0 / 7.0},
      {0, 49, 0x10000, 1.0f, 0, 0.0},
      {0, 65535, 0x7FFFFFFF, 0.001f, INT32_MAX, 0},  // held inside 32 bits
  };
  for (const Case& c : cases) {
    state_.textSize = c.size;
    state_.textScaleY = c.scaleY;
    gdi::TraceLog printed;
    gdi::TraceOptions options;
    options.dpi = c.printerDpi;
    options.printing = true;
    auto printer = gdi::CreateTraceDC(printed, options);
    // The printer is created for the screen rows too, but these draw on dc_ and leave it unused.
    gdi::DeviceContext* dc = c.printerDpi == 0 ? dc_.get() : printer.get();
    KeepingSink sink;
    TextContext context{dc, c.scale, 0, 2, state_, &sink};
    // The page scale must come from the same device the context names, or sizes would be worked
    // out for another resolution.
    context.page = PrintScale::Of(*dc);
    // Gives three runs: the letter, the gap and the extended character. The gap is therefore
    // runs[1], and runs[2] shows that extended characters are sized by the same rule.
    ASSERT_TRUE(PlayTextRecord(context, Cat({Text("A"), Tab(0), Extended(0x41, 0)})));
    ASSERT_EQ(sink.records.size(), 1u);
    const auto& runs = sink.records[0].lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].pointSize, c.pointSize) << c.size << " at " << c.printerDpi;
    EXPECT_EQ(runs[2].pointSize, c.pointSize) << "extended character";
    // Rows with 0 inches leave the gap unchecked, among them the one whose size is held at
    // INT32_MAX.
    if (c.inches != 0) {
      EXPECT_NEAR(runs[1].inches, c.inches, 1e-12) << c.size << " at " << c.printerDpi;
    }
  }
}

TEST_F(Format2Text, SizeFunctionChangesTheSizeOfLaterRuns) {
  // The size is taken when a run is made: A was ended by the function and keeps 60, while B gets
  // 300 / 50 x 10 / 2 = 30.
  const SeenRecord record = Decode(Cat({Text("A"), FontSize(300), Text("B")}));
  ASSERT_EQ(record.lines[0].runs.size(), 2u);
  EXPECT_EQ(record.lines[0].runs[0].pointSize, 60);
  EXPECT_EQ(record.lines[0].runs[1].pointSize, 30);
  EXPECT_EQ(state_.textSize, 300);
}

TEST_F(Format2Text, RotationGivesEscapementAndOrientationInTenths) {
  struct Case {
    int32_t angle;
    int32_t tenths;
  };
  // Angles are degrees in 16.16 fixed point, so adding 0x8000 to 45 gives 45.5 degrees, or 455
  // tenths. Full turns are taken out first: -90 becomes 270 and 450 becomes 90.
  const Case cases[] = {
      {90 << 16, 900},
      {45 << 16, 450},
      {0, 0},
      {(45 << 16) + 0x8000, 455},
      {359 << 16, 3590},
      // Outside [0, 360): the same direction.
      {360 << 16, 0},
      {-(90 << 16), 2700},
      {450 << 16, 900},
  };
  for (const Case& c : cases) {
    angle_ = c.angle;
    const SeenRecord record = Decode(Cat({Text("A"), Extended(0x41, 0)}));
    const auto& runs = record.lines[0].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].escapement, c.tenths) << c.angle;
    EXPECT_EQ(runs[0].orientation, c.tenths) << c.angle;
    EXPECT_EQ(runs[1].escapement, 0) << "extended characters are not rotated";
  }
}

TEST_F(Format2Text, ExtendedCharacterTakesTheColourAndSizeButNoStyle) {
  state_.textColor = gdi::Rgb(0, 0, 255);
  // All three flags are on beforehand, so the run can only come out plain if it does not take them
  // from the state.
  state_.textBold = state_.textItalic = state_.textUnderline = 1;
  const SeenRun run = OnlyRun(Extended(0x41, 1));
  EXPECT_EQ(run.face, "QX MultinationalA Roman");
  EXPECT_EQ(run.text, "\x62");
  EXPECT_EQ(run.color, gdi::Rgb(0, 0, 255));
  EXPECT_EQ(run.pointSize, 60);
  EXPECT_FALSE(run.bold);
  EXPECT_FALSE(run.italic);
  EXPECT_FALSE(run.underline);
}

TEST_F(Format2Text, TypefaceSetsTheFaceAndItsStyle) {
  struct Case {
    std::string name;
    const char* face;
    bool bold;
    bool italic;
  };
  // 26 letters and 10 digits. The cut at 31 leaves the letters and 01234. With " Italic" added the
  // style word starts after the cut, yet italic is still expected, so the style must be read from
  // the full name.
  const std::string longName = "Abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
  const Case cases[] = {
      {"Alpha Bold", "Alpha", true, false},
      {"Alpha BoldItalic", "Alpha", true, true},
      {"Alpha Regular", "Alpha", false, false},
      {"Times New Roman", "Times New Roman", false, false},
      {longName, "Abcdefghijklmnopqrstuvwxyz01234", false, false},  // cut to 31
      {longName + " Italic", "Abcdefghijklmnopqrstuvwxyz01234", false, true},
  };
  for (const Case& c : cases) {
    state_.textBold = 1;  // a face change sets bold and italic afresh
    state_.textItalic = 1;
    state_.textUnderline = 1;  // while underline survives it
    const SeenRun run = OnlyRun(Cat({Typeface(c.name), Text("x")}));
    EXPECT_EQ(run.face, c.face) << c.name;
    EXPECT_EQ(run.bold, c.bold) << c.name;
    EXPECT_EQ(run.italic, c.italic) << c.name;
    EXPECT_TRUE(run.underline);
    EXPECT_STREQ(state_.textFace, c.face);
  }
}

TEST_F(Format2Text, TypefaceWithoutAnEndInsideItsValuesChangesNothing) {
  std::strcpy(state_.textFace, "Before");
  state_.textBold = 1;
  // The name's values stop before their zero: the length says 4 values, the
  // function holds 3.
  Bytes rest(24, 0);
  // Byte 22 of the 24-byte block holds the length of the name in bytes: 8 bytes are 4 two-byte
  // values, but only the 6 bytes of ABC follow.
  rest[22] = 8;
  for (char c : std::string("ABC")) PutWord(rest, static_cast<uint8_t>(c));
  const SeenRun cut = OnlyRun(Cat({Function(0xD4, 0x1A, {}, rest), Text("x")}));
  EXPECT_EQ(cut.face, "Before");
  EXPECT_TRUE(cut.bold);

  // A length of 6 bytes gives 3 values without a zero among them.
  Bytes unended(24, 0);
  // The 3 values counted are A, B and C. The zero after D lies beyond the length and must not be
  // taken as the name's end.
  unended[22] = 6;
  for (char c : std::string("ABCD")) PutWord(unended, static_cast<uint8_t>(c));
  PutWord(unended, 0);
  const SeenRun run = OnlyRun(Cat({Function(0xD4, 0x1A, {}, unended), Text("x")}));
  EXPECT_EQ(run.face, "Before");

  // A block shorter than 24 bytes.
  const SeenRun shortBlock = OnlyRun(Cat({Function(0xD4, 0x1A, {}, Bytes(10, 0x41)), Text("x")}));
  EXPECT_EQ(shortBlock.face, "Before");
}

TEST_F(Format2Text, ColourFunctionSetsTheColourOfLaterRuns) {
  struct Case {
    Bytes function;
    gdi::ColorRef color;
  };
  // Green appears in none of the colour functions below, so a function that is passed over shows
  // as green.
  state_.textColor = gdi::Rgb(0, 128, 0);
  const Case cases[] = {
      {Colour(0, 0xFF, 0x00, 0x00), gdi::Rgb(255, 0, 0)},
      {Colour(0, 0x10, 0x20, 0x30), gdi::Rgb(0x10, 0x20, 0x30)},
      {Colour(1, 0xFF, 0x00, 0x00), gdi::Rgb(0, 128, 0)},             // a list: not used
      {Function(0xE1, 21, {0, 0xFF, 0, 0, 0}), gdi::Rgb(0, 128, 0)},  // another subfunction
      {Function(0xE1, 22, {0, 0xFF}), gdi::Rgb(0, 128, 0)},           // too short
  };
  for (const Case& c : cases) {
    const gdi::ColorRef before = state_.textColor;
    const SeenRun run = OnlyRun(Cat({c.function, Text("x")}));
    EXPECT_EQ(run.color, c.color);
    // Without this the colour of an accepted function would stay in state_, and the cases that
    // expect green would see 0x10, 0x20, 0x30 instead.
    state_.textColor = before;
  }
}

TEST_F(Format2Text, StateCarriesOverToTheNextRecord) {
  KeepingSink sink;
  TextContext context = Context(&sink);
  ASSERT_TRUE(PlayTextRecord(
      context, Cat({Typeface("Alpha"), FontSize(300), Colour(0, 0xFF, 0, 0), Text("A")})));
  // This record holds no functions, so face, size and colour of its run can only come from state_.
  ASSERT_TRUE(PlayTextRecord(context, Text("B")));
  ASSERT_EQ(sink.records.size(), 2u);
  const SeenRun b = sink.records[1].lines[0].runs[0];
  EXPECT_EQ(b.face, "Alpha");
  EXPECT_EQ(b.pointSize, 30);
  EXPECT_EQ(b.color, gdi::Rgb(255, 0, 0));
}

TEST_F(Format2Text, MakeTextRunTakesTheGatheredCharactersAndTheState) {
  // Five elements: three characters for the run, an 'o' where the terminator must be written, and
  // a zero. Five characters and a terminator would need six, which is why the last call gets no
  // run.
  state_.textBuffer = {'H', 'e', 'y', 'o', 0};
  std::strcpy(state_.textFace, "Gamma");
  state_.textBold = 1;
  state_.textColor = gdi::Rgb(1, 2, 3);
  angle_ = 30 << 16;
  auto run = MakeTextRun(Context(nullptr), 3);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text, "Hey");
  EXPECT_EQ(state_.textBuffer[3], 0);  // terminated after the run's characters
  EXPECT_EQ(run->faceName, "Gamma");
  EXPECT_EQ(run->weight, kWeightBold);
  EXPECT_EQ(run->runColor, gdi::Rgb(1, 2, 3));
  EXPECT_EQ(run->escapement, 300);
  EXPECT_EQ(run->pointSize, 60);
  // More characters than the buffer holds: none.
  EXPECT_EQ(MakeTextRun(Context(nullptr), 5), nullptr);
}

// --- drawn on the trace device ------------------------------------------------

TEST_F(Format2Text, DrawsEachLineBottomAlignedInItsBoxWithinTheFrame) {
  TextContext context = Context(nullptr);
  std::strcpy(state_.textFace, "Alpha");
  ASSERT_TRUE(PlayTextRecord(context, Cat({Text("Hi"), {0xCC}, Justify(2), Text("Mid")})));
  const auto calls = log_.Calls("DrawText");
  ASSERT_EQ(calls.size(), 2u);
  // What the runs measure in their font on this device.
  TextRun probe;
  // Size and face must equal those of the drawn runs, or the measured extents would not match the
  // boxes in the log.
  probe.pointSize = 60;
  probe.faceName = "Alpha";
  probe.SetText("Hi");
  gdi::Size hi;
  probe.GetExtent(dc_.get(), &hi);
  TextRun probeMid = probe;
  // The copy brings along the extent measured for "Hi". A width of -1 marks it as not measured, so
  // that "Mid" gets an extent of its own.
  probeMid.cachedExtent = gdi::Size{-1, 0};
  probeMid.SetText("Mid");
  gdi::Size mid;
  probeMid.GetExtent(dc_.get(), &mid);

  // The arguments are left, top, right, bottom and format. 0x28 is DT_SINGLELINE (0x20) with
  // DT_BOTTOM (0x08). The box is as high as the line, and the next line's box starts at its
  // bottom.
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{100, 50, 500, 50 + hi.cy, 0x28}));
  EXPECT_EQ(calls[0].text, "Hi");
  // The space left over in the 400 units of the frame is halved for the left edge only; the right
  // edge stays at 500.
  const int64_t midLeft = 100 + (400 - mid.cx) / 2;
  EXPECT_EQ(calls[1].args,
            (std::vector<int64_t>{midLeft, 50 + hi.cy, 500, 50 + hi.cy + mid.cy, 0x28}));
  EXPECT_NE(calls[0].line.find("font \"Alpha\"->"), std::string::npos) << calls[0].line;
  // 60 x 96 / 72 is 80. A negative height asks GDI for the height of the characters rather than of
  // the cell.
  EXPECT_NE(calls[0].line.find(" -80 w400 "), std::string::npos) << calls[0].line;  // 60 pt at 96
}

TEST_F(Format2Text, TabGapMovesTheNextRunRight) {
  TextContext context = Context(nullptr);
  ASSERT_TRUE(PlayTextRecord(context, Cat({Text("A"), Tab(0), Text("B")})));
  const auto calls = log_.Calls("DrawText");
  ASSERT_EQ(calls.size(), 2u);
  TextRun probe;
  // No face is set on the probe, as the test leaves state_.textFace alone too; both must be
  // measured in the same font.
  probe.pointSize = 60;
  probe.SetText("A");
  gdi::Size a;
  probe.GetExtent(dc_.get(), &a);
  // The gap is 600 / 200 = 3, over the figure scale 2, which gives the 1.5 inches.
  EXPECT_EQ(calls[1].args[0], 100 + a.cx + 144);  // 1.5 inches at 96 dpi
}

TEST_F(Format2Text, RotatedTextIsDrawnByTextOutAtTheFrameCorner) {
  angle_ = 90 << 16;
  TextContext context = Context(nullptr);
  ASSERT_TRUE(PlayTextRecord(context, Text("Up")));
  const auto calls = log_.Calls("TextOut");
  ASSERT_EQ(calls.size(), 1u);
  // Only a position is given, the left and top of the frame: rotated text has no box to be aligned
  // in.
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{100, 50}));
  EXPECT_NE(calls[0].line.find(" e900 align 24 "), std::string::npos) << calls[0].line;
  EXPECT_TRUE(log_.Calls("DrawText").empty());
}

TEST_F(Format2Text, RunColoursAreDrawnAndTheContextsColourPutBack) {
  // state_.textColor keeps its default here, and the first run is then expected in the colour of
  // the device context, not in one of its own.
  dc_->SetTextColor(gdi::Rgb(0, 128, 0));
  TextContext context = Context(nullptr);
  ASSERT_TRUE(PlayTextRecord(context, Cat({Text("A"), Colour(0, 0xFF, 0, 0), Text("B")})));
  const auto calls = log_.Calls("DrawText");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].line.find("color #008000"), std::string::npos) << calls[0].line;
  EXPECT_NE(calls[1].line.find("color #ff0000"), std::string::npos) << calls[1].line;
  EXPECT_EQ(dc_->GetTextColor(), gdi::Rgb(0, 128, 0));
}

TEST_F(Format2Text, PrintedTextAsksForThePrintersHeight) {
  // 60 points on the view; on paper of 300 dpi 60 x 96 / 300 = 19 points,
  // asked for as 79 dots (19 x 300 / 72).
  gdi::TraceLog log;
  gdi::TraceOptions options;
  options.dpi = 300;
  options.printing = true;
  auto printer = gdi::CreateTraceDC(log, options);
  // Built by hand because Context() would name the screen device; size and figure scale are the
  // fixture's.
  TextContext context{printer.get(), 2.0f, 0, 2, state_, nullptr};
  context.page = PrintScale::Of(*printer);
  ASSERT_TRUE(PlayTextRecord(context, Text("P")));
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].line.find(" -79 w400 "), std::string::npos) << calls[0].line;
}

TEST_F(Format2Text, RecordsLongerThanTheLongestAreRefusedWhole) {
  // Filling with zeros makes the record as long as allowed while its text stays at two characters,
  // so the limit is tested on bytes and not on text.
  Bytes longest(kMaxTextRecordSize, 0x00);  // code 0 stands for nothing
  longest[0] = 'H';
  longest[1] = 'i';
  KeepingSink sink;
  TextContext context = Context(&sink);
  EXPECT_TRUE(PlayTextRecord(context, longest));
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].Texts(), (Lines{{"Hi"}}));

  // One byte over the limit. The whole record is refused, so the sink still has one record and the
  // device log stays empty: nothing may be passed on before the length is checked.
  longest.push_back('!');
  EXPECT_FALSE(PlayTextRecord(context, longest));
  EXPECT_EQ(sink.records.size(), 1u);
  TextContext drawing = Context(nullptr);
  EXPECT_FALSE(PlayTextRecord(drawing, longest));
  EXPECT_TRUE(log_.Records().empty());
}

TEST_F(Format2Text, WorksWithoutABufferFromTheCaller) {
  // Takes the character buffer away from the state, so decoding has to manage when none was set up
  // beforehand.
  state_.ReleaseBuffer();
  EXPECT_EQ(Decode(Text("abc")).Texts(), (Lines{{"abc"}}));
}

}  // namespace
}  // namespace qsx::text
