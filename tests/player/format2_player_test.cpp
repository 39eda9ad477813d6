/*
 * Plays hand-built record streams and checks what the player makes of them, from the figure header
 * through attributes, groups and text to the background. Play goes from the header to the records
 * and their children and stops at a fault, whose code lands in the probe while status stays
 * kPlayed. Many tests therefore put a telltale record, often a pen or fill colour, behind the one
 * in question and look at whether it took effect. Device output is read from the log. Figure y
 * values grow upwards: with the unit box, a device y is 1100 minus the figure's y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/figure_player.h"
#include "support/player_fixture.h"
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
using test::Rec;
using test::TextInFrame;

// A background gradient for record 57: a class-3 fill record.
Rec BackgroundFill(gdi::ColorRef top, gdi::ColorRef bottom) {
  // The 1 marks a gradient and the 2 is the number of colours that follow. Class 3 sends the fill
  // to the background instead of the shapes.
  return Rec(kRecFill).Class(kBackgroundClass).U8(1).U16(2).Color(top).Color(bottom);
}

// --- the figure header ---------------------------------------------------------

TEST_F(Format2Test, HeaderFaultsEndTheFigure) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    PlayError code;
  };
  // The first case has a full 23 bytes, so only its type is wrong. A fifth byte of 1 makes a
  // header wide, and 38 bytes, ample for a narrow one, are then too few.
  const Case cases[] = {
      {"first record not a header", Rec(5).Zeros(23).Encode(), PlayError::kNotAFigureHeader},
      {"header data of 22 bytes", Rec(kRecFigureHeader).Zeros(22).Encode(),
       PlayError::kShortHeader},
      {"wide header of 38 bytes", Rec(kRecFigureHeader).Zeros(4).U8(1).Zeros(33).Encode(),
       PlayError::kShortHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    std::vector<uint8_t> records = c.header;
    // A background after the header would show if anything were played.
    for (uint8_t b : BackgroundFill(kRed, kBlue).Encode()) records.push_back(b);
    // The fill alone draws nothing; the background appears when the image state record is played,
    // so both are needed to make the check on the log meaningful.
    for (uint8_t b : ImageState().Encode()) records.push_back(b);
    PlayBytes(records);
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(probe.errorCode, c.code);
    EXPECT_TRUE(log.Records().empty());
  }
}

TEST_F(Format2Test, EmptyOrCutFigureDrawsNothingWithoutACode) {
  // The second case announces 0x17 = 23 bytes and holds 2. Data that stops early ends play without
  // a code, unlike a header that itself announces too few bytes.
  const std::vector<uint8_t> cases[] = {
      {},
      {0x00, kRecFigureHeader, 0x00, 0x17, 0x00, 0x00},  // cut inside the header data
      {0x00, kRecFigureHeader, 0xFF},                    // cut inside the child count
  };
  for (const auto& records : cases) {
    SCOPED_TRACE(::testing::PrintToString(records));
    PlayBytes(records);
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(probe.errorCode, PlayError::kNone);
    EXPECT_TRUE(log.Records().empty());
  }
}

TEST_F(Format2Test, TallerSecondBoxReplacesTheFirst) {
  // A header carries two boxes and the height decides: 600 beats 500 although the second box is
  // narrower.
  Format2Figure f;
  f.Header({0, 0, 1000, 500}, {0, 0, 800, 600});
  Play(f);
  EXPECT_EQ(probe.figureBox, (gdi::Rect{0, 0, 800, 600}));
  f.Header({0, 0, 800, 600}, {0, 0, 1000, 500});
  Play(f);
  EXPECT_EQ(probe.figureBox, (gdi::Rect{0, 0, 800, 600}));
}

TEST_F(Format2Test, ScaleFitsBothDirectionsWithAMargin) {
  Play(Figure({0, 0, 1000, 500}), gdi::Rect{0, 0, 400, 200});
  EXPECT_FLOAT_EQ(probe.scale, 2.75f);  // max(500 * 1.1 / 200, 1000 * 1.1 / 400)
  // The target is again 400 x 200, only moved by 50. The width asks for just 100 * 1.1 / 400 =
  // 0.275, so the height's larger value is taken and the whole box fits.
  Play(Figure({0, 0, 100, 500}), gdi::Rect{50, 50, 450, 250});
  EXPECT_FLOAT_EQ(probe.scale, 2.75f);  // by the height alone
}

TEST_F(Format2Test, WideHeaderReadsItsBoxesAsFixedPoint) {
  Format2Figure f;
  f.WideHeader({-3, 0, 1000, 500});
  Play(f);
  EXPECT_EQ(probe.wideCoordinates, 1);
  EXPECT_EQ(probe.figureBox, (gdi::Rect{-3, 0, 1000, 500}));
  EXPECT_EQ(probe.errorCode, PlayError::kNone);
}

TEST_F(Format2Test, NothingIsDrawnWithoutAFiniteScale) {
  struct Case {
    const char* name;
    Box box;
    gdi::Rect target;
  };
  // The scale is the box's size over the target's. A target without width or height would divide
  // by zero, an inverted one gives a negative value and an empty box gives 0; each is refused with
  // the same code.
  const Case cases[] = {
      {"target without width", kUnitBox, {10, 10, 10, 500}},
      {"target without height", kUnitBox, {10, 10, 500, 10}},
      {"inverted target", kUnitBox, {500, 500, 10, 10}},
      {"box without size", {0, 0, 0, 0}, kUnitTarget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format2Figure f = Figure(c.box);
    f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState());
    Play(f, c.target);
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(probe.errorCode, PlayError::kNoScale);
    EXPECT_TRUE(log.Records().empty());
  }
}

TEST_F(Format2Test, UnknownGenerationDrawsNothing) {
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState());
  // An unknown generation is refused through the status, not through the error code.
  PlayRecords(f.Records(), 3);
  EXPECT_EQ(status, kUnknownGeneration);
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(Format2Test, FailingHeaderChildEndsTheFigureWithCode4) {
  Format2Figure f = Figure();
  // The child is read before the records after the header, so its fault keeps the pen colour at 0.
  // The code names the header child, not the short pen colour beneath it.
  f.HeaderChild(Rec(kRecPenColor).Bytes({1, 2}));  // too short
  f.Add(PenColor(kRed));
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kHeaderChild);
  EXPECT_EQ(probe.attributes.penColor, 0u);
}

TEST_F(Format2Test, HeaderChildrenAndPaddingArePlayedAndSkipped) {
  Format2Figure f = Figure();
  // The 5 extra bytes belong to the header's data. Its children start only after them, so without
  // the skip the pen record would be read 5 bytes too early.
  f.HeaderPadding(5).HeaderChild(PenColor(kRed));
  f.Add(FillColor(kGreen));
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kNone);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
}

// --- the record loop -------------------------------------------------------------

TEST_F(Format2Test, EndRecordStopsPlayAlsoInsideAGroup) {
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue));
  // The end record reaches past its own level: the pen beside it in the group, the fill after the
  // group and the image state that would draw the background are all left out.
  f.Add(Rec(kRecGroup).Object(Obj()).Child(Rec(kRecEnd)).Child(PenColor(kRed)));
  f.Add(FillColor(kGreen)).Add(ImageState());
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, 0u);
  EXPECT_EQ(probe.attributes.fill.color, 0u);
  EXPECT_EQ(log.Calls("StretchBlt").size(), 0u);
}

TEST_F(Format2Test, UnknownRecordIsSkippedWithItsDataAndItsChildrenPlay) {
  Format2Figure f = Figure();
  // Children follow their parent's data, so the skip must end exactly at the pen record even
  // though the player does nothing with the type.
  f.Add(Rec(30).Bytes({0x25, 0x00, 0x04, 0x01}).Child(PenColor(kRed)));  // data looks like a record
  f.Add(Rec(kRecFigureHeader).Zeros(23).Child(FillColor(kGreen)));       // a second header too
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
}

TEST_F(Format2Test, LengthsInAllVariableForms) {
  Format2Figure f = Figure();
  // A small length may be written in a longer form. The same 4 bytes of colour come with a 3-byte
  // and a 5-byte form, and the reader has to step over the whole form to find the data.
  f.Add(PenColor(kRed).VarForm(3));
  f.Add(FillColor(kGreen).VarForm(5));
  f.Add(Rec(30).Zeros(300).Child(Rec(kRecPenStyle).U16(2)));  // a 3-byte length by size
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
  EXPECT_EQ(probe.attributes.penStyle, 2);
}

TEST_F(Format2Test, LengthBeyondTheDataEndsTheFigure) {
  Format2Figure f = Figure();
  f.Add(PenColor(kRed).LengthAs(1000));  // read, then the skip of its rest fails
  f.Raw({0x00});
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  // The 4 colour bytes are read, but 996 more cannot be skipped. The failed skip leaves the
  // position where it was, in front of the single byte that is left.
  EXPECT_EQ(probe.cursor.readPos, data.data() + data.size() - 1);
}

// --- attributes ----------------------------------------------------------------------

TEST_F(Format2Test, AttributeRecordsSetTheirState) {
  struct Case {
    const char* name;
    Rec rec;
    std::function<void(const FigurePlayer::Probe&)> check;
  };
  // A colour's first part ends up in the lowest byte: 0x10, 0x20, 0x30 becomes 0x302010. Pen style
  // 10 is still accepted, while 11 leaves style 0.
  const Case cases[] = {
      {"pen colour", PenColor(kRed), [](auto& p) { EXPECT_EQ(p.attributes.penColor, kRed); }},
      {"pen colour wide", Rec(kRecPenColorWide).WideColor(0x10, 0x20, 0x30),
       [](auto& p) { EXPECT_EQ(p.attributes.penColor, 0x302010u); }},
      {"second line colour", Rec(kRecLineColor2).Color(kBlue),
       [](auto& p) { EXPECT_EQ(p.attributes.lineColor2, kBlue); }},
      {"second line colour wide", Rec(kRecLineColor2Wide).WideColor(1, 2, 3),
       [](auto& p) { EXPECT_EQ(p.attributes.lineColor2, 0x030201u); }},
      {"pen style 10", Rec(kRecPenStyle).U16(10),
       [](auto& p) { EXPECT_EQ(p.attributes.penStyle, 10); }},
      {"pen style 11", Rec(kRecPenStyle).U16(11),
       [](auto& p) { EXPECT_EQ(p.attributes.penStyle, 0); }},
      {"line word", Rec(kRecLineWord).U16(0xBEEF),
       [](auto& p) { EXPECT_EQ(p.attributes.lineWord, 0xBEEF); }},
      {"line size", Rec(kRecLineSize).I16(-3).I16(7),
       [](auto& p) {
         EXPECT_EQ(p.attributes.lineSize, (std::array<int16_t, 2>{-3, 7}));
       }},
      {"line size wide", Rec(kRecLineSizeWide).Fixed(2.75).Fixed(-1.5),
       [](auto& p) {
         // Fixed values are rounded down, not towards zero: 2.75 becomes 2 and -1.5 becomes -2.
         EXPECT_EQ(p.attributes.lineSize, (std::array<int16_t, 2>{2, -2}));
       }},
      {"line bytes", Rec(kRecLineBytes).Bytes({9, 8}),
       [](auto& p) {
         EXPECT_EQ(p.attributes.lineBytes, (std::array<uint8_t, 2>{9, 8}));
       }},
      {"class 3 line record changes nothing",
       Rec(kRecPenColor).Class(kBackgroundClass).Color(kRed).Child(Rec(kRecPenStyle).U16(3)),
       [](auto& p) {
         EXPECT_EQ(p.attributes.penColor, 0u);
         EXPECT_EQ(p.attributes.penStyle, 3);  // its children still play
       }},
      {"solid fill", FillColor(kGreen),
       [](auto& p) {
         EXPECT_EQ(p.attributes.fill.gradient, 0);
         EXPECT_EQ(p.attributes.fill.color, kGreen);
       }},
      {"gradient fill", Rec(kRecFill).U8(1).U16(3).Color(kRed).Color(kBlue).Color(kGreen),
       [](auto& p) {
         EXPECT_EQ(p.attributes.fill.gradient, 1);
         EXPECT_EQ(p.attributes.fill.gradientColor1, kRed);
         EXPECT_EQ(p.attributes.fill.gradientColor2, kBlue);
       }},
      {"wide gradient announcing one colour reads two",
       Rec(kRecFillWide).U8(1).U16(1).WideColor(0xFF, 0, 0).WideColor(0, 0, 0xFF),
       [](auto& p) {
         // Both colours are read although the count says 1, so the gradient has its two ends.
         EXPECT_EQ(p.attributes.fill.gradientColor1, kRed);
         EXPECT_EQ(p.attributes.fill.gradientColor2, kBlue);
       }},
      {"fill value", Rec(kRecFillValue).U32(0x12345678),
       [](auto& p) { EXPECT_EQ(p.attributes.fill.fillValue, 0x12345678u); }},
      {"second fill colour", Rec(kRecFillColor2).Color(kRed),
       [](auto& p) { EXPECT_EQ(p.attributes.fill.color2, kRed); }},
      {"second fill colour wide", Rec(kRecFillColor2Wide).WideColor(0, 0xFF, 0),
       [](auto& p) { EXPECT_EQ(p.attributes.fill.color2, kGreen); }},
      {"fill style", Rec(kRecFillStyle).U16(4),
       [](auto& p) { EXPECT_EQ(p.attributes.fill.style, 4); }},
      {"class 3 fill goes to the background", FillColor(kRed).Class(kBackgroundClass),
       [](auto& p) {
         EXPECT_EQ(p.backgroundFill.color, kRed);
         EXPECT_EQ(p.attributes.fill.color, 0u);
       }},
      {"class 3 fill style", Rec(kRecFillStyle).Class(kBackgroundClass).U16(4),
       [](auto& p) {
         EXPECT_EQ(p.backgroundFill.style, 4);
         EXPECT_EQ(p.attributes.fill.style, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(c.rec).Add(Rec(30));  // the record after it still plays
    Play(f);
    EXPECT_EQ(probe.errorCode, PlayError::kNone);
    c.check(probe);
  }
}

TEST_F(Format2Test, DrawingStateStartsFreshInEveryFigure) {
  Format2Figure f = Figure();
  // Pen, fill and background fill are each set away from their start values, so anything carried
  // into the second, empty figure would show.
  f.Add(PenColor(kRed)).Add(FillColor(kGreen)).Add(FillColor(kRed).Class(kBackgroundClass));
  Play(f);
  Play(Figure());
  EXPECT_EQ(probe.attributes.penColor, 0u);
  EXPECT_EQ(probe.attributes.fill.color, 0u);
  EXPECT_EQ(probe.attributes.fill.gradientColor1, 0xFFFFFFu);
  EXPECT_EQ(probe.attributes.lineColor2, 0xFFFFFFu);
  EXPECT_EQ(probe.backgroundFill.color, 0xFFFFFFu);
  EXPECT_EQ(probe.backgroundFill.gradient, 0);
}

TEST_F(Format2Test, ShortLineRecordsFailWithTheirCode) {
  struct Case {
    uint8_t type;
    size_t length;
    PlayError code;
  };
  // Each length ends inside the value: a line size is two 16-bit numbers, 4 bytes, and gets 3. The
  // narrow and wide forms of a record share one code.
  const Case cases[] = {
      {kRecPenColor, 3, PlayError::kShortPenColor},
      {kRecPenColorWide, 7, PlayError::kShortPenColor},
      {kRecLineColor2, 3, PlayError::kShortLineColor2},
      {kRecLineColor2Wide, 7, PlayError::kShortLineColor2},
      {kRecPenStyle, 1, PlayError::kShortPenStyle},
      {kRecLineWord, 1, PlayError::kShortLineWord},
      {kRecLineSize, 3, PlayError::kShortLineSize},
      {kRecLineSizeWide, 7, PlayError::kShortLineSize},
      {kRecLineBytes, 1, PlayError::kShortLineBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Format2Figure f = Figure();
    f.Add(Rec(c.type).Zeros(c.length)).Add(FillColor(kGreen));
    Play(f);
    EXPECT_EQ(probe.errorCode, c.code);
    EXPECT_EQ(probe.attributes.fill.color, 0u);  // the figure ended there
  }
}

TEST_F(Format2Test, PenColourAtTheEndOfTheDataFails) {
  Format2Figure f = Figure();
  // Here the announced length is right and the data itself runs out. The colour is taken whole or
  // not at all, so the two bytes present do not reach the pen.
  f.Raw({0x00, kRecPenColor, 0x00, 0x04, 0x10, 0x20});  // announces 4, holds 2
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kShortPenColor);
  EXPECT_EQ(probe.attributes.penColor, 0u);
}

// --- colour tables ------------------------------------------------------------------------

TEST_F(Format2Test, ColorTableRecords) {
  struct Case {
    const char* name;
    Rec rec;
    PlayError code;
  };
  // 200 + 60 = 260 passes the 256 entries of the table, and its 240 bytes of data are complete, so
  // only the range can fail. A count of 0 is a range fault too.
  const Case cases[] = {
      {"wide entries cut short", Rec(kRecColorTableWide).U16(0).U16(3).Zeros(20),
       PlayError::kShortColorTable},
      {"head cut short", Rec(kRecColorTable).U16(0), PlayError::kShortColorTable},
      {"beyond entry 255", Rec(kRecColorTable).U16(200).U16(60).Zeros(240),
       PlayError::kColorTableRange},
      {"no entries", Rec(kRecColorTable).U16(0).U16(0), PlayError::kColorTableRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(c.rec).Add(PenColor(kRed));
    Play(f);
    EXPECT_EQ(probe.errorCode, c.code);
    EXPECT_EQ(probe.attributes.penColor, 0u);
  }

  Format2Figure f = Figure();
  // 254 + 2 = 256 is the last range that fits. The 3 bytes behind the colours are skipped.
  f.Add(Rec(kRecColorTable).U16(254).U16(2).Color(kRed).Color(kBlue).Zeros(3));
  f.Add(Rec(kRecColorTableWide).U16(0).U16(1).WideColor(1, 2, 3));
  f.Add(PenColor(kRed));
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kNone);
  EXPECT_EQ(probe.image.colorTable[254].red, 0xFF);
  EXPECT_EQ(probe.image.colorTable[255].blue, 0xFF);
  EXPECT_EQ(probe.image.colorTable[0].green, 2);
  EXPECT_EQ(probe.attributes.penColor, kRed);

  Play(Figure());  // every figure starts with an empty table
  EXPECT_EQ(probe.image.colorTable[254].red, 0);
}

// --- groups --------------------------------------------------------------------------------

TEST_F(Format2Test, AttributeGroupRestoresWhatItsChildrenSet) {
  struct Case {
    uint8_t type;
    gdi::ColorRef fillAfter;
    gdi::ColorRef penAfter;
  };
  // Before the group the fill is red and the pen 0; inside they become green and blue. Only the
  // attribute group puts the old values back, while the other two let the children's settings
  // last.
  const Case cases[] = {
      {kRecAttributeGroup, kRed, 0},
      {kRecGroup, kGreen, kBlue},
      {kRecTransformGroup, kGreen, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Format2Figure f = Figure();
    f.Add(FillColor(kRed));
    f.Add(Rec(c.type).Object(Obj()).Child(FillColor(kGreen)).Child(PenColor(kBlue)));
    Play(f);
    EXPECT_EQ(probe.attributes.fill.color, c.fillAfter);
    EXPECT_EQ(probe.attributes.penColor, c.penAfter);
  }
}

TEST_F(Format2Test, GroupTransformAppliesToItsChildrenOnly) {
  Format2Figure f = Figure();
  f.Add(Rec(kRecGroup)
            .Object(Obj().Translate(100, 0))
            .Child(Rec(kRecTransformGroup)
                       .Object(Obj().Scale(2, 2))
                       .Child(TextInFrame(10, 20, 110, 80))));
  Play(f);
  // Scaled by 2 first, then moved by 100: x 10..110 -> 120..320, y 20..80 -> 40..160.
  EXPECT_EQ(probe.textState.textFrame, (gdi::Rect{120, 1100 - 160, 320, 1100 - 40}));
  EXPECT_EQ(probe.transform, Transform{});

  f = Figure();
  // A group without children: its move must not reach the text that follows as a sibling. y 80 and
  // 20 stay plain and give 1100 - 80 = 1020 and 1080.
  f.Add(Rec(kRecGroup).Object(Obj().Translate(100, 0))).Add(TextInFrame(10, 20, 110, 80));
  Play(f);
  EXPECT_EQ(probe.textState.textFrame, (gdi::Rect{10, 1020, 110, 1080}));
}

TEST_F(Format2Test, GroupWithUnreadableHeaderEndsTheFigure) {
  Format2Figure f = Figure();
  // The first two bytes are the flags of the object header and announce a translation, of which
  // only one byte is there. A group whose transform cannot be read does not play its children.
  f.Add(Rec(kRecGroup).Bytes({0x02, 0x00, 0x01}).Child(PenColor(kRed)));  // translation missing
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, 0u);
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

TEST_F(Format2Test, NestingIsBounded) {
  struct Case {
    int groups;  // the pen record sits one level below the innermost group
    bool played;
  };
  // kMaxNesting - 1 groups put the pen on the last level allowed, and one more group puts it
  // beyond. At 100000 the player must stop with a code instead of following the nesting down until
  // the stack runs out.
  const Case cases[] = {{kMaxNesting - 1, true}, {kMaxNesting, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    std::vector<uint8_t> records = Figure().Records();
    for (uint8_t b : NestedGroups(c.groups, PenColor(kRed))) records.push_back(b);
    PlayBytes(records);
    EXPECT_EQ(probe.attributes.penColor, c.played ? kRed : 0u);
    EXPECT_EQ(probe.errorCode, c.played ? PlayError::kNone : PlayError::kTooDeep);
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
  f.Add(
      Alternatives({1, 2}, Obj().Translate(100, 0))
          .Child(Alternative({PenColor(kRed), TextInFrame(0, 0, 10, 10)}))
          .Child(Alternative({PenColor(kBlue), TextInFrame(10, 20, 110, 80)}, {0xAA, 0xBB, 0xCC})));
  f.Add(FillColor(kGreen));  // the records after it play as usual
  // The second entry has kind 2, so the second child is chosen. Its 3 prefix bytes are stepped
  // over, and its frame moves by the record's 100: x 10 to 110 becomes 110 to 210.
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kNone);
  EXPECT_EQ(probe.attributes.penColor, kBlue);
  EXPECT_EQ(probe.textState.textFrame, (gdi::Rect{110, 1020, 210, 1080}));
  EXPECT_EQ(probe.transform, Transform{});
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
}

TEST_F(Format2Test, AlternativesWithoutKind2PlayAllChildrenAsRecords) {
  Format2Figure f = Figure();
  // With no entry of kind 2 nothing is chosen: the children are read as ordinary records without a
  // prefix, and both take effect.
  f.Add(Alternatives({1, 3}).Child(PenColor(kRed)).Child(FillColor(kGreen)));
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
}

TEST_F(Format2Test, AlternativeClaimingMoreThanIsLeftPlaysWhatIsThereAndEnds) {
  Format2Figure f = Figure();
  // The claim of 5000 bytes is cut to what the figure still holds, rather than failing the record.
  f.Add(Alternatives({2}).Child(Alternative({PenColor(kRed)}).LengthAs(5000)));
  f.Add(FillColor(kGreen));  // inside the claimed length: played as part of it
  Play(f);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.attributes.fill.color, kGreen);
  EXPECT_EQ(probe.cursor.readPos, data.data() + data.size());
}

// --- text objects ------------------------------------------------------------------------------

TEST_F(Format2Test, FrameCornersExchangeTheirYValues) {
  Format2Figure f = Figure();
  // The frame itself is not turned: the angle is kept apart as a fixed-point value, and the
  // corners are only scaled. y 80 becomes 160 and 20 becomes 40.
  f.Add(TextInFrame(10, 20, 110, 80, Obj().Rotate(30, 1, 2, 0, 0)));
  Play(f);
  // (10, 20) and (110, 80) give the corners (10, 80) and (110, 20); m22 = 2.
  EXPECT_EQ(probe.textState.textFrame, (gdi::Rect{10, 1100 - 160, 110, 1100 - 40}));
  EXPECT_EQ(probe.textAngle, 30 * kFixedOne);
  EXPECT_EQ(probe.textState.textScaleY, 2 * kFixedOne);
}

TEST_F(Format2Test, AnchoredTextGetsAWideFrameAroundItsAnchor) {
  Format2Figure f = Figure();
  // Text at a point brings no frame, so one is made that is 20000 wide and reaches from 50 above
  // the anchor's y of 300 to 150 below it. Halved, 350 and 150 give 175 and 75.
  f.Add(Rec(kRecTextAtPoint).Object(Obj().Scale(1, 0.5)).U16(0).Point(100, 300).Zeros(6));
  Play(f);
  // Corners (100, 350) and (20100, 150), mapped with m22 = 0.5.
  EXPECT_EQ(probe.textState.textFrame, (gdi::Rect{100, 1100 - 175, 20100, 1100 - 75}));
  EXPECT_EQ(probe.textState.textScaleY, kFixedOne / 2);
  EXPECT_EQ(probe.textAngle, 0);
}

TEST_F(Format2Test, TextDataIsConsumedAndPlayGoesOn) {
  for (int32_t flags : {0, int32_t{kPlayNoText}}) {
    SCOPED_TRACE(flags);
    // With kPlayNoText the data must be consumed in just the same way, or the pen record behind it
    // would be missed.
    options.playFlags = flags;
    Format2Figure f = Figure();
    f.Add(TextInFrame(0, 0, 100, 100).Child(Rec(kRecTextData).Bytes({'H', 'i', 0x80, '!'})));
    f.Add(PenColor(kRed));
    Play(f);
    EXPECT_EQ(probe.errorCode, PlayError::kNone);
    EXPECT_EQ(probe.attributes.penColor, kRed);
    EXPECT_FALSE(probe.textState.textBufferHeld);  // released with its text object
  }
}

TEST_F(Format2Test, TextDataLongerThanTheFigureFailsItsObject) {
  Format2Figure f = Figure();
  // 0x7FFFFFF0 is only 15 below the largest signed 32-bit value, so adding even a small position
  // to it in 32 bits would overflow.
  f.Add(
      TextInFrame(0, 0, 100, 100).Child(Rec(kRecTextData).Bytes({'H', 'i'}).LengthAs(0x7FFFFFF0)));
  f.Raw({0, kRecPenColor, 0, 4, 0xFF, 0, 0, 0});
  Play(f);
  EXPECT_EQ(probe.errorCode, PlayError::kTextChildren);
  EXPECT_EQ(probe.attributes.penColor, 0u);
}

TEST_F(Format2Test, TextDataBeyondTheLongestTextRecordFailsItsObject) {
  // All of it is there, but more than the text layer decodes: the record is
  // refused before its text is copied.
  struct Case {
    size_t length;
    bool played;
  } cases[] = {{text::kMaxTextRecordSize, true}, {text::kMaxTextRecordSize + 1, false}};
  // A record of exactly the limit still plays and one byte more fails its text object. The text
  // buffer has to be released on both ways out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Format2Figure f = Figure();
    const std::vector<uint8_t> text(c.length, 'a');
    f.Add(TextInFrame(0, 0, 100, 100).Child(Rec(kRecTextData).Bytes(text)));
    f.Add(PenColor(kRed));
    Play(f);
    EXPECT_EQ(probe.errorCode, c.played ? PlayError::kNone : PlayError::kTextChildren);
    EXPECT_EQ(probe.attributes.penColor, c.played ? kRed : 0u);
    EXPECT_FALSE(probe.textState.textBufferHeld);
  }
}

// --- image state and background
// -------------------------------------------------------------------

TEST_F(Format2Test, ImageStateKeepsItsFlagsAndSkipsTheRest) {
  Format2Figure f = Figure();
  // The flags follow one leading byte. The bytes after them look like the start of a pen record
  // and must be skipped by the length. 0x80000001 sets the highest and the lowest bit, so losing
  // either end would show.
  f.Add(Rec(kRecImageState).U8(0).U32(0x80000001).Bytes({0x00, kRecPenColor, 0x00}));
  f.Add(PenColor(kRed));
  Play(f);
  EXPECT_EQ(probe.imageFlags, 0x80000001u);
  EXPECT_EQ(probe.attributes.penColor, kRed);
  EXPECT_EQ(probe.errorCode, PlayError::kNone);
}

TEST_F(Format2Test, BackgroundIsDrawnOnlyForTheFirstFigureWithAGradient) {
  struct Case {
    const char* name;
    bool skipBackground;
    Rec fill;
    size_t blits;
  };
  // Three things are needed together: no skipBackground, a class 3 fill and a gradient in it. Each
  // case after the first takes one of them away.
  const Case cases[] = {
      {"first figure", false, BackgroundFill(kRed, kBlue), 1},
      {"later figure of the slide", true, BackgroundFill(kRed, kBlue), 0},
      {"solid background fill", false, FillColor(kRed).Class(kBackgroundClass), 0},
      {"gradient of the shapes' fill", false, Rec(kRecFill).U8(1).U16(2).Color(kRed).Color(kBlue),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    options.skipBackground = c.skipBackground;
    Format2Figure f = Figure();
    f.Add(c.fill).Add(ImageState());
    Play(f, gdi::Rect{0, 0, 400, 300});
    EXPECT_EQ(log.Calls("StretchBlt").size(), c.blits);
  }
  // The one drawn: the cached gradient stretched into the target.
  log.Clear();
  options.skipBackground = false;
  Format2Figure f = Figure();
  f.Add(BackgroundFill(kRed, kBlue)).Add(ImageState());
  Play(f, gdi::Rect{0, 0, 400, 300});
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 1u);
  // The first four numbers are the target and the next four the source. Both are 400 x 300 here,
  // so the gradient is copied at its own size.
  EXPECT_EQ(std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 8),
            (std::vector<int64_t>{0, 0, 400, 300, 0, 0, 400, 300}));
}

}  // namespace
}  // namespace qsx::player
