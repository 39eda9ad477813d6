/*
 * Checks how the entry list of a slide record is read. Walk runs a SlideEntryWalk over a record
 * and gathers the entries it yields and the reason it ended into one value, which the tests
 * compare as a whole. An entry's kind fixes its length, and the length fixes where the next entry
 * starts, so the expected offsets test both. Offsets count from the start of the record, and the
 * first entry lies at 17, after the header.
 */
#include "document/slide_entries.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Slide;

struct Taken {
  uint32_t offset;
  uint8_t kind;
  int16_t figureNumber;
  friend bool operator==(const Taken&, const Taken&) = default;
};

// The braces turn the uint8_t kind into an int; streamed as it is, it would print as a character.
std::ostream& operator<<(std::ostream& os, const Taken& t) {
  return os << "{" << t.offset << ", kind " << int{t.kind} << ", figure " << t.figureNumber << "}";
}

struct Walked {
  std::vector<Taken> entries;
  SlideEntryWalk::EndReason end;
};

// Runs the walk to its end, reads the reason, and then asks once more: a walk that has returned
// false must go on doing so.
Walked Walk(const Bytes& record) {
  Walked out;
  SlideEntryWalk walk(record);
  for (SlideEntry e; walk.Next(e);) out.entries.push_back({e.offset, e.kind, e.figureNumber});
  out.end = walk.End();
  SlideEntry ignored;
  EXPECT_FALSE(walk.Next(ignored));  // stays ended
  return out;
}

// Puts a Figure7 entry after an entry of the kind under test. For kind 0, 8 bytes long, the second
// entry must turn up at 17 + 8 = 25; a wrong length would make the walk read it from the wrong
// place.
TEST(SlideEntries, EachKindHasItsLength) {
  const uint32_t lengths[] = {8, 4, 5, 6, 5, 4, 4, 5, 5, 5, 5, 4};
  for (uint8_t kind = 0; kind <= kLastEntryKind; ++kind) {
    EXPECT_EQ(SlideEntryLength(kind), lengths[kind]) << int{kind};
    // The entry after it starts where its length says.
    const Walked w = Walk(Slide().Entry(kind, 1).Figure7(2).Build());
    ASSERT_EQ(w.entries.size(), 2u) << int{kind};
    EXPECT_EQ(w.entries[1], (Taken{17 + lengths[kind], kEntryFigure7, 2})) << int{kind};
  }
  // Kinds past the last one have length 0, which cannot move a walk forward, so the walk has to
  // end on them.
  EXPECT_EQ(SlideEntryLength(12), 0u);
  EXPECT_EQ(SlideEntryLength(255), 0u);
}

// Kinds 2, 7, 8 and 11 each have their own figure table. For the other kinds the table in the case
// is a filler and is not compared.
TEST(SlideEntries, FigureTablesByKind) {
  struct Case {
    uint8_t kind;
    bool draws;
    ShowTableId table;
  } cases[] = {{2, true, ShowTableId::kNamedFigures},
               {7, true, ShowTableId::kFigures7},
               {8, true, ShowTableId::kFigures8},
               {11, true, ShowTableId::kFigures11},
               {0, false, {}},
               {1, false, {}},
               {3, false, {}},
               {9, false, {}},
               {12, false, {}}};
  for (const Case& c : cases) {
    ShowTableId table{};
    EXPECT_EQ(EntryFigureTable(c.kind, &table), c.draws) << int{c.kind};
    if (c.draws) {
      EXPECT_EQ(table, c.table) << int{c.kind};
    }
  }
}

using End = SlideEntryWalk::EndReason;

struct WalkCase {
  const char* name;
  Bytes record;
  std::vector<Taken> entries;
  End end;
};

// GoogleTest prints a failing parameter through this, so a failure shows the case name and not a
// dump of the record.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class SlideEntryWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SlideEntryWalkTest, TakesTheEntriesUpToTheEnd) {
  const WalkCase& c = GetParam();
  const Walked w = Walk(c.record);
  EXPECT_EQ(w.entries, c.entries);
  EXPECT_EQ(w.end, c.end);
}

// Works on its own copy, so a built record can be cut in the middle of an entry: 22 + 5 leaves 5
// bytes for the 8-byte kind-0 entry at 22.
Bytes Cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}

// Entries of kinds 7, 8 and 2 take 5 bytes, hence the offsets 17, 22, 27 and 32. The third value
// is the figure number, which is read when the slide type is 7 and is -1 for the other types here.
INSTANTIATE_TEST_SUITE_P(
    Records, SlideEntryWalkTest,
    ::testing::Values(
        WalkCase{"FigureNumbersOnType7",
                 Slide(7).Figure7(0).Figure8(1).Named(3).Figure11(-3).Build(),
                 {{17, 7, 0}, {22, 8, 1}, {27, 2, 3}, {32, 11, -3}},
                 End::kEndValue},
        WalkCase{"NoFigureNumbersOnOtherTypes",
                 Slide(3).Figure7(0).Named(3).Build(),
                 {{17, 7, -1}, {22, 2, -1}},
                 End::kEndValue},
        WalkCase{
            "TypesNextTo7CarryNone", Slide(6).Figure7(4).Build(), {{17, 7, -1}}, End::kEndValue},
        // The first entry is always taken, even when its own byte 2 is the end
        // value; the test is made at the position after each entry.
        WalkCase{"FirstEntryIsAlwaysTaken",
                 Slide(7).EndValue(5).Figure7(5).Build(),
                 {{17, 7, 5}},
                 End::kEndValue},
        WalkCase{"OwnByte2IsNotTheEnd",
                 Slide(7).EndValue(9).Figure7(9).Figure7(1).Build(),
                 {{17, 7, 9}, {22, 7, 1}},
                 End::kEndValue},
        // The list ends before an entry whose byte 2 (its figure number) is the
        // end value: that is how the format marks the end.
        WalkCase{"EntryMeetingTheEndValueIsNotTaken",
                 Slide(7).EndValue(3).Figure7(1).Figure7(3).Figure7(4).Build(),
                 {{17, 7, 1}},
                 End::kEndValue},
        WalkCase{"KindAbove11EndsTheList",
                 Slide(7).Figure7(1).Raw({12, 0, 0, 0, 0}).Build(),
                 {{17, 7, 1}},
                 End::kUnknownKind},
        WalkCase{"FirstKindAbove11", Slide(7).Raw({200, 0, 1, 0}).Build(), {}, End::kUnknownKind},
        WalkCase{"NoEndValue",
                 Slide(7).Figure7(1).Figure11(2).WithoutEnd().Build(),
                 {{17, 7, 1}, {22, 11, 2}},
                 End::kPastRecord},
        // An entry cut by the end of its record is not taken.
        WalkCase{"EntryRunsPastTheRecord",
                 Cut(Slide(7).Figure7(1).Entry(0, 2).Build(), 22 + 5),
                 {{17, 7, 1}},
                 End::kPastRecord},
        // The end value would lie past the record (only two bytes follow).
        WalkCase{"EndValuePastTheRecord",
                 Cut(Slide(7).Figure7(1).Build(), 22 + 2),
                 {{17, 7, 1}},
                 End::kPastRecord},
        WalkCase{"HeaderOnly", Bytes(17, 0), {}, End::kPastRecord},
        WalkCase{"ShorterThanTheHeader", Bytes(9, 0), {}, End::kPastRecord},
        WalkCase{"Empty", Bytes{}, {}, End::kPastRecord},
        WalkCase{"TypeByteDecides",
                 WithByte(Slide(3).Figure7(6).Build(), 9, 7),
                 {{17, 7, 6}},
                 End::kEndValue}),
    [](const auto& info) { return std::string(info.param.name); });

// One Figure7 entry of 5 bytes from 17 puts the end at 22. The entry's bytes point into the record
// itself, so the record must outlive the entry.
TEST(SlideEntries, HeaderAndEndOffset) {
  const Bytes record = Slide(7).EndValue(0x42).Figure7(1).Build();
  SlideEntryWalk walk(record);
  EXPECT_EQ(walk.Header().endValue, 0x42);
  EXPECT_EQ(walk.Header().slideType, 7);
  SlideEntry entry;
  ASSERT_TRUE(walk.Next(entry));
  EXPECT_EQ(entry.length, 5u);
  EXPECT_EQ(entry.bytes.data(), record.data() + 17);
  EXPECT_FALSE(walk.Next(entry));
  EXPECT_EQ(walk.EndOffset(), 22u);  // where the end value's position starts

  const SlideHeader none = SlideHeader::Read({});
  EXPECT_EQ(none.endValue, 0);
  EXPECT_EQ(none.slideType, 0);
}

TEST(SlideEntries, AWalkOfALongRecordEnds) {
  // A record full of kind-1 entries whose byte 2 never matches: one entry per
  // four bytes, then the end of the record.
  Bytes record(17, 0);
  // Byte 0 holds the end value. Left at 0 it would equal byte 2 of the second entry, and the walk
  // would stop after one.
  record[0] = 0xAA;
  for (int i = 0; i < 10000; ++i) record.insert(record.end(), {1, 0, 0, 0});
  const Walked w = Walk(record);
  EXPECT_EQ(w.entries.size(), 10000u);
  EXPECT_EQ(w.end, End::kPastRecord);
}

}  // namespace
}  // namespace qsx
