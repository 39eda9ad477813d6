// The prefix tests, the index, the tables and every bound on malformed data.
#include <gtest/gtest.h>

#include <functional>

#include "document/show_document.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;

using Kind = ShowProblem::Kind;

// The show is valid as built, so a case that edits it has the edit as its only defect.
ShowBuilder ShowWithAFigure() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(6, 0x22)));
  show.AddSlide(Slide().Figure7(0));
  return show;
}

uint16_t Load(ShowDocument& document, const Bytes& bytes) {
  return document.LoadFromMemory(bytes.data(), bytes.size());
}

TEST(CheckFilePrefix, AnswersByTheShowsPrefixAndDocumentArea) {
  // Where two faults meet, the type test wins: product type 1 with protection word 7 answers
  // kStatusNotAShow, not kStatusEncrypted. The two document offsets probe the bound check:
  // 0xFFFFFFF0 is negative when read as a signed 32-bit number, and 0x7FFFFFFF plus the 4 bytes of
  // the area header no longer fits in one.
  struct Case {
    const char* name;
    std::function<void(ShowBuilder&)> edit;
    uint16_t status;
  } cases[] = {
      {"valid", [](ShowBuilder&) {}, kStatusLoaded},
      {"protected", [](ShowBuilder& s) { s.ProtectionWord(1); }, kStatusEncrypted},
      {"product type 1", [](ShowBuilder& s) { s.ProductType(1); }, kStatusNotAShow},
      {"product type 1 and protected", [](ShowBuilder& s) { s.ProductType(1).ProtectionWord(7); },
       kStatusNotAShow},
      {"file type 22", [](ShowBuilder& s) { s.FileType(22); }, kStatusNotAShow},
      {"letters in another order",
       [](ShowBuilder& s) {
         // 0xFF keeps its place here, so the order of the letters must be what fails.
         s.Signature({0xFF, 'X', 'Q', 'V'});
       },
       kStatusNotAShow},
      {"no 0xFF",
       [](ShowBuilder& s) {
         // The letters keep their order and 0xFF moves to the end, so a test that merely looked
         // for the four values would let this pass.
         s.Signature({'Q', 'X', 'V', 0xFF});
       },
       kStatusNotAShow},
      {"11 index entries", [](ShowBuilder& s) { s.IndexHeader(11, 8); }, kStatusNotAShow},
      {"index entries of 9 bytes", [](ShowBuilder& s) { s.IndexHeader(12, 9); }, kStatusNotAShow},
      {"document area past the data", [](ShowBuilder& s) { s.DocumentOffset(0xFFFFFFF0); },
       kStatusNotAShow},
      {"document area at the last byte", [](ShowBuilder& s) { s.DocumentOffset(0x7FFFFFFF); },
       kStatusNotAShow},
  };
  for (const Case& c : cases) {
    ShowBuilder show = ShowWithAFigure();
    c.edit(show);
    ShowDocument document;
    EXPECT_EQ(Load(document, show.Build()), c.status) << c.name;
    // A refused show must not leave pages or a loaded state behind, whichever test refused it.
    if (c.status != kStatusLoaded) {
      EXPECT_EQ(document.GetPageCount(nullptr), 0) << c.name;
      EXPECT_FALSE(document.IsLoaded()) << c.name;
    }
  }
}

TEST(CheckFilePrefix, ReadsTheDocumentAreaWhereTheOffsetSays) {
  // The area's two numbers at the stated offset: point it at a copy of them
  // placed at the very end of the data, so that the index does not fit.
  ShowBuilder show = ShowWithAFigure();
  Bytes bytes = show.Build();
  const uint32_t end = static_cast<uint32_t>(bytes.size());
  // Two little-endian 16-bit numbers, 12 entries of 8 bytes, which is what the prefix test
  // demands. The index would need 96 more bytes, but the data ends right here.
  bytes.insert(bytes.end(), {12, 0, 8, 0});
  // Bytes 4 to 7 of the prefix hold the offset of the document area.
  test::SetU32(bytes, 4, end);
  ShowDocument document;
  // A missing index does not fail the load. The prefix test is satisfied by the two numbers, and
  // the index is then reported as a problem.
  EXPECT_EQ(Load(document, bytes), kStatusLoaded);
  EXPECT_FALSE(document.HasIndex());
  EXPECT_EQ(document.GetPageCount(nullptr), 0);  // no index: no tables, no slides
  ASSERT_EQ(document.Problems().size(), 1u);
  EXPECT_EQ(document.Problems()[0].kind, Kind::kIndexOutsideData);
}

TEST(CheckFigurePrefix, AnswersByTheFiguresPrefix) {
  // The generation is checked for refused figures as well: CheckFigurePrefix leaves the prefix it
  // read in Prefix(), so majorVersion is 2 even for a wrong file type. As with the show's own
  // prefix, a wrong type outranks encryption.
  struct Case {
    const char* name;
    Figure figure;
    uint16_t status;
    uint8_t generation;
  } cases[] = {
      {"format 2", Figure(Bytes(4, 0), 2), kStatusLoaded, 2},
      {"format 1", Figure(Bytes(4, 0), 1), kStatusLoaded, 1},
      {"generation 3 passes the test", Figure(Bytes(4, 0), 3), kStatusLoaded, 3},
      {"no records", Figure(Bytes{}, 2), kStatusLoaded, 2},
      {"file type 21", Figure(Bytes(4, 0)).FileType(21), kStatusNotAShow, 2},
      {"product type 15", Figure(Bytes(4, 0)).Product(15), kStatusNotAShow, 2},
      {"bad signature", Figure(Bytes(4, 0)).Signature({0xFF, 'Q', 'X', 'X'}), kStatusNotAShow, 2},
      {"encrypted", Figure(Bytes(4, 0)).Protection(3), kStatusEncrypted, 2},
      {"file type 21 and encrypted", Figure(Bytes(4, 0)).FileType(21).Protection(3),
       kStatusNotAShow, 2},
  };
  for (const Case& c : cases) {
    ShowBuilder show;
    show.AddFigure(ShowTableId::kFigures8, c.figure);
    ShowDocument document;
    // Loading succeeds even when the figure is bad, because Load does not judge the prefixes of
    // figures; that takes the separate call below.
    ASSERT_EQ(Load(document, show.Build()), kStatusLoaded) << c.name;
    const FigureEntry* figure = document.FigureAt(ShowTableId::kFigures8, 0);
    ASSERT_NE(figure, nullptr) << c.name;
    EXPECT_EQ(document.CheckFigurePrefix(*figure), c.status) << c.name;
    EXPECT_EQ(document.Prefix().majorVersion, c.generation) << c.name;
  }
}

TEST(CheckFigurePrefix, AFigureTooShortForItsPrefixFails) {
  // 15 is one byte short of the 16-byte prefix and 25 one short of the full 26. The 16 shows that
  // a complete prefix is not enough: the 10 bytes after it must be there too.
  for (size_t figureBytes : {0u, 15u, 16u, 25u}) {
    // A table item has 2 bytes ahead of its figure, so the item is 2 + figureBytes long and the
    // entry's length comes out as figureBytes. With 0 the item is just those 2 bytes, which still
    // gives an entry, of length 0.
    Bytes item(2, 0);
    const Bytes figure = Figure().Build();  // 26 bytes: prefix and the 10 after it
    item.insert(item.end(), figure.begin(), figure.begin() + static_cast<long>(figureBytes));
    ShowBuilder show;
    show.AddTableItem(ShowTableId::kFigures11, item);
    ShowDocument document;
    ASSERT_EQ(Load(document, show.Build()), kStatusLoaded);
    const FigureEntry* entry = document.FigureAt(ShowTableId::kFigures11, 0);
    ASSERT_NE(entry, nullptr) << figureBytes;
    EXPECT_EQ(entry->length, figureBytes);
    EXPECT_EQ(document.CheckFigurePrefix(*entry), kStatusNotAShow) << figureBytes;
  }
  ShowDocument document;
  // A default entry stands for an absent figure, and the check must cope with it even on a
  // document that was never loaded.
  EXPECT_EQ(document.CheckFigurePrefix(FigureEntry{}), kStatusNotAShow);  // absent
}

TEST(FigureTables, PositionsItemsAndLinks) {
  ShowBuilder show;
  std::vector<Bytes> table7;
  for (int i = 0; i < 4; ++i) {
    // The record bytes differ in number and value, 1 to 4 bytes holding 0 to 3, so a figure taken
    // from the wrong position cannot match. The built bytes are kept for the comparison below.
    table7.push_back(Figure(Bytes(static_cast<size_t>(i + 1), static_cast<uint8_t>(i))).Build());
    show.AddFigure(ShowTableId::kFigures7,
                   Figure(Bytes(static_cast<size_t>(i + 1), static_cast<uint8_t>(i))));
  }
  show.AddNamedFigure(Figure(Bytes(3, 0xA1)), 0, "first");
  show.AddNamedFigure(Figure(Bytes(5, 0xA2)), 1, "second");
  // The negative link shows that the field is read as signed; as an unsigned 16-bit number, -4
  // would come back as 65532.
  show.AddNamedFigure(Figure(Bytes(7, 0xA3)), -4, "third");
  // Build fills this with the offset of each item in the file, which gives the test positions that
  // do not come from the code under test.
  ShowBuilder::Layout layout;
  const Bytes bytes = show.Build(&layout);
  ShowDocument document;
  ASSERT_EQ(Load(document, bytes), kStatusLoaded);

  // Table 7: list position p is item p; the figure starts 2 bytes into it and
  // ends with it.
  ASSERT_EQ(document.Figures(ShowTableId::kFigures7)->size(), 4u);
  // Position 3 is the last of the four figures, the one with 4 record bytes.
  const FigureEntry* third = document.FigureAt(ShowTableId::kFigures7, 3);
  ASSERT_NE(third, nullptr);
  // The entry points into the document's own data, so subtracting the start of the data gives a
  // file offset that can be compared with the layout.
  EXPECT_EQ(static_cast<uint32_t>(third->data - document.Data().data()),
            layout.items[ShowTableId::kFigures7][3] + 2);
  EXPECT_EQ(Bytes(third->data, third->data + third->length), table7[3]);

  // Named figures: item 0 is the names, so list position p holds item p + 1.
  const FigureList& named = *document.Figures(ShowTableId::kNamedFigures);
  ASSERT_EQ(named.size(), 3u);
  const int16_t links[] = {0, 1, -4};
  for (size_t p = 0; p < named.size(); ++p) {
    // The links are stored as given. Nothing is resolved or rejected while loading, not even the
    // negative one.
    EXPECT_EQ(named[p].link, links[p]);
    // A named item has 4 bytes ahead of its figure, against 2 in table 7, because it carries the
    // link as well.
    EXPECT_EQ(static_cast<uint32_t>(named[p].data - document.Data().data()),
              layout.items[ShowTableId::kNamedFigures][p + 1] + 4);
  }
  // 26 bytes of prefix and what follows it, plus the 5 record bytes of the second figure: 31. The
  // 4 leading bytes of the item do not count.
  EXPECT_EQ(named[1].length, 26u + 5u);
  // The empty name at the front keeps names in step with item numbers: "first" is name 1 and
  // belongs to item 1, which is list position 0.
  EXPECT_EQ(document.FigureNames(), (std::vector<std::string>{"", "first", "second", "third"}));

  // Positions just outside the four figures give null, and so does a table that holds no figures,
  // so callers can pass a position from a file and test the result.
  EXPECT_EQ(document.FigureAt(ShowTableId::kFigures7, -1), nullptr);
  EXPECT_EQ(document.FigureAt(ShowTableId::kFigures7, 4), nullptr);
  EXPECT_EQ(document.FigureAt(ShowTableId::kSlides, 0), nullptr);
  // The failed lookups above are not recorded; problems come from loading.
  EXPECT_TRUE(document.Problems().empty());
}

TEST(FigureTables, ANamedTableOfOnlyTheNamesHasNoFigures) {
  ShowBuilder show;
  show.AddNamedFigure(Figure(), 0, "only");
  // The table now ends after item 0, the names. The number of figures is the count less one, here
  // 1 - 1 = 0, and the list is empty, not null.
  show.TableCount(ShowTableId::kNamedFigures, 1);
  ShowDocument document;
  ASSERT_EQ(Load(document, show.Build()), kStatusLoaded);
  EXPECT_TRUE(document.Figures(ShowTableId::kNamedFigures)->empty());
}

TEST(SlideList, SlidesAreTheRecordsInShowingOrder) {
  ShowBuilder show;
  // The types 7 and 3 tell the slides apart and fall out of numerical order, so a list sorted by
  // type would fail.
  show.AddSlide(Slide(7).Figure7(0));
  show.AddSlide(Slide(3).Entry(kEntryKind0).Entry(kEntryKind5));
  show.AddSlideRecord(Bytes{});
  ShowDocument document;
  ASSERT_EQ(Load(document, show.Build()), kStatusLoaded);
  ASSERT_EQ(document.GetPageCount(nullptr), 3);
  EXPECT_EQ(document.Slides()[0].bytes[kSlideTypeOffset], 7);
  EXPECT_EQ(document.Slides()[1].bytes[kSlideTypeOffset], 3);
  // A record of zero bytes is still a slide. The flag tells it from a slide whose item lies
  // outside the data, which also has no bytes but is not present.
  EXPECT_TRUE(document.Slides()[2].present);
  EXPECT_TRUE(document.Slides()[2].bytes.empty());

  ShowBuilder none;
  ShowDocument empty;
  // A show without slides is valid, so a page count of 0 does not by itself mean a failed load.
  ASSERT_EQ(Load(empty, none.Build()), kStatusLoaded);
  EXPECT_EQ(empty.GetPageCount(nullptr), 0);
}

// Malformed shows: each loads without fault (status 0), treats what lies
// outside the data as absent, and says what it found.
struct BoundCase {
  const char* name;
  std::function<void(ShowBuilder&)> edit;
  Kind problem;
  ShowTableId table;
  // The item's number in its table, or -1 when the fault lies in the table or the index as a
  // whole. For named figures the names count as item 0, so this is one more than the list
  // position.
  int32_t item;
  std::function<void(const ShowDocument&)> check;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

// Each figure table and the slide table has at least one item, so a case can damage one table and
// check that its neighbours still load.
ShowBuilder FullShow() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(3, 7)));
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(3, 7)));
  show.AddFigure(ShowTableId::kFigures8, Figure(Bytes(3, 8)));
  show.AddNamedFigure(Figure(Bytes(3, 2)), 0, "a");
  show.AddNamedFigure(Figure(Bytes(3, 2)), 1, "b");
  show.AddSlide(Slide().Figure7(0).Figure7(1));
  show.AddSlide(Slide().Named(1));
  show.AddFigure(ShowTableId::kFigures11, Figure(Bytes(3, 11)));  // last: its item ends the data
  return show;
}

class MalformedShow : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MalformedShow, LoadsAndReportsWhatItFound) {
  const BoundCase& c = GetParam();
  ShowBuilder show = FullShow();
  c.edit(show);
  ShowDocument document;
  ASSERT_EQ(Load(document, show.Build()), kStatusLoaded);
  ASSERT_FALSE(document.Problems().empty());
  // Only the first problem is compared, since one edit can lead to several: a count that is too
  // high makes the loader take other bytes for entries, which may be faulty in turn.
  const ShowProblem& p = document.Problems()[0];
  EXPECT_EQ(p.kind, c.problem);
  EXPECT_EQ(p.table, c.table);
  EXPECT_EQ(p.item, c.item);
  c.check(document);
}

// This dereferences the list, so it suits only cases where the index was loaded. Without an index
// Figures answers null.
size_t ListSize(const ShowDocument& d, ShowTableId id) { return d.Figures(id)->size(); }

INSTANTIATE_TEST_SUITE_P(
    Bounds, MalformedShow,
    ::testing::Values(
        BoundCase{"SlideTableOutsideData",
                  [](ShowBuilder& s) { s.TableOffset(ShowTableId::kSlides, 0x7FFFFFF0); },
                  Kind::kTableOutsideData, ShowTableId::kSlides, -1,
                  [](const ShowDocument& d) {
                    // A table that cannot be reached counts as having no entries, and the load
                    // still succeeds.
                    EXPECT_EQ(d.Slides().size(), 0u);
                    EXPECT_EQ(ListSize(d, ShowTableId::kFigures7), 2u);  // others unharmed
                  }},
        BoundCase{"NegativeCount", [](ShowBuilder& s) { s.TableCount(ShowTableId::kFigures7, -3); },
                  Kind::kBadTableCount, ShowTableId::kFigures7, -1,
                  [](const ShowDocument& d) {
                    // The count is read as signed. Taken as unsigned, -3 would be 65533 entries.
                    EXPECT_EQ(ListSize(d, ShowTableId::kFigures7), 0u);
                    EXPECT_EQ(d.Slides().size(), 2u);
                  }},
        BoundCase{"EntrySizeOtherThan8",
                  [](ShowBuilder& s) { s.TableEntrySize(ShowTableId::kSlides, 12); },
                  Kind::kBadEntrySize, ShowTableId::kSlides, -1,
                  [](const ShowDocument& d) { EXPECT_EQ(d.Slides().size(), 0u); }},
        BoundCase{"CountBeyondTheData",
                  [](ShowBuilder& s) { s.TableCount(ShowTableId::kFigures11, 32767); },
                  Kind::kEntriesOutsideData, ShowTableId::kFigures11, 4,
                  [](const ShowDocument& d) {
                    // One real entry and its 31-byte item leave room for 4 entries.
                    EXPECT_EQ(d.Table(ShowTableId::kFigures11).usableCount, 4);
                    // The entry takes 8 bytes and its item 31, and 39 / 8 leaves 4 whole entries.
                    // The first one that does not fit is therefore number 4, the item reported.
                    // Entries 1 to 3 are read from the item's own bytes but still hold their
                    // positions.
                    EXPECT_EQ(ListSize(d, ShowTableId::kFigures11), 4u);
                  }},
        BoundCase{"SlideItemOutsideData",
                  [](ShowBuilder& s) { s.ItemOffset(ShowTableId::kSlides, 1, 0x10000000); },
                  Kind::kItemOutsideData, ShowTableId::kSlides, 1,
                  [](const ShowDocument& d) {
                    ASSERT_EQ(d.Slides().size(), 2u);  // the slide stays, with no entries
                    EXPECT_TRUE(d.Slides()[0].present);
                    // The slide keeps its place, so the page count and the numbers of later slides
                    // do not shift.
                    EXPECT_FALSE(d.Slides()[1].present);
                    EXPECT_TRUE(d.Slides()[1].bytes.empty());
                  }},
        BoundCase{"SlideLengthPastTheData",
                  [](ShowBuilder& s) { s.ItemLength(ShowTableId::kSlides, 0, 70000); },
                  Kind::kItemOutsideData, ShowTableId::kSlides, 0,
                  [](const ShowDocument& d) { EXPECT_FALSE(d.Slides()[0].present); }},
        BoundCase{"ItemOffsetThatWouldWrap",
                  [](ShowBuilder& s) {
                    s.ItemOffset(ShowTableId::kFigures7, 1, 0xFFFFFFF0);
                    // 0xFFFFFFF0 + 0x20 is 0x100000010, which wraps to 0x10 in 32 bits. That looks
                    // like an end inside the data, so the bound must not rest on a 32-bit sum.
                    s.ItemLength(ShowTableId::kFigures7, 1, 0x20);
                  },
                  Kind::kItemOutsideData, ShowTableId::kFigures7, 1,
                  [](const ShowDocument& d) {
                    // The list keeps a place for the bad item, because slides refer to figures by
                    // position and a shorter list would give them the wrong figure.
                    EXPECT_EQ(ListSize(d, ShowTableId::kFigures7), 2u);  // positions kept
                    EXPECT_NE(d.FigureAt(ShowTableId::kFigures7, 0), nullptr);
                    EXPECT_EQ(d.FigureAt(ShowTableId::kFigures7, 1), nullptr);
                  }},
        BoundCase{"LastFigureLongerThanTheData",
                  [](ShowBuilder& s) { s.ItemLength(ShowTableId::kFigures11, 0, 32); },
                  Kind::kItemOutsideData, ShowTableId::kFigures11, 0,
                  [](const ShowDocument& d) {
                    // The item is 2 + 26 + 3 = 31 bytes and ends the data, so a length of 32
                    // reaches just one byte too far.
                    EXPECT_EQ(d.FigureAt(ShowTableId::kFigures11, 0), nullptr);
                  }},
        BoundCase{"TableItemTooShortForItsFigure",
                  [](ShowBuilder& s) { s.ItemLength(ShowTableId::kFigures8, 0, 1); },
                  Kind::kItemTooShort, ShowTableId::kFigures8, 0,
                  [](const ShowDocument& d) {
                    EXPECT_EQ(ListSize(d, ShowTableId::kFigures8), 1u);
                    // One byte cannot hold the 2 that come before a figure. The list still counts
                    // the item, but looking it up gives null.
                    EXPECT_EQ(d.FigureAt(ShowTableId::kFigures8, 0), nullptr);
                  }},
        BoundCase{"NamedItemTooShortForItsLink",
                  [](ShowBuilder& s) { s.ItemLength(ShowTableId::kNamedFigures, 2, 3); },
                  Kind::kItemTooShort, ShowTableId::kNamedFigures, 2,
                  [](const ShowDocument& d) {
                    EXPECT_NE(d.FigureAt(ShowTableId::kNamedFigures, 0), nullptr);
                    // Item 2 is list position 1. Its 3 bytes fall short of the 4 ahead of a named
                    // figure, while position 0 is unaffected.
                    EXPECT_EQ(d.FigureAt(ShowTableId::kNamedFigures, 1), nullptr);
                  }},
        BoundCase{"IndexOutsideData", [](ShowBuilder& s) { s.TruncateTo(16 + 4 + 50); },
                  Kind::kIndexOutsideData, ShowTableId::kSlides, -1,
                  [](const ShowDocument& d) {
                    // The cut leaves 50 of the index's 96 bytes. Six whole entries remain, the one
                    // for slides among them, but an incomplete index is not used at all.
                    EXPECT_EQ(d.Slides().size(), 0u);
                    EXPECT_EQ(d.Figures(ShowTableId::kFigures7), nullptr);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A table placed by hand at the end of `bytes`: header and `count` entries of
// `fill` bytes.
uint32_t AppendTable(Bytes& bytes, int16_t count, uint8_t fill, size_t entryBytes) {
  // The table starts at the old end of the data; the caller writes this offset into the index.
  const auto at = static_cast<uint32_t>(bytes.size());
  test::PutU16(bytes, 0);
  test::PutU16(bytes, static_cast<uint16_t>(count));
  // The entry size must be 8, or the loader would drop the table before it looks at any entry.
  test::PutU16(bytes, 8);
  bytes.resize(bytes.size() + entryBytes, fill);
  return at;
}

// The index follows the 16-byte prefix and the 4-byte area header, as ShowBuilder lays them out.
// Entry i is at kIndexAt + i * 8, so the one for slides, number 1, is at byte 28.
constexpr size_t kIndexAt = 16 + 4;

TEST(MalformedShow, TheNumberOfProblemsKeptIsBounded) {
  // 32767 slides, each naming an item outside the data.
  Bytes bytes = ShowBuilder().Build();
  // The 0xFF fill gives each entry an offset far outside the data. The 32767 * 8 = 262136 bytes of
  // entries do exist, so the count is not cut down and each slide adds a problem.
  const uint32_t table = AppendTable(bytes, 32767, 0xFF, 32767 * 8);
  test::SetU32(bytes, kIndexAt + 1 * 8, table);
  ShowDocument document;
  ASSERT_EQ(Load(document, bytes), kStatusLoaded);
  EXPECT_EQ(document.GetPageCount(nullptr), 32767);
  EXPECT_EQ(document.Problems().size(), 1000u);
  // Beyond the first 1000, problems are counted but not stored, which keeps a hostile count from
  // filling memory: 31767 are left over here.
  EXPECT_EQ(document.ProblemsNotKept(), 32767u - 1000u);
}

TEST(MalformedShow, ATableHeaderCutByTheEndOfTheDataIsAbsent) {
  Bytes bytes = FullShow().Build();
  // The offset itself is inside the data, but only 3 of the header's 6 bytes follow it. Testing
  // the offset alone would let the loader read past the end.
  test::SetU32(bytes, kIndexAt + 8 * 8, static_cast<uint32_t>(bytes.size() - 3));
  ShowDocument document;
  ASSERT_EQ(Load(document, bytes), kStatusLoaded);
  ASSERT_EQ(document.Problems().size(), 1u);
  EXPECT_EQ(document.Problems()[0].kind, Kind::kTableOutsideData);
  EXPECT_EQ(document.Problems()[0].table, ShowTableId::kFigures8);
  EXPECT_TRUE(document.Figures(ShowTableId::kFigures8)->empty());
  EXPECT_EQ(document.GetPageCount(nullptr), 2);
}

}  // namespace
}  // namespace qsx
