#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "player/bitmap_rows.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "support/carry_show.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;

// Figures the tests tell apart by what reaches the device: each draws its
// background gradient (unless the driver says a figure before it did), a line
// in a pen colour of its own, and its name as text (unless the driver plays it
// without text).
class NamedFigures {
 public:
  Figure Make(const std::string& name) {
    names_.push_back(name);
    const auto colour = static_cast<uint32_t>(names_.size());  // red 1, 2, ...
    test::Format2Figure f;
    f.Header({0, 0, 1000, 1000});
    f.Add(test::Rec(player::kRecFill)
              .Class(player::kBackgroundClass)
              .U8(1)
              .U16(2)
              .Color(0xFFFFFF)
              .Color(0x000000));
    f.Add(test::Rec(player::kRecImageState).U8(0).U32(0));
    f.Add(test::Rec(player::kRecPenColor).Color(colour));
    f.Add(test::Polyline(test::Obj(), {{0, 0}, {1, 1}}));
    f.Add(test::Rec(player::kRecTextInFrame)
              .Object(test::Obj())
              .Point(0, 0)
              .Point(1000, 1000)
              .Child(test::Rec(player::kRecTextData).Bytes(test::Text(name))));
    return Figure(f.Records());
  }

  // One figure as the trace shows it played.
  struct Played {
    std::string name;
    bool background = false;  // false: skipped, as for a figure after the first
    bool text = false;        // false: played without its text
    gdi::Rect rect;           // where the background went (when drawn): the slide
    friend bool operator==(const Played&, const Played&) = default;
  };

  // The figures `log` shows played, in order.
  std::vector<Played> In(const gdi::TraceLog& log) const {
    std::vector<Played> played;
    Played next;  // what the trace says of the figure being played
    for (const auto& r : log.Records()) {
      if (!r.context.empty()) continue;  // drawing into the background's bitmap
      if (r.call == "StretchBlt") {
        next.background = true;
        next.rect = gdi::Rect{static_cast<int32_t>(r.args[0]), static_cast<int32_t>(r.args[1]),
                              static_cast<int32_t>(r.args[2]), static_cast<int32_t>(r.args[3])};
      } else if (r.call == "Polyline") {
        const size_t at = r.line.find("pen 0 1 #");
        const auto index =
            at == std::string::npos ? 0 : std::stoul(r.line.substr(at + 9, 2), nullptr, 16);
        next.name = index >= 1 && index <= names_.size() ? names_[index - 1] : "?";
        played.push_back(next);
        next = Played();
      } else if (r.call == "DrawText" && !played.empty() && r.text == played.back().name) {
        played.back().text = true;
      }
    }
    return played;
  }

 private:
  std::vector<std::string> names_;
};

void PrintTo(const NamedFigures::Played& p, std::ostream* os) {
  *os << '{' << p.name << (p.background ? " background" : "") << (p.text ? " text" : "");
  if (p.background) {
    *os << " in " << p.rect.left << ',' << p.rect.top << ',' << p.rect.right << ','
        << p.rect.bottom;
  }
  *os << '}';
}

// The same size as the fixture's printer, so it is the rectangle a page printed there must fill.
const gdi::Rect kPage{0, 0, 2400, 3200};

class SlideDriver : public ::testing::Test {
 protected:
  void Load(const ShowBuilder& show) {
    data = show.Build();
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    document.SetWarnings(&warnings);
  }
  // Prints `page` on a printer of 2400 x 3200 pixels; `log` then holds that
  // page's calls alone.
  uint16_t Print(int32_t page) {
    log.Clear();
    return document.PrintPage(*printer, page);
  }
  std::vector<NamedFigures::Played> Played() const { return figures.In(log); }
  // A figure played with its background in `rect`, or without it, with its
  // text or without it.
  static NamedFigures::Played First(const std::string& name, bool text = true,
                                    gdi::Rect rect = kPage) {
    return {name, true, text, rect};
  }
  static NamedFigures::Played Later(const std::string& name, bool text = true) {
    return {name, false, text, {}};
  }
  std::vector<player::WarningKind> WarningKinds() const {
    std::vector<player::WarningKind> kinds;
    for (const auto& w : warnings.Warnings()) kinds.push_back(w.kind);
    return kinds;
  }

  NamedFigures figures;
  Bytes data;
  ShowDocument document;
  player::WarningList warnings;
  // Declared before printer, which is built on it and writes to it: members are made in order of
  // declaration and destroyed in reverse.
  gdi::TraceLog log;
  std::unique_ptr<gdi::DeviceContext> printer =
      gdi::CreateTraceDC(log, {2400, 3200, 300, gdi::kRcStretchBlt});
};

TEST_F(SlideDriver, LaterFiguresOfASlideSkipTheBackground) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddFigure(ShowTableId::kFigures7, figures.Make("b"));
  show.AddFigure(ShowTableId::kFigures8, figures.Make("c"));
  show.AddFigure(ShowTableId::kFigures11, figures.Make("d"));
  show.AddSlide(Slide().Figure7(0).Entry(kEntryKind3).Figure7(1).Figure8(0).Figure11(0));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(Played(), (std::vector{First("a"), Later("b"), Later("c"), Later("d")}));
  EXPECT_TRUE(warnings.Warnings().empty());
}

TEST_F(SlideDriver, EntriesOfOtherSlideTypesNameNoFigure) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddNamedFigure(figures.Make("item1"), 1);
  show.AddSlide(Slide(4).Figure7(0).Named(1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(warnings.Warnings().empty());  // figure number -1 is no loss
}

TEST_F(SlideDriver, FigureFailingItsPrefixIsLeftOutButCounts) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("bad").FileType(21));
  show.AddFigure(ShowTableId::kFigures7, figures.Make("b"));
  show.AddFigure(ShowTableId::kFigures7, figures.Make("locked").Protection(1));
  show.AddSlide(Slide().Figure7(0).Figure7(1).Figure7(2).Figure7(7).Figure7(-1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(Played(), (std::vector{Later("b")}));
  // What the slide lost, entry by entry: a figure of another file type, an
  // encrypted one, and one the table does not hold (figure -1 names none).
  ASSERT_EQ(warnings.Warnings().size(), 3u);
  const auto& w = warnings.Warnings();
  EXPECT_EQ(w[0].kind, player::WarningKind::kFigureRejected);
  EXPECT_EQ(w[0].values, (std::array<int64_t, 4>{1, kStatusNotAShow}));
  EXPECT_EQ(w[1].kind, player::WarningKind::kFigureRejected);
  EXPECT_EQ(w[1].values, (std::array<int64_t, 4>{3, kStatusEncrypted}));
  EXPECT_EQ(w[2].kind, player::WarningKind::kFigureMissing);
  EXPECT_EQ(w[2].values, (std::array<int64_t, 4>{4}));
  for (const auto& warning : w) {
    EXPECT_EQ(warning.slide, 0);
    EXPECT_EQ(warning.table, static_cast<int64_t>(ShowTableId::kFigures7));
  }
  EXPECT_EQ(w[0].item, 0);
  EXPECT_EQ(w[2].item, 7);
}

TEST_F(SlideDriver, GenerationComesFromTheFiguresPrefix) {
  // The same figure as the older generation (records of the newer one played
  // as the older, which draw no line), and as a generation there is none of.
  test::Format1Figure older;
  older.Extent(1000, 1000).Rectangle({0, 0}, {100, 100});
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(older.Records(), kFormat1Records));
  show.AddFigure(ShowTableId::kFigures7, figures.Make("three").Generation(3));
  show.AddSlide(Slide().Figure7(0).Figure7(1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(log.Calls("Rectangle").size(), 1u);
  EXPECT_TRUE(Played().empty());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, player::WarningKind::kUnknownGeneration);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{2, 3}));
  EXPECT_EQ(warnings.Warnings()[0].item, 1);
}

TEST_F(SlideDriver, NamedEntriesAndTheirLinks) {
  struct Case {
    const char* name;
    int16_t figureNumber;
    int16_t link;
    std::vector<NamedFigures::Played> played;
  };
  // Named figures play without their text.
  const Case cases[] = {
      {"link 1 from figures 2 to 7: only item 1", 3, 1, {First("item1", false)}},
      {"link 1 from figure 2", 2, 1, {First("item1", false)}},
      {"link 1 from figure 7", 7, 1, {First("item1", false)}},
      {"link 1 from figure 9: item 1, then its own",
       9,
       1,
       {First("item1", false), Later("item9", false)}},
      {"link 1 from figure 8", 8, 1, {First("item1", false), Later("item8", false)}},
      // The entry counts as drawn once it is done: the linked item draws its
      // background too.
      {"link to another item: its own, then that one",
       4,
       5,
       {First("item4", false), First("item5", false)}},
      {"no link", 4, 0, {First("item4", false)}},
      {"negative link", 4, -3, {First("item4", false)}},
      {"no such item", 12, 0, {}},
      {"figure number 0", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    figures = NamedFigures();
    ShowBuilder show;
    for (int16_t item = 1; item <= 9; ++item) {
      show.AddNamedFigure(figures.Make("item" + std::to_string(item)),
                          item == c.figureNumber ? c.link : 0);
    }
    show.AddSlide(Slide().Named(c.figureNumber));
    Load(show);
    EXPECT_EQ(Print(1), 0);
    EXPECT_EQ(Played(), c.played);
  }
}

TEST_F(SlideDriver, LinkedItemsPlayAlikeOnEveryPaint) {
  ShowBuilder show;
  for (int16_t item = 1; item <= 9; ++item) {
    show.AddNamedFigure(figures.Make("item" + std::to_string(item)), item == 9 ? 1 : 0);
  }
  show.AddSlide(Slide().Named(9));
  Load(show);
  // Item 1 plays before any named entry of the show has played its own figure,
  // and after: the same both times.
  const std::vector<NamedFigures::Played> once = {First("item1", false), Later("item9", false)};
  ASSERT_EQ(Print(1), 0);
  EXPECT_EQ(Played(), once);
  ASSERT_EQ(Print(1), 0);
  EXPECT_EQ(Played(), once);
}

TEST_F(SlideDriver, PrintPageFillsThePrintableArea) {
  ShowBuilder show;
  for (const char* name : {"one", "two", "three"}) {
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, figures.Make(name));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(n)));
  }
  Load(show);
  EXPECT_EQ(Print(2), 0);
  EXPECT_EQ(Played(), (std::vector{First("two")}));
  EXPECT_EQ(Print(0), 2);
  EXPECT_EQ(Print(4), 2);
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(SlideDriver, BitmapsOfASlideShareOneBudgetRenewedForEachSlide) {
  // Small records may ask for large bitmaps: a slide's bitmaps together take
  // at most the budget, so a slide costs no more than its largest bitmap.
  test::Format2Figure picture;
  picture.Header({0, 0, 1000, 1000});
  picture.Add(test::Rec(player::kRecImageBox).Object(test::Obj()).Point(0, 0).Point(100, 100));
  picture.Add(test::Rec(player::kRecBitmap).U16(8).U16(10).U8(player::kBitmapKind8Bit).U8(0));
  picture.End();
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(picture.Records()));
  show.AddSlide(Slide().Figure7(0).Figure7(0));
  show.AddSlide(Slide().Figure7(0));
  Load(show);
  document.SetBitmapBudget(100);  // one bitmap of 80 pixels, not two
  auto blits = [&] {
    return log.Calls("StretchDIBits").size() + log.Calls("SetDIBitsToDevice").size();
  };
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(blits(), 1u);
  // The second figure's bitmap is passed over, and said.
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, player::WarningKind::kBitmapBudget);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{80, 20}));
  EXPECT_EQ(warnings.Warnings()[0].slide, 0);
  EXPECT_EQ(Print(2), 0);
  EXPECT_EQ(blits(), 1u);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(blits(), 1u);
}

TEST_F(SlideDriver, MissingSlideIsNotDrawn) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(0));
  show.ItemOffset(ShowTableId::kSlides, 1, 0x7FFFFFF0);  // the second lies outside the data
  Load(show);
  ASSERT_EQ(document.GetPageCount(nullptr), 2);
  EXPECT_EQ(Print(2), 2);
  EXPECT_EQ(document.DrawSlide(*printer, 1, kPage), 2);
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(Played(), (std::vector{First("a")}));
}

TEST_F(SlideDriver, DrawSlideDrawsOneSlideIntoTheRectangleGiven) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddFigure(ShowTableId::kFigures7, figures.Make("b"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1).Figure7(0));
  Load(show);
  const gdi::Rect rect{0, 0, 1024, 768};
  EXPECT_EQ(document.DrawSlide(*printer, 1, rect), 0);
  EXPECT_EQ(document.DrawSlide(*printer, 2, rect), 2);
  EXPECT_EQ(Played(), (std::vector{First("b", true, rect), Later("a")}));
}

// Slides one below the other: slide k lies a k-th of the first slide's height
// lower, and only the slides that meet the area being painted are played.
TEST_F(SlideDriver, DrawSlidesStacksThemAndPlaysOnlyThosePainted) {
  ShowBuilder show;
  for (const char* name : {"a", "b", "c"})
    show.AddFigure(ShowTableId::kFigures7, figures.Make(name));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1)).AddSlide(Slide().Figure7(2));
  Load(show);

  auto view = gdi::CreateTraceDC(log, {400, 900, 96, gdi::kRcStretchBlt});
  EXPECT_EQ(document.DrawSlides(*view, gdi::Rect{0, 0, 400, 300}), 0);
  EXPECT_EQ(Played(),
            (std::vector{First("a", true, {0, 0, 400, 300}), First("b", true, {0, 300, 400, 600}),
                         First("c", true, {0, 600, 400, 900})}));

  log.Clear();
  view->SetPaintArea(gdi::Rect{0, 350, 400, 500});
  EXPECT_EQ(document.DrawSlides(*view, gdi::Rect{0, 0, 400, 300}), 0);
  // (Its text, at the top of the slide, lies outside the area: not drawn.)
  EXPECT_EQ(Played(), (std::vector{First("b", false, {0, 300, 400, 600})}));
}

TEST_F(SlideDriver, DrawSlidesStopsAtAMissingSlide) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(0));
  show.ItemOffset(ShowTableId::kSlides, 1, 0x7FFFFFF0);
  Load(show);
  auto view = gdi::CreateTraceDC(log, {400, 900, 96, gdi::kRcStretchBlt});
  EXPECT_EQ(document.DrawSlides(*view, gdi::Rect{0, 0, 400, 300}), 2);
  EXPECT_EQ(Played(), (std::vector{First("a", true, {0, 0, 400, 300})}));
}

TEST_F(SlideDriver, WarningsSayWhereTheRecordLiesInTheShowData) {
  // Slide 2's second figure, item 1 of table 8, holds a pen colour record of
  // two bytes: the figure ends there.
  test::Format2Figure faulty;
  faulty.Header({0, 0, 1000, 1000});
  faulty.Add(test::Rec(player::kRecPenColor).Bytes({1, 2}));
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, figures.Make("a"));
  show.AddFigure(ShowTableId::kFigures8, figures.Make("b"));
  show.AddFigure(ShowTableId::kFigures8, Figure(faulty.Records()));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(0).Figure8(1));
  Load(show);
  ASSERT_EQ(Print(2), 0);
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  const player::PlayWarning& w = warnings.Warnings()[0];
  EXPECT_EQ(w.kind, player::WarningKind::kRecordTooShort);
  EXPECT_EQ(w.slide, 1);
  EXPECT_EQ(w.table, static_cast<int64_t>(ShowTableId::kFigures8));
  EXPECT_EQ(w.item, 1);
  EXPECT_EQ(w.generation, 2);
  EXPECT_EQ(w.recordType, player::kRecPenColor);
  // The record's class and type bytes, where the two offsets say.
  ASSERT_GE(w.figureOffset, 0);
  const auto at = static_cast<size_t>(w.figureOffset + w.recordOffset);
  ASSERT_LT(at + 1, data.size());
  EXPECT_EQ(data[at], 0);
  EXPECT_EQ(data[at + 1], player::kRecPenColor);
}

TEST_F(SlideDriver, WhatTheDocumentsDrawingKeptGoesWithForgetAndLoad) {
  // Slide 2's bitmap goes into the image box the player last had.
  data = test::ImageBoxCarryShow();
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  const auto blitInto = [&] {
    log.Clear();
    EXPECT_EQ(document.PrintPage(*printer, 2), 0);
    const auto blits = log.Calls("StretchDIBits");
    return blits.empty() ? std::vector<int64_t>{}
                         : std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 4);
  };
  const std::vector<int64_t> empty = blitInto();
  ASSERT_EQ(Print(1), 0);
  const std::vector<int64_t> boxed = blitInto();
  EXPECT_NE(boxed, empty);
  EXPECT_EQ(blitInto(), boxed);  // kept from slide to slide
  ASSERT_EQ(Print(1), 0);
  document.ForgetDrawing();
  EXPECT_EQ(blitInto(), empty);
  ASSERT_EQ(Print(1), 0);
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  EXPECT_EQ(blitInto(), empty);
}

// --- with the real player, on the trace device -------------------------------------

Bytes BackgroundFigure(uint32_t top, uint32_t bottom) {
  // top is the colour of the background's first row, which the test below looks for in the log.
  test::Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(test::Rec(49).Class(3).U8(1).U16(2).Color(top).Color(bottom));
  f.Add(test::Rec(57).U8(0).U32(0));
  return f.Records();
}

// A background is painted once into a bitmap of the slide's size and then copied to the device. A
// repaint of the same slide finds that bitmap and copies it; a slide with other colours needs a
// bitmap of its own.
TEST(SlideDriverOnTheTraceDevice, EachSlideShowsItsOwnBackgroundAndRepaintsOnlyCopyIt) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(0xFFFFFF, 0xFF0000)));
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(0x000000, 0x0000FF)));
  show.AddFigure(ShowTableId::kFigures8, Figure(BackgroundFigure(0x00FF00, 0x00FF00)));
  show.AddSlide(Slide().Figure7(0).Figure8(0));  // the second figure's background is skipped
  show.AddSlide(Slide().Figure7(1));
  const Bytes data = show.Build();
  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);

  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {400, 300, 96, gdi::kRcStretchBlt});
  const gdi::Rect slide{0, 0, 400, 300};
  auto paint = [&](int32_t index) {
    log.Clear();
    EXPECT_EQ(document.DrawSlide(*dc, index, slide), 0);
    std::vector<std::string> lines;
    for (const auto& r : log.Records()) {
      // Keeps the calls that tell a newly painted background from a copied one and drops the rest
      // of the trace.
      if (r.call == "CreateCompatibleBitmap" || r.call == "StretchBlt") lines.push_back(r.line);
      // The first row painted into a new bitmap shows whose colours it has.
      if (r.call == "FillRect" && r.args[1] == 0) lines.push_back(r.line);
    }
    return lines;
  };
  // Slide 0 has two figures, but one bitmap is made: the green background of the second does not
  // appear.
  EXPECT_EQ(paint(0), (std::vector<std::string>{"CreateCompatibleBitmap 400 300 1",
                                                "mem1: FillRect 0 0 400 1 | brush #ffffff",
                                                "StretchBlt 0 0 400 300 0 0 400 300 1"}));
  EXPECT_EQ(paint(0), (std::vector<std::string>{"StretchBlt 0 0 400 300 0 0 400 300 1"}));
  // Another gradient: a second bitmap (numbers count on within the log).
  EXPECT_EQ(paint(1), (std::vector<std::string>{"CreateCompatibleBitmap 400 300 2",
                                                "mem3: FillRect 0 0 400 1 | brush #000000",
                                                "StretchBlt 0 0 400 300 0 0 400 300 2"}));
  EXPECT_EQ(paint(1), (std::vector<std::string>{"StretchBlt 0 0 400 300 0 0 400 300 2"}));
}

// The sink is handed in for one call. If the document went on using it, the later DrawSlide would
// add to its records.
TEST(SlideDriverOnTheTraceDevice, CollectedTextGoesToTheSinkOfThatCollectionAlone) {
  test::Format2Figure text;
  text.Header({0, 0, 1000, 750});
  text.Add(test::Rec(player::kRecTextInFrame)
               .Object(test::Obj())
               .Point(0, 0)
               .Point(500, 500)
               .Child(test::Rec(player::kRecTextData).Bytes(test::Text("Hi"))));
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(text.Records()));
  show.AddSlide(Slide().Figure7(0));
  const Bytes data = show.Build();
  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);

  test::KeepingSink sink;
  EXPECT_EQ(document.CollectSlideText(0, gdi::Size{400, 300}, sink), 0);
  // An ASSERT, because the next line reads records[0].
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].Texts(), (std::vector<std::vector<std::string>>{{"Hi"}}));
  EXPECT_EQ(document.CollectSlideText(1, gdi::Size{400, 300}, sink), 2);

  // Drawing the slide afterwards draws its text, and the sink gets no more.
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {400, 300, 96, gdi::kRcStretchBlt});
  EXPECT_EQ(document.DrawSlide(*dc, 0, gdi::Rect{0, 0, 400, 300}), 0);
  EXPECT_EQ(log.Calls("DrawText").size(), 1u);
  EXPECT_EQ(sink.records.size(), 1u);
}

TEST(SlideDriverOnTheTraceDevice, CollectedTextAfterBitmapsIsTheTextTheSlideDraws) {
  // Text collection passes over the pixels of bitmaps; the records after a
  // bitmap, and which bitmaps the slide's budget still allows, must come out
  // as when the slide is drawn.
  enum : uint8_t { kRgb24 = 8, kRaw = 0 };
  // Pixel bytes that vary along the rows and are the same on every run; i * 37 is cut to its low
  // byte.
  const auto rows = [](int32_t bytes) {
    Bytes b(static_cast<size_t>(bytes));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37);
    return b;
  };
  // The names follow the record formats, not the playing order: second holds format 2 and plays
  // first, as the slide's Figure7 entry; first holds format 1 and plays after it.
  test::Format2Figure second;
  second.Header({0, 0, 1000, 750});
  second.Add(test::Rec(player::kRecImageBox)
                 .Object(test::Obj())
                 .Point(0, 0)
                 .Point(300, 300)
                 .Child(test::Rec(player::kRecBitmap)
                            .U16(20)
                            .U16(10)
                            .U8(kRgb24)
                            .U8(kRaw)
                            .Bytes(rows(20 * 10 * 3))));
  second.Add(test::Rec(player::kRecTextInFrame)
                 .Object(test::Obj())
                 .Point(0, 400)
                 .Point(900, 700)
                 .Child(test::Rec(player::kRecTextData).Bytes(test::Text("Two"))));
  second.End();
  // Format 1: the rows of a bitmap are read until the bitmap is full, past the
  // end of its record when the packed data falls short.
  test::Format1Figure first;
  first.Extent(1000, 750);
  first.ColorMap(0, {{1, 2, 3}, {4, 5, 6}});
  // The packed bytes fill this bitmap's rows, so the text record after it is read whole in both
  // cases.
  first.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});  // 48 pixels
  const Bytes one = test::Text("One");
  first.Text({100, 700}, {900, 400}, one);
  // Two bytes of the six its rows need: the rest comes out of the next record.
  first.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF});
  const Bytes three = test::Text("Three");
  first.Text({100, 300}, {900, 100}, three);
  first.End();

  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(second.Records()));
  show.AddFigure(ShowTableId::kFigures8, Figure(first.Records(), kFormat1Records));
  show.AddSlide(Slide().Figure7(0).Figure8(0));
  const Bytes data = show.Build();

  struct Case {
    const char* name;
    int64_t budget;
    std::vector<std::string> texts;
  };
  // With a budget of 250, 200 + 48 leaves 2, so the short bitmap of 48 pixels is refused, its rows
  // are not read, and "Three" stays whole. With the full budget its rows read on into that record,
  // and the text is lost to drawing and collection alike.
  const Case cases[] = {
      // The short bitmap's rows take the start of the last text record.
      {"every bitmap allowed", gdi::kPixelBudget, {"Two", "One"}},
      // The format-2 bitmap (200 pixels) and the first format-1 one (48) fit;
      // the short one is refused, so its record ends where its length says.
      {"the short bitmap refused", 250, {"Two", "One", "Three"}},
  };
  // Each case gets a fresh document, so no player or budget carries over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowDocument document;
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    document.SetBitmapBudget(c.budget);

    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log, {1024, 768, 96, gdi::kRcStretchBlt});
    ASSERT_EQ(document.DrawSlide(*dc, 0, gdi::Rect{0, 0, 1024, 768}), 0);
    // Text may reach the device through either call, so both are gathered, in the order they come.
    std::vector<std::string> drawn;
    for (const auto& r : log.Records())
      if (r.call == "DrawText" || r.call == "TextOut") drawn.push_back(r.text);

    // Collection is given the size the slide was drawn at, so the two lists can be compared text
    // for text.
    test::KeepingSink sink;
    ASSERT_EQ(document.CollectSlideText(0, gdi::Size{1024, 768}, sink), 0);
    std::vector<std::string> collected;
    for (const auto& record : sink.records)
      for (const auto& line : record.Texts())
        for (const auto& text : line) collected.push_back(text);

    EXPECT_EQ(drawn, c.texts);
    EXPECT_EQ(collected, drawn);
  }
}

}  // namespace
}  // namespace qsx
