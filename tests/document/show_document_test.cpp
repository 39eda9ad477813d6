/*
 * Checks how a ShowDocument is filled and emptied: which status each kind of input answers, and
 * what the document holds afterwards. Small shows are built in memory, then loaded either through
 * a file in a temporary directory or straight from the bytes. A table of cases drives each route,
 * comparing status and page count. The remaining tests follow one document through later events:
 * its source bytes overwritten, a second load, a failed load and a Clear.
 */
#include "document/show_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

// Builds a show whose slides all use one shared figure, so the figure table holds a single item
// however many slides are asked for; ASecondLoadReplacesTheFirst counts on that size of 1. A
// nonzero protection word makes the show count as encrypted: 0x1234 gives status 4 in the load
// cases.
Bytes ShowOfSlides(int slides, uint16_t protection = 0) {
  ShowBuilder show;
  const int32_t figure = show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(8, 0x11)));
  for (int i = 0; i < slides; ++i) show.AddSlide(Slide().Figure7(static_cast<int16_t>(figure)));
  show.ProtectionWord(protection);
  return show.Build();
}

struct LoadCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Writes the case into the directory and answers the path to load.
  std::function<std::string(const TempDir&)> make;
  uint16_t status;
  int32_t pages;
  // Cases are filled in by position, so this stays last: rows that leave it out get the default
  // budget.
  uint64_t budget = kDefaultDataBudget;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ShowDocumentLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ShowDocumentLoad, AnswersItsStatus) {
  const LoadCase& c = GetParam();
  TempDir dir;
  ShowDocument document;
  // Has to come before Load, which is judged against it: the same three-slide show answers 0 with
  // the default budget and 5 with 64.
  document.SetDataBudget(c.budget);
  EXPECT_EQ(document.Load(c.make(dir)), c.status);
  EXPECT_EQ(document.GetPageCount(nullptr), c.pages);
  EXPECT_EQ(document.IsLoaded(), c.status == kStatusLoaded);
  EXPECT_FALSE(document.Stream().IsOpen());  // closed on every way out
}

// Answers no bytes when the cut fails. Written to disk, that would be the EmptyFile case with
// status 1, not the 3 expected of a cut stream.
Bytes CutCompoundShow() {
  Bytes file = test::WrapInCompoundFile(ShowOfSlides(400));
  if (!test::CutCompoundStream(file, "Quillsuite_MAIN", 1024)) return {};
  return file;
}

// Every row with a status other than 0 expects 0 pages, so a refused load must not leave a partly
// built show behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowDocumentLoad,
    ::testing::Values(
        LoadCase{"PlainShowOfThreeSlides",
                 [](const TempDir& d) { return d.Write("s.qsx", ShowOfSlides(3)); }, 0, 3},
        LoadCase{"CompoundShowOfThreeSlides",
                 [](const TempDir& d) {
                   return d.Write("s.qsx", test::WrapInCompoundFile(ShowOfSlides(3)));
                 },
                 0, 3},
        LoadCase{"MissingPath", [](const TempDir& d) { return d.File("missing.qsx"); }, 3, 0},
        LoadCase{"Directory", [](const TempDir& d) { return d.Path(); }, 3, 0},
        LoadCase{"CompoundWithoutShowStream",
                 [](const TempDir& d) {
                   // The container itself is well formed but its stream has another name, which
                   // counts as no data (3), the same as a missing path, and not as a wrong format
                   // (1).
                   return d.Write("s.qsx", test::WrapInCompoundFile(ShowOfSlides(3), "Other"));
                 },
                 3, 0},
        LoadCase{"PlainFileOf31Bytes",
                 [](const TempDir& d) {
                   Bytes show = ShowOfSlides(1);
                   // One byte under the 32 of the case further down. The show was valid before the
                   // cut, so only the missing bytes can cause the refusal.
                   show.resize(31);
                   return d.Write("s.qsx", show);
                 },
                 1, 0},
        LoadCase{"EmptyFile", [](const TempDir& d) { return d.Write("s.qsx", {}); }, 1, 0},
        LoadCase{"ThirtyTwoBytesNotAShow",
                 [](const TempDir& d) { return d.Write("s.qsx", Bytes(32, 'x')); }, 1, 0},
        LoadCase{"CompoundStreamOf31Bytes",
                 [](const TempDir& d) {
                   // Here the stream is found and can be read, so being too short answers 1, where
                   // an absent or cut stream answers 3.
                   return d.Write("s.qsx", test::WrapInCompoundFile(Bytes(31, 0)));
                 },
                 1, 0},
        LoadCase{"Encrypted",
                 [](const TempDir& d) { return d.Write("s.qsx", ShowOfSlides(3, 0x1234)); }, 4, 0},
        // A stream whose sectors end before its stated size cannot be read.
        LoadCase{"CompoundStreamDeliversFewerBytes",
                 [](const TempDir& d) { return d.Write("s.qsx", CutCompoundShow()); }, 3, 0},
        // Memory: a show larger than the budget is refused as if memory ran out.
        LoadCase{"AboveTheBudget",
                 [](const TempDir& d) { return d.Write("s.qsx", ShowOfSlides(3)); }, 5, 0, 64},
        LoadCase{"CompoundAboveTheBudget",
                 [](const TempDir& d) {
                   return d.Write("s.qsx", test::WrapInCompoundFile(ShowOfSlides(3)));
                 },
                 5, 0, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowDocument, CutCompoundFixtureReallyIsCut) {
  // Guards the case above: the cut must have happened for it to test anything.
  EXPECT_FALSE(CutCompoundShow().empty());
}

TEST(ShowDocument, LoadFromMemory) {
  const Bytes show = ShowOfSlides(3);
  struct Case {
    const char* name;
    // Null in the first row, which still states a size of 100: the missing source alone must
    // decide the answer.
    const uint8_t* source;
    size_t size;
    // The last row sets it one byte below the show's size, the narrowest miss that must be
    // refused.
    uint64_t budget;
    uint16_t status;
    int32_t pages;
  } cases[] = {
      {"no source", nullptr, 100, kDefaultDataBudget, kStatusNoData, 0},
      {"16 bytes", show.data(), 16, kDefaultDataBudget, kStatusNotAShow, 0},
      {"31 bytes", show.data(), 31, kDefaultDataBudget, kStatusNotAShow, 0},
      {"a show", show.data(), show.size(), kDefaultDataBudget, kStatusLoaded, 3},
      {"above the budget", show.data(), show.size(), show.size() - 1, kStatusNoMemory, 0},
  };
  for (const Case& c : cases) {
    // A new document for each row, so that no result can come from an earlier load.
    ShowDocument document;
    document.SetDataBudget(c.budget);
    EXPECT_EQ(document.LoadFromMemory(c.source, c.size), c.status) << c.name;
    EXPECT_EQ(document.GetPageCount(nullptr), c.pages) << c.name;
  }
}

TEST(ShowDocument, LoadFromMemoryKeepsItsOwnCopy) {
  Bytes show = ShowOfSlides(2);
  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(show.data(), show.size()), kStatusLoaded);
  EXPECT_NE(document.Data().data(), show.data());
  // Wipes the caller's bytes after the load; a document still reading them would fail the prefix
  // check below.
  std::fill(show.begin(), show.end(), 0);
  EXPECT_EQ(document.GetPageCount(nullptr), 2);
  EXPECT_EQ(document.CheckFilePrefix(), kStatusLoaded);
}

TEST(ShowDocument, ASecondLoadReplacesTheFirst) {
  ShowBuilder second;
  second.AddNamedFigure(Figure(Bytes(4, 1)), 0, "logo");
  // Named figures count from 1, unlike the Figure7 numbers, which start at 0.
  second.AddSlide(Slide().Named(1));
  const Bytes first = ShowOfSlides(3);
  const Bytes next = second.Build();

  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(first.data(), first.size()), kStatusLoaded);
  ASSERT_EQ(document.Figures(ShowTableId::kFigures7)->size(), 1u);
  ASSERT_EQ(document.LoadFromMemory(next.data(), next.size()), kStatusLoaded);
  EXPECT_EQ(document.GetPageCount(nullptr), 1);
  // While a show is loaded, a table without figures answers an empty list. Null is the answer only
  // when nothing is loaded, as after the failed load below, so callers must tell the two apart.
  EXPECT_TRUE(document.Figures(ShowTableId::kFigures7)->empty());
  EXPECT_EQ(document.Figures(ShowTableId::kNamedFigures)->size(), 1u);
  EXPECT_EQ(document.Data().size(), next.size());

  // A failed load leaves nothing of the one before.
  EXPECT_EQ(document.LoadFromMemory(nullptr, 0), kStatusNoData);
  EXPECT_EQ(document.GetPageCount(nullptr), 0);
  EXPECT_FALSE(document.IsLoaded());
  EXPECT_EQ(document.Figures(ShowTableId::kNamedFigures), nullptr);
}

TEST(ShowDocument, ClearReleasesWhatTheLoadBuilt) {
  const Bytes show = ShowOfSlides(3);
  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(show.data(), show.size()), kStatusLoaded);
  document.Clear();
  EXPECT_FALSE(document.IsLoaded());
  EXPECT_EQ(document.GetPageCount(nullptr), 0);
  EXPECT_FALSE(document.HasIndex());
  for (ShowTableId id : {ShowTableId::kNamedFigures, ShowTableId::kFigures7, ShowTableId::kFigures8,
                         ShowTableId::kFigures11}) {
    EXPECT_EQ(document.Figures(id), nullptr);
    // The table's start must be reset as well, or it would still point into data that the document
    // has let go.
    EXPECT_EQ(document.Table(id).start, nullptr);
  }
}

TEST(ShowDocument, StartsEmpty) {
  ShowDocument document;
  EXPECT_EQ(document.owner, nullptr);
  EXPECT_TRUE(document.Overruns().empty());
  EXPECT_EQ(document.GetPageCount(nullptr), 0);
  EXPECT_FALSE(document.IsLoaded());
}

}  // namespace
}  // namespace qsx
