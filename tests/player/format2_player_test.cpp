// The newer generation's figure, record loop, attributes, groups,
// alternatives, text objects and image state, played on the trace device: a
// case asserts what reaches the device and what the player reports.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/figure_player.h"
#include "player/format2_records.h"
#include "player/play_warning.h"
#include "player/transform.h"
#include "support/player_fixture.h"
#include "support/text_data.h"
#include "text/format2_text.h"

namespace qsx::player {
namespace {

using test::Box;
using test::FillColor;
using test::Format2Figure;
using test::Format2Test;
using test::ImageState;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kUnitBox;
using test::kUnitTarget;
using test::Obj;
using test::PenColor;
using test::Polyline;
using test::Rec;
using test::Square;
using test::TextInFrame;

// The square's objects when no record changed them: a black pen and a black
// brush.
constexpr const char* kDefaultObjects = "pen 0 1 #000000 brush #000000";

// A background gradient for record 57: a class-3 fill record.
Rec BackgroundFill(gdi::ColorRef top, gdi::ColorRef bottom) {
  // The 1 marks a gradient and the 2 is the number of colours that follow. Class 3 sends the fill
  // to the background instead of the shapes.
  return Rec(kRecFill).Class(kBackgroundClass).U8(1).U16(2).Color(top).Color(bottom);
}

Rec TextData(std::vector<uint8_t> bytes) { return Rec(kRecTextData).Bytes(bytes); }

// The colours of the rows a gradient painted (FillRect), top first.
std::vector<std::string> RowColours(const gdi::TraceLog& log) {
  std::vector<std::string> colours;
  for (const auto& r : log.Calls("FillRect")) {
    const size_t at = r.line.find("brush ");
    colours.push_back(at == std::string::npos ? "" : r.line.substr(at + 6, 7));
  }
  return colours;
}

// --- the figure header ---------------------------------------------------------

TEST_F(Format2Test, HeaderFaultsEndTheFigureAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    WarningKind kind;
    std::array<int64_t, 4> values;
  };
  const Case cases[] = {
      {"first record not a header", Rec(5).Zeros(23).Encode(), WarningKind::kNotAFigureHeader, {5}},
      {"header data of 22 bytes",
       Rec(kRecFigureHeader).Zeros(22).Encode(),
       WarningKind::kRecordTooShort,
       {22, 23}},
      {"wide header of 38 bytes",
       Rec(kRecFigureHeader).Zeros(4).U8(1).Zeros(33).Encode(),
       WarningKind::kRecordTooShort,
       {38, 39}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> records = c.header;
    // A background after the header would show if anything were played.
    for (uint8_t b : BackgroundFill(kRed, kBlue).Encode()) records.push_back(b);
    for (uint8_t b : ImageState().Encode()) records.push_back(b);
    PlayBytes(records);
    EXPECT_EQ(status, kPlayed);
    EXPECT_TRUE(log.Records().empty());
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    const PlayWarning& w = warnings.Warnings()[0];
    EXPECT_EQ(w.kind, c.kind);
    EXPECT_EQ(w.values, c.values);
    EXPECT_EQ(w.recordOffset, 0);
    EXPECT_EQ(w.generation, kFormat2);
  }
}

TEST_F(Format2Test, EmptyFigureLosesNothingACutOneIsSaid) {
  struct Case {
    std::vector<uint8_t> records;
    std::vector<WarningKind> kinds;
  };
  const Case cases[] = {
      {{}, {}},
      // Cut inside the header data, and inside the child count.
      {{0x00, kRecFigureHeader, 0x00, 0x17, 0x00, 0x00}, {WarningKind::kRecordCut}},
      {{0x00, kRecFigureHeader, 0xFF}, {WarningKind::kRecordCut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.records));
    PlayBytes(c.records);
    EXPECT_EQ(status, kPlayed);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(WarningKinds(), c.kinds);
  }
}

TEST_F(Format2Test, TallerBoxOfTheHeaderIsTheFigures) {
  // Fitted by a box 1000 high the marker's (0, 0) lands at the bottom of the
  // target, 1100 down; by a box 500 high it would land at 550.
  for (const auto& [box, box2] : {std::pair<Box, Box>{{0, 0, 1000, 500}, {0, 0, 500, 1000}},
                                  std::pair<Box, Box>{{0, 0, 500, 1000}, {0, 0, 1000, 500}}}) {
    Format2Figure f;
    f.Header(box, box2).Add(test::Marker());
    Play(f);
    EXPECT_TRUE(MarkerDrawn()) << ::testing::PrintToString(log.Lines());
  }
}

TEST_F(Format2Test, ScaleFitsBothDirectionsWithAMargin) {
  // Scale 2.75 both times: max(500 * 1.1 / 200, 1000 * 1.1 / 400), then by
  // the height alone; (275, 0) reads as (100, 0) and lands 200 below the
  // target's top.
  struct Case {
    Box box;
    gdi::Rect target;
    std::vector<int64_t> points;
  };
  const Case cases[] = {
      {{0, 0, 1000, 500}, {10, 20, 410, 220}, {2, 110, 220, 10, 220}},
      {{0, 0, 100, 500}, {50, 50, 450, 250}, {2, 150, 250, 50, 250}},
  };
  for (const auto& c : cases) {
    Play(Figure(c.box).Add(Polyline(Obj(), {{275, 0}, {0, 0}})), c.target);
    EXPECT_EQ(LastArgs("Polyline"), c.points);
  }
}

TEST_F(Format2Test, WideHeaderReadsItsBoxesAndPointsAsFixedPoint) {
  Format2Figure f;
  f.WideHeader({0, 0, 1000, 500});
  // 16.16 points, rounded by half a unit: (10.25, 20.75) reads as (10, 21).
  f.Add(Rec(kRecPolyline).Object(Obj()).U16(2).WidePoint(10.25, 20.75).WidePoint(0, 0));
  Play(f);
  EXPECT_EQ(LastArgs("Polyline"), (std::vector<int64_t>{2, 10, 550 - 21, 0, 550}));
  EXPECT_TRUE(warnings.Warnings().empty());
}

TEST_F(Format2Test, NothingIsDrawnWithoutAFiniteScale) {
  struct Case {
    const char* name;
    Box box;
    gdi::Rect target;
  };
  const Case cases[] = {
      {"target without width", kUnitBox, {10, 10, 10, 500}},
      {"target without height", kUnitBox, {10, 10, 500, 10}},
      {"inverted target", kUnitBox, {500, 500, 10, 10}},
      {"box without size", {0, 0, 0, 0}, kUnitTarget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure(c.box);
    f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState()).Add(Square());
    Play(f, c.target);
    EXPECT_EQ(status, kPlayed);
    EXPECT_TRUE(log.Records().empty());
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kNoScale);
    EXPECT_EQ(warnings.Warnings()[0].values,
              (std::array<int64_t, 4>{int64_t{c.target.right} - c.target.left,
                                      int64_t{c.target.bottom} - c.target.top, c.box.right,
                                      c.box.bottom}));
  }
}

TEST_F(Format2Test, UnknownGenerationDrawsNothing) {
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState()).Add(Square());
  PlayRecords(f.Records(), 3);
  EXPECT_EQ(status, kUnknownGeneration);
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(Format2Test, FailingHeaderChildEndsTheFigure) {
  Format2Figure f = Figure();
  f.HeaderChild(Rec(kRecPenColor).Bytes({1, 2}));  // too short
  f.Add(Square());
  Play(f);
  EXPECT_TRUE(log.Records().empty());
  ASSERT_EQ(warnings.Warnings().size(), 1u);  // said once, by the child
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordTooShort);
  EXPECT_EQ(warnings.Warnings()[0].recordType, kRecPenColor);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{2, 4}));
}

TEST_F(Format2Test, HeaderChildrenAndPaddingArePlayedAndSkipped) {
  Format2Figure f = Figure();
  f.HeaderPadding(5).HeaderChild(PenColor(kRed));
  f.Add(FillColor(kGreen)).Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #00ff00");
  EXPECT_TRUE(warnings.Warnings().empty());
}

// --- the record loop -------------------------------------------------------------

TEST_F(Format2Test, EndRecordStopsPlayAlsoInsideAGroup) {
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue));
  f.Add(Rec(kRecGroup).Object(Obj()).Child(Rec(kRecEnd)).Child(Square()));
  f.Add(ImageState()).Add(Square());
  Play(f);
  EXPECT_TRUE(log.Records().empty());
  EXPECT_TRUE(warnings.Warnings().empty());  // an end record loses nothing
}

TEST_F(Format2Test, UnknownRecordIsSkippedWithItsDataAndItsChildrenPlay) {
  Format2Figure f = Figure();
  f.Add(Rec(30).Bytes({0x25, 0x00, 0x04, 0x01}).Child(PenColor(kRed)));  // data looks like a record
  f.Add(Rec(kRecFigureHeader).Zeros(23).Child(FillColor(kGreen)));       // a second header too
  f.Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #00ff00");
}

TEST_F(Format2Test, LengthsInAllVariableForms) {
  Format2Figure f = Figure();
  f.Add(PenColor(kRed).VarForm(3));
  f.Add(FillColor(kGreen).VarForm(5));
  f.Add(Rec(30).Zeros(300).Child(Rec(kRecPenStyle).U16(2)));  // a 3-byte length by size
  f.Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 2 1 #ff0000 brush #00ff00");
}

TEST_F(Format2Test, RecordFaultsEndTheFigureAndSayWhy) {
  struct Case {
    std::string name;
    Rec rec;
    WarningKind kind;
    std::array<int64_t, 4> values;
  };
  std::vector<Case> cases = {
      // Read, then the skip of its rest fails: 1000 claimed, 4 there and the
      // square's bytes after it.
      {"length beyond the data",
       PenColor(kRed).LengthAs(1000),
       WarningKind::kRecordCut,
       {1000, 4 + static_cast<int64_t>(Square().Encode().size())}},
      // A rounded rectangle's object header and three points take 14 bytes.
      {"fields beyond the length",
       test::RoundRect(Obj(), {0, 0}, {10, 10}, {2, 2}).LengthAs(6),
       WarningKind::kReadPastRecord,
       {6, 14}},
      // Three wide colours claimed in 20 bytes.
      {"colour table cut short",
       Rec(kRecColorTableWide).U16(0).U16(3).Zeros(20),
       WarningKind::kColorTableShort,
       {3, 20, 8}},
      {"colour table head cut short",
       Rec(kRecColorTable).U16(0),
       WarningKind::kRecordTooShort,
       {2, 4}},
      {"colour table beyond entry 255",
       Rec(kRecColorTable).U16(200).U16(60).Zeros(240),
       WarningKind::kColorTableRange,
       {200, 60}},
      {"colour table without entries",
       Rec(kRecColorTable).U16(0).U16(0),
       WarningKind::kColorTableRange,
       {0, 0}},
  };
  // Line records shorter than their value fail before they read.
  struct Short {
    uint8_t type;
    uint32_t length;
    int64_t needed;
  };
  for (const Short& c :
       {Short{kRecPenColor, 3, 4}, Short{kRecPenColorWide, 7, 8}, Short{kRecLineColor2, 3, 4},
        Short{kRecLineColor2Wide, 7, 8}, Short{kRecPenStyle, 1, 2}, Short{kRecLineWord, 1, 2},
        Short{kRecLineSize, 3, 4}, Short{kRecLineSizeWide, 7, 8}, Short{kRecLineBytes, 1, 2}}) {
    cases.push_back({"line record " + std::to_string(c.type),
                     Rec(c.type).Zeros(c.length),
                     WarningKind::kRecordTooShort,
                     {c.length, c.needed}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(c.rec).Add(Square());
    Play(f);
    EXPECT_TRUE(log.Calls("Polygon").empty());  // the figure ended there
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    const PlayWarning& w = warnings.Warnings()[0];
    EXPECT_EQ(w.kind, c.kind);
    EXPECT_EQ(w.values, c.values);
    EXPECT_EQ(w.recordType, c.rec.Encode()[1]);
    // The record after the figure header (its 2 + 2 + 23 bytes).
    EXPECT_EQ(w.recordOffset, 27);
  }
}

TEST_F(Format2Test, PenColourAtTheEndOfTheDataIsCut) {
  Format2Figure f = Figure();
  f.Raw({0x00, kRecPenColor, 0x00, 0x04, 0x10, 0x20});  // announces 4, holds 2
  Play(f);
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordCut);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{4, 2}));
}

// --- attributes ----------------------------------------------------------------------

TEST_F(Format2Test, AttributeRecordsSetThePenAndTheBrush) {
  struct Case {
    const char* name;
    Rec rec;
    const char* objects;  // of the square drawn after it
  };
  const Case cases[] = {
      {"pen colour", PenColor(kRed), "pen 0 1 #ff0000 brush #000000"},
      {"pen colour wide", Rec(kRecPenColorWide).WideColor(0x10, 0x20, 0x30),
       "pen 0 1 #102030 brush #000000"},
      // A wide component above 255 spills into its neighbour.
      {"pen colour wide spilling", Rec(kRecPenColorWide).WideColor(0x100, 0, 0),
       "pen 0 1 #000100 brush #000000"},
      {"pen style 10", Rec(kRecPenStyle).U16(10), "pen 10 1 #000000 brush #000000"},
      {"pen style 11 is 0", Rec(kRecPenStyle).U16(11), kDefaultObjects},
      {"class 3 line record changes nothing but its children play",
       Rec(kRecPenColor).Class(kBackgroundClass).Color(kRed).Child(Rec(kRecPenStyle).U16(3)),
       "pen 3 1 #000000 brush #000000"},
      {"solid fill", FillColor(kGreen), "pen 0 1 #000000 brush #00ff00"},
      {"solid fill wide", Rec(kRecFillWide).U8(0).WideColor(0, 0xFF, 0),
       "pen 0 1 #000000 brush #00ff00"},
      {"class 3 fill goes to the background", FillColor(kRed).Class(kBackgroundClass),
       kDefaultObjects},
      // Kept, and drawing nothing: the record is read whole and the square
      // after it drawn as before.
      {"second line colour", Rec(kRecLineColor2).Color(kBlue), kDefaultObjects},
      {"second line colour wide", Rec(kRecLineColor2Wide).WideColor(1, 2, 3), kDefaultObjects},
      {"line word", Rec(kRecLineWord).U16(0xBEEF), kDefaultObjects},
      {"line size", Rec(kRecLineSize).I16(-3).I16(7), kDefaultObjects},
      {"line size wide", Rec(kRecLineSizeWide).Fixed(2.75).Fixed(-1.5), kDefaultObjects},
      {"line bytes", Rec(kRecLineBytes).Bytes({9, 8}), kDefaultObjects},
      {"fill value", Rec(kRecFillValue).U32(0x12345678), kDefaultObjects},
      {"second fill colour", Rec(kRecFillColor2).Color(kRed), kDefaultObjects},
      {"second fill colour wide", Rec(kRecFillColor2Wide).WideColor(0, 0xFF, 0), kDefaultObjects},
      {"fill style", Rec(kRecFillStyle).U16(4), kDefaultObjects},
      {"class 3 fill style", Rec(kRecFillStyle).Class(kBackgroundClass).U16(4), kDefaultObjects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(c.rec).Add(Square());
    Play(f);
    EXPECT_EQ(SquareObjects(), c.objects);
    EXPECT_TRUE(warnings.Warnings().empty());
  }
}

TEST_F(Format2Test, GradientFillRunsFromTheSecondColourDownToTheFirst) {
  // Gradients of three colours (the third passed over) and of wide colours
  // announcing one (two are read all the same): blue at the top, toward red.
  for (const Rec& fill :
       {Rec(kRecFill).U8(1).U16(3).Color(kRed).Color(kBlue).Color(kGreen),
        Rec(kRecFillWide).U8(1).U16(1).WideColor(0xFF, 0, 0).WideColor(0, 0, 0xFF)}) {
    Format2Figure f = Figure();
    f.Add(fill).Add(Square());
    Play(f);
    const std::vector<std::string> rows = RowColours(log);
    ASSERT_EQ(rows.size(), 10u);  // the square's ten rows
    EXPECT_EQ(rows.front(), "#0000ff");
    EXPECT_EQ(rows.back(), "#e50019");  // 9/10 of the way
    EXPECT_TRUE(warnings.Warnings().empty());
  }
}

TEST_F(Format2Test, DrawingStateStartsFreshInEveryFigure) {
  Format2Figure f = Figure();
  f.Add(PenColor(kRed)).Add(FillColor(kGreen)).Add(BackgroundFill(kRed, kBlue));
  Play(f);
  Play(Figure().Add(ImageState()).Add(Square()));
  EXPECT_EQ(SquareObjects(), kDefaultObjects);
  EXPECT_TRUE(log.Calls("StretchBlt").empty());  // no background gradient either
}

// --- colour tables ------------------------------------------------------------------------

TEST_F(Format2Test, ColourTablesPaddedAfterTheirEntriesAreReadWhole) {
  // Padded after its entries, wide or not: the records after it play.
  Format2Figure f = Figure();
  f.Add(Rec(kRecColorTable).U16(254).U16(2).Color(kRed).Color(kBlue).Zeros(3));
  f.Add(Rec(kRecColorTableWide).U16(0).U16(1).WideColor(1, 2, 3));
  f.Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), kDefaultObjects);
  EXPECT_TRUE(warnings.Warnings().empty());
}

// --- groups --------------------------------------------------------------------------------

TEST_F(Format2Test, AttributeGroupRestoresWhatItsChildrenSet) {
  struct Case {
    uint8_t type;
    const char* after;  // the square's objects after the group
  };
  const Case cases[] = {
      {kRecAttributeGroup, "pen 0 1 #000000 brush #ff0000"},
      {kRecGroup, "pen 0 1 #0000ff brush #00ff00"},
      {kRecTransformGroup, "pen 0 1 #0000ff brush #00ff00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Format2Figure f = Figure();
    f.Add(FillColor(kRed));
    f.Add(
        Rec(c.type).Object(Obj()).Child(FillColor(kGreen)).Child(PenColor(kBlue)).Child(Square()));
    f.Add(Square());
    Play(f);
    const auto polygons = log.Calls("Polygon");
    ASSERT_EQ(polygons.size(), 2u);
    // Inside the group its children's attributes are in force.
    EXPECT_NE(polygons[0].line.find("pen 0 1 #0000ff brush #00ff00"), std::string::npos);
    EXPECT_EQ(SquareObjects(), c.after);
  }
}

TEST_F(Format2Test, GroupTransformAppliesToItsChildrenOnly) {
  Format2Figure f = Figure();
  f.Add(Rec(kRecGroup)
            .Object(Obj().Translate(100, 0))
            .Child(Rec(kRecTransformGroup)
                       .Object(Obj().Scale(2, 2))
                       .Child(Polyline(Obj(), {{10, 20}, {110, 80}}))));
  f.Add(Polyline(Obj(), {{10, 20}, {110, 80}}));
  Play(f);
  const auto lines = log.Calls("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  // Scaled by 2 first, then moved by 100: (10, 20) -> (120, 40), (110, 80) -> (320, 160).
  EXPECT_EQ(lines[0].args, (std::vector<int64_t>{2, 120, 1100 - 40, 320, 1100 - 160}));
  EXPECT_EQ(lines[1].args, (std::vector<int64_t>{2, 10, 1100 - 20, 110, 1100 - 80}));
}

TEST_F(Format2Test, GroupWithAHeaderPastItsDataEndsTheFigure) {
  // The translation the flags announce is missing from the group's 3 bytes:
  // its 12 bytes are read from the child's, and the group has read past its
  // length. At the end of the figure the same header is cut.
  Format2Figure f = Figure();
  f.Add(Rec(kRecGroup).Bytes({0x02, 0x00, 0x01}).Child(Square()));
  Play(f);
  EXPECT_TRUE(log.Records().empty());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kReadPastRecord);
  EXPECT_EQ(warnings.Warnings()[0].recordType, kRecGroup);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{3, 14}));

  f = Figure();
  f.Raw({0x00, kRecGroup, 0x00, 0x03, 0x02, 0x00, 0x01});
  Play(f);
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordCut);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{3, 3}));
}

TEST_F(Format2Test, ChildrenTheDataDoesNotHoldAreSaidOnceByTheirParent) {
  Format2Figure f = Figure();
  f.Add(Rec(kRecGroup).Object(Obj()).Child(Square()).ChildCountAs(3));
  Play(f);
  EXPECT_EQ(log.Calls("Polygon").size(), 1u);
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kChildrenMissing);
  EXPECT_EQ(warnings.Warnings()[0].recordType, kRecGroup);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{3, 1}));
}

// --- nesting ----------------------------------------------------------------------------------

// `depth` groups, one inside the other, the innermost holding `inner`.
std::vector<uint8_t> NestedGroups(int depth, const Rec& inner) {
  // Writes the bytes in one flat run, as a child follows straight after its parent's data. That
  // way a depth of 100000 needs no nested Rec objects.
  std::vector<uint8_t> out;
  for (int i = 0; i < depth; ++i) {
    // One group takes 6 bytes: class 0, the type, 1 child, a length of 2 and the empty object
    // header as those two bytes.
    for (uint8_t b :
         {uint8_t{0}, uint8_t{kRecGroup}, uint8_t{1}, uint8_t{2}, uint8_t{0}, uint8_t{0}})
      out.push_back(b);
  }
  for (uint8_t b : inner.Encode()) out.push_back(b);
  return out;
}

TEST_F(Format2Test, NestingIsBoundedAndSaid) {
  struct Case {
    int groups;  // the square sits one level below the innermost group
    bool played;
  };
  const Case cases[] = {{kMaxNesting - 1, true}, {kMaxNesting, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    std::vector<uint8_t> records = Figure().Records();
    for (uint8_t b : NestedGroups(c.groups, Square())) records.push_back(b);
    PlayBytes(records);
    EXPECT_EQ(log.Calls("Polygon").size(), c.played ? 1u : 0u);
    if (c.played) {
      EXPECT_TRUE(warnings.Warnings().empty());
    } else {
      ASSERT_EQ(warnings.Warnings().size(), 1u);
      EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kNestingCap);
      EXPECT_EQ(warnings.Warnings()[0].values[0], kMaxNesting);
      // Where the record that would nest too deep starts.
      EXPECT_EQ(warnings.Warnings()[0].recordOffset, 27 + 6 * kMaxNesting);
    }
  }
}

// --- alternatives ---------------------------------------------------------------------------

// An alternatives record with entries of the given kinds; each child carries a
// prefix word, prefix bytes, then its records.
Rec Alternatives(std::vector<uint8_t> kinds, Obj header = Obj()) {
  Rec r(kRecAlternatives);
  // The data is the object header, two points, the number of entries and then 8 bytes for each
  // entry, the first of which is the kind.
  r.Object(header).Point(0, 0).Point(0, 0).U16(static_cast<uint16_t>(kinds.size()));
  for (uint8_t k : kinds) r.U8(k).Zeros(7);
  return r;
}
Rec Alternative(std::vector<Rec> records, std::vector<uint8_t> prefix = {}) {
  Rec child(0);
  // The records are stored as the child's data, not as its children. They start after a word with
  // the prefix length and the prefix itself, so an empty prefix still costs 2 bytes.
  child.U16(static_cast<uint16_t>(prefix.size())).Bytes(prefix);
  for (const Rec& r : records) child.Bytes(r.Encode());
  return child;
}

TEST_F(Format2Test, AlternativesPlayOnlyTheChosenChildWithTheRecordTransform) {
  Format2Figure f = Figure();
  f.Add(Alternatives({1, 2}, Obj().Translate(100, 0))
            .Child(Alternative({PenColor(kRed), Polyline(Obj(), {{0, 0}, {10, 10}})}))
            .Child(Alternative({PenColor(kBlue), Polyline(Obj(), {{10, 20}, {110, 80}})},
                               {0xAA, 0xBB, 0xCC})));
  f.Add(FillColor(kGreen)).Add(Square());  // the records after it play as usual
  Play(f);
  EXPECT_TRUE(warnings.Warnings().empty());
  const auto lines = log.Calls("Polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].args, (std::vector<int64_t>{2, 110, 1100 - 20, 210, 1100 - 80}));
  EXPECT_NE(lines[0].line.find("pen 0 1 #0000ff"), std::string::npos);
  // The square is not moved: the transform ended with the alternative.
  EXPECT_EQ(LastArgs("Polygon"), (std::vector<int64_t>{4, 0, 1100, 10, 1100, 10, 1090, 0, 1090}));
  EXPECT_EQ(SquareObjects(), "pen 0 1 #0000ff brush #00ff00");
}

TEST_F(Format2Test, AlternativesWithoutKind2PlayAllChildrenAsRecords) {
  Format2Figure f = Figure();
  f.Add(Alternatives({1, 3}).Child(PenColor(kRed)).Child(FillColor(kGreen)));
  f.Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #00ff00");
}

TEST_F(Format2Test, AlternativeClaimingMoreThanIsLeftPlaysWhatIsThereAndEnds) {
  Format2Figure f = Figure();
  f.Add(Alternatives({2}).Child(Alternative({PenColor(kRed)}).LengthAs(5000)));
  // Inside the claimed length: played as part of it.
  f.Add(FillColor(kGreen)).Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #00ff00");
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordCut);
  EXPECT_EQ(warnings.Warnings()[0].values[0], 5000 - 2);  // after the prefix word
}

// --- text objects ------------------------------------------------------------------------------

class Format2TextObjects : public Format2Test {
 protected:
  Format2TextObjects() { options.textSink = &sink; }
  test::KeepingSink sink;
};

TEST_F(Format2TextObjects, FrameCornersExchangeTheirYValues) {
  Format2Figure f = Figure();
  f.Add(TextInFrame(10, 20, 110, 80, Obj().Rotate(30, 1, 2, 0, 0))
            .Child(TextData(test::Cat({test::FontSize(150), test::Text("x")}))));
  Play(f);
  ASSERT_EQ(sink.records.size(), 1u);
  // (10, 20) and (110, 80) give the corners (10, 80) and (110, 20); m22 = 2.
  EXPECT_EQ(sink.records[0].frame, (gdi::Rect{10, 1100 - 160, 110, 1100 - 40}));
  const test::SeenRun& run = sink.records[0].lines[0].runs[0];
  EXPECT_EQ(run.escapement, 300);  // the object's 30 degrees
  EXPECT_EQ(run.pointSize, 60);    // 150 units are 30 points, twice as high
}

TEST_F(Format2TextObjects, AnchoredTextGetsAWideFrameAroundItsAnchor) {
  Format2Figure f = Figure();
  f.Add(Rec(kRecTextAtPoint)
            .Object(Obj().Scale(1, 0.5))
            .U16(0)
            .Point(100, 300)
            .Zeros(6)
            .Child(TextData(test::Cat({test::FontSize(200), test::Text("x")}))));
  Play(f);
  ASSERT_EQ(sink.records.size(), 1u);
  // Corners (100, 350) and (20100, 150), mapped with m22 = 0.5.
  EXPECT_EQ(sink.records[0].frame, (gdi::Rect{100, 1100 - 175, 20100, 1100 - 75}));
  const test::SeenRun& run = sink.records[0].lines[0].runs[0];
  EXPECT_EQ(run.escapement, 0);
  EXPECT_EQ(run.pointSize, 20);  // 200 units are 40 points: half as high
}

TEST_F(Format2TextObjects, TextDataIsConsumedAndPlayGoesOn) {
  for (int32_t flags : {0, int32_t{kPlayNoText}}) {
    SCOPED_TRACE(flags);
    sink.records.clear();
    options.playFlags = flags;
    Format2Figure f = Figure();
    f.Add(TextInFrame(0, 0, 100, 100).Child(TextData({'H', 'i', 0x80, '!'})));
    f.Add(PenColor(kRed)).Add(Square());
    Play(f);
    EXPECT_EQ(sink.records.size(), flags == 0 ? 1u : 0u);
    EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #000000");
    EXPECT_TRUE(warnings.Warnings().empty());
  }
}

TEST_F(Format2TextObjects, TextDataTheFigureDoesNotHoldOrTooLongFailsItsObject) {
  // All of it there, but more than the text layer decodes: the record is
  // refused before its text is copied. Or claiming more than the figure holds.
  struct Case {
    const char* name;
    Rec text;
    bool played;
    WarningKind kind;
  };
  const std::vector<uint8_t> longest(text::kMaxTextRecordSize, 'a');
  const std::vector<uint8_t> tooLong(text::kMaxTextRecordSize + 1, 'a');
  const Case cases[] = {
      {"the longest decoded", TextData(longest), true, {}},
      {"one byte longer", TextData(tooLong), false, WarningKind::kRecordTooLong},
      {"longer than the figure", TextData({'H', 'i'}).LengthAs(0x7FFFFFF0), false,
       WarningKind::kRecordCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(TextInFrame(0, 0, 100, 100).Child(c.text));
    f.Add(Square());
    Play(f);
    EXPECT_EQ(log.Calls("Polygon").size(), c.played ? 1u : 0u);
    if (c.played) {
      EXPECT_TRUE(warnings.Warnings().empty());
    } else {
      ASSERT_EQ(warnings.Warnings().size(), 1u);
      EXPECT_EQ(warnings.Warnings()[0].kind, c.kind);
      EXPECT_EQ(warnings.Warnings()[0].recordType, kRecTextData);
    }
  }
}

// --- image state and background
// -------------------------------------------------------------------

TEST_F(Format2Test, ImageStateSkipsTheRestOfItsData) {
  Format2Figure f = Figure();
  f.Add(Rec(kRecImageState).U8(0).U32(0x80000001).Bytes({0x00, kRecPenColor, 0x00}));
  f.Add(PenColor(kRed)).Add(Square());
  Play(f);
  EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #000000");
  EXPECT_TRUE(warnings.Warnings().empty());
}

TEST_F(Format2Test, BackgroundIsDrawnOnlyForTheFirstFigureWithAGradient) {
  struct Case {
    const char* name;
    bool skipBackground;
    Rec fill;
    size_t blits;
  };
  const Case cases[] = {
      {"first figure", false, BackgroundFill(kRed, kBlue), 1},
      {"later figure of the slide", true, BackgroundFill(kRed, kBlue), 0},
      {"solid background fill", false, FillColor(kRed).Class(kBackgroundClass), 0},
      {"gradient of the shapes' fill", false, Rec(kRecFill).U8(1).U16(2).Color(kRed).Color(kBlue),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.skipBackground = c.skipBackground;
    Format2Figure f = Figure();
    f.Add(c.fill).Add(ImageState());
    Play(f, gdi::Rect{0, 0, 400, 300});
    EXPECT_EQ(log.Calls("StretchBlt").size(), c.blits);
  }
  // The one drawn: the gradient, red at the top, in a bitmap stretched into
  // the target.
  options.skipBackground = false;
  GradientCache backgrounds;
  options.backgrounds = &backgrounds;
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState());
  Play(f, gdi::Rect{0, 0, 400, 300});
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 8),
            (std::vector<int64_t>{0, 0, 400, 300, 0, 0, 400, 300}));
  const auto rows = log.Calls("FillRect");
  ASSERT_EQ(rows.size(), 300u);  // painted into the bitmap, row by row
  EXPECT_NE(rows[0].line.find("brush #ff0000"), std::string::npos) << rows[0].line;
  EXPECT_EQ(rows[0].context.rfind("mem", 0), 0u);
  EXPECT_TRUE(backgrounds.HasBitmap());  // the bitmap is kept where the options say
  Play(f, gdi::Rect{0, 0, 400, 300});
  EXPECT_TRUE(log.Calls("FillRect").empty());  // and drawn again from there
  EXPECT_EQ(log.Calls("StretchBlt").size(), 1u);
}

}  // namespace
}  // namespace qsx::player
