/*
 * Checks how ShowDocument draws the slides of a show: which figures a slide plays and in what
 * order, with what options and into what rectangle, and what comes back when nothing is drawn. The
 * SlideDriver tests put a NotingPlayer into the loaded document and compare the calls it notes.
 * The tests after them let the document make its own player and read the outcome from the device's
 * trace log or from a text sink. Pages for PrintPage count from 1 and slides for DrawSlide from 0;
 * both return 0 for a slide drawn and 2 for one that is not there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/ui/headless_window_server.h"
#include "platform/ui/window.h"
#include "player/bitmap_rows.h"
#include "player/figure_player.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;

// One Play the driver made: which figure (its records), and how it was set up.
struct PlayCall {
  std::string records;
  int32_t skipBackground;
  int32_t playFlags;
  gdi::Rect rect;
  uint32_t generation;
  friend bool operator==(const PlayCall&, const PlayCall&) = default;
};

// GoogleTest uses this to print a call, so a failed comparison shows figure names and rectangles
// instead of raw bytes.
void PrintTo(const PlayCall& c, std::ostream* os) {
  *os << "{\"" << c.records << "\" skip " << c.skipBackground << " flags " << c.playFlags
      << " rect " << c.rect.left << ',' << c.rect.top << ',' << c.rect.right << ',' << c.rect.bottom
      << " generation " << c.generation << '}';
}

// A player that notes every figure it is asked to play, then plays it.
class NotingPlayer final : public player::FigurePlayer {
 public:
  // The vector belongs to the caller and must still exist at every Play made through this player.
  explicit NotingPlayer(std::vector<PlayCall>* calls) : calls_(calls) {}
  uint16_t Play(gdi::DeviceContext& dc, const gdi::Rect& rect, std::span<const uint8_t> records,
                int32_t generation, const player::PlayOptions& options) override {
    // The call is noted before it is played, so it is in the list whatever the playing returns.
    // skipBackground becomes 0 or 1 to match the numbers the tests write.
    calls_->push_back({std::string(records.begin(), records.end()), options.skipBackground ? 1 : 0,
                       options.playFlags, rect, static_cast<uint32_t>(generation)});
    return FigurePlayer::Play(dc, rect, records, generation, options);
  }

 private:
  std::vector<PlayCall>* calls_;
};

// A figure whose records are just its name: the calls show which one played.
Figure Named(const std::string& name, uint8_t generation = kFormat2Records) {
  // The name's bytes are what Play receives as records, so NotingPlayer can turn them straight
  // back into the name. The generation goes into the figure's prefix and defaults to the value
  // Call expects, 2.
  return Figure(Bytes(name.begin(), name.end()), generation);
}

constexpr int32_t kNoText = player::kPlayNoText;
// The same size as the fixture's printer, so it is the rectangle a page printed there must fill.
const gdi::Rect kPage{0, 0, 2400, 3200};

// Fixture for tests that watch the calls to the player. Build a show, pass it to Load, draw, then
// compare calls; calls and log gather over several drawings until a test clears them.
class SlideDriver : public ::testing::Test {
 protected:
  // The player goes in after the load, because a loaded document has none until its first drawing,
  // and before any drawing, so that the document uses this one and does not make its own. data is
  // a member so that the bytes outlast the load.
  void Load(const ShowBuilder& show) {
    data = show.Build();
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    document.player = std::make_unique<NotingPlayer>(&calls);
  }
  // Prints `page` on a printer of 2400 x 3200 pixels.
  uint16_t Print(int32_t page) { return document.PrintPage(*printer, page); }
  // The defaults describe the usual figure: no flags, the whole page, generation 2.
  PlayCall Call(const std::string& records, int32_t skip, int32_t flags = 0, gdi::Rect rect = kPage,
                uint32_t generation = 2) {
    return PlayCall{records, skip, flags, rect, generation};
  }

  Bytes data;
  ShowDocument document;
  std::vector<PlayCall> calls;
  // Declared before printer, which is built on it and writes to it: members are made in order of
  // declaration and destroyed in reverse.
  gdi::TraceLog log;
  std::unique_ptr<gdi::DeviceContext> printer =
      gdi::CreateTraceDC(log, {2400, 3200, 300, gdi::kRcStretchBlt});
};

// The first figure of the slide plays with its background and the later ones without, whichever
// table they come from. The kind-3 entry between a and b names no figure and plays nothing.
TEST_F(SlideDriver, LaterFiguresOfASlideSkipTheBackground) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddFigure(ShowTableId::kFigures7, Named("b"));
  show.AddFigure(ShowTableId::kFigures8, Named("c"));
  show.AddFigure(ShowTableId::kFigures11, Named("d"));
  show.AddSlide(Slide().Figure7(0).Entry(kEntryKind3).Figure7(1).Figure8(0).Figure11(0));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("a", 0), Call("b", 1), Call("c", 1), Call("d", 1)}));
}

// On slide type 4 the entries carry no figure number, so nothing is played, yet the page returns 0
// like any other that was drawn.
TEST_F(SlideDriver, EntriesOfOtherSlideTypesNameNoFigure) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddSlide(Slide(4).Figure7(0).Named(1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(document.figureDrawn, 1);  // the entries still count as drawn
}

// b is the first figure that can be played but comes second on the slide, so it skips the
// background: the figure left out before it has used up the first place. Numbers 7 and -1 lie
// outside a table of three figures and are passed over without failing the page.
TEST_F(SlideDriver, FigureFailingItsPrefixIsLeftOutButCounts) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("bad").FileType(21));
  show.AddFigure(ShowTableId::kFigures7, Named("b"));
  show.AddFigure(ShowTableId::kFigures7, Named("locked").Protection(1));
  show.AddSlide(Slide().Figure7(0).Figure7(1).Figure7(2).Figure7(7).Figure7(-1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("b", 1)}));
}

// The generation handed to Play is the figure's own, so one slide may mix formats; 3 is passed on
// as it stands.
TEST_F(SlideDriver, GenerationComesFromTheFiguresPrefix) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("one", kFormat1Records));
  show.AddFigure(ShowTableId::kFigures7, Named("three", 3));
  show.AddSlide(Slide().Figure7(0).Figure7(1));
  Load(show);
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(calls,
            (std::vector<PlayCall>{Call("one", 0, 0, kPage, 1), Call("three", 1, 0, kPage, 3)}));
}

// A link of 1 plays item 1 first; items 2 to 7 then leave out their own figure, while 8 and 9 play
// theirs after it without the background. The link from item 4 to item 5 works the other way
// round: the item's own figure comes first, and both play with their background. A link of 0 or
// below adds nothing.
TEST_F(SlideDriver, NamedEntriesAndTheirLinks) {
  struct Case {
    const char* name;
    int16_t figureNumber;
    int16_t link;
    std::vector<PlayCall> played;
  };
  // Figures of named entries play with the no-text flag, unlike those reached through Figure7,
  // Figure8 and Figure11 entries.
  auto call = [](const std::string& records, int32_t skip) {
    return PlayCall{records, skip, kNoText, kPage, 2};
  };
  const Case cases[] = {
      {"link 1 from figures 2 to 7: only item 1", 3, 1, {call("item1", 0)}},
      {"link 1 from figure 2", 2, 1, {call("item1", 0)}},
      {"link 1 from figure 7", 7, 1, {call("item1", 0)}},
      {"link 1 from figure 9: item 1, then its own", 9, 1, {call("item1", 0), call("item9", 1)}},
      {"link 1 from figure 8", 8, 1, {call("item1", 0), call("item8", 1)}},
      {"link to another item: its own, then that one", 4, 5, {call("item4", 0), call("item5", 0)}},
      {"no link", 4, 0, {call("item4", 0)}},
      {"negative link", 4, -3, {call("item4", 0)}},
      {"no such item", 12, 0, {}},
      {"figure number 0", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowBuilder show;
    // Items count from 1, so figure number 0 names none and 12 lies past the nine made here. The
    // link goes on the item the slide names; the others have link 0.
    for (int16_t item = 1; item <= 9; ++item) {
      show.AddNamedFigure(Named("item" + std::to_string(item)),
                          item == c.figureNumber ? c.link : 0);
    }
    show.AddSlide(Slide().Named(c.figureNumber));
    calls.clear();
    Load(show);
    EXPECT_EQ(Print(1), 0);
    EXPECT_EQ(calls, c.played);
  }
}

// Item 9 with link 1 plays two figures, the linked one and its own, so a change in either between
// two paints would show.
TEST_F(SlideDriver, LinkedItemsPlayAlikeOnEveryPaint) {
  ShowBuilder show;
  for (int16_t item = 1; item <= 9; ++item) {
    show.AddNamedFigure(Named("item" + std::to_string(item)), item == 9 ? 1 : 0);
  }
  show.AddSlide(Slide().Named(9));
  Load(show);
  ASSERT_EQ(Print(1), 0);
  ASSERT_EQ(Print(1), 0);
  // Item 1 plays before any named entry of the show has played its own figure,
  // and after: the same both times.
  const std::vector<PlayCall> once = {Call("item1", 0, kNoText), Call("item9", 1, kNoText)};
  EXPECT_EQ(calls, (std::vector<PlayCall>{once[0], once[1], once[0], once[1]}));
}

// AddFigure returns the figure's number in its table, which the slide's entry then names. Page 2
// is the second slide; 0 and 4 fall just outside the three pages and return 2 without a call to
// the player.
TEST_F(SlideDriver, PrintPageFillsThePrintableArea) {
  ShowBuilder show;
  for (const char* name : {"one", "two", "three"}) {
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, Named(name));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(n)));
  }
  Load(show);
  EXPECT_EQ(Print(2), 0);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("two", 0)}));
  calls.clear();
  EXPECT_EQ(Print(0), 2);
  EXPECT_EQ(Print(4), 2);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SlideDriver, BitmapsOfASlideShareOneBudgetRenewedForEachSlide) {
  // Small records may ask for large bitmaps: a slide's bitmaps together take
  // at most the budget, so a slide costs no more than its largest bitmap.
  test::Format2Figure picture;
  picture.Header({0, 0, 1000, 1000});
  picture.Add(test::Rec(player::kRecImageBox).Object(test::Obj()).Point(0, 0).Point(100, 100));
  // 8 x 10 = 80 pixels, asked for by a record with no pixel data after its header. The bitmap is
  // still drawn, and the budget counts the pixels asked for.
  picture.Add(test::Rec(player::kRecBitmap).U16(8).U16(10).U8(player::kBitmapKind8Bit).U8(0));
  picture.End();
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(picture.Records()));
  show.AddSlide(Slide().Figure7(0).Figure7(0));
  show.AddSlide(Slide().Figure7(0));
  Load(show);
  document.SetBitmapBudget(100);  // one bitmap of 80 pixels, not two
  // Counts the bitmaps drawn since the last call, through either of the two device calls, and
  // clears the log so that the next print is counted alone.
  auto blits = [&] {
    const size_t n = log.Calls("StretchDIBits").size() + log.Calls("SetDIBitsToDevice").size();
    log.Clear();
    return n;
  };
  EXPECT_EQ(Print(1), 0);
  // Both figures are still played: the budget holds back the second bitmap (80 + 80 is more than
  // 100), not the figure around it.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(blits(), 1u);
  EXPECT_EQ(Print(2), 0);
  EXPECT_EQ(blits(), 1u);
  // Page 1 gives the same count again, so nothing spent on the earlier pages is carried over.
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(blits(), 1u);
}

// The slide table still counts two slides, so page 2 is in range and the failure comes from
// reaching the second slide's data. The first slide prints as usual afterwards.
TEST_F(SlideDriver, MissingSlideIsNotDrawn) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(0));
  show.ItemOffset(ShowTableId::kSlides, 1, 0x7FFFFFF0);  // the second lies outside the data
  Load(show);
  ASSERT_EQ(document.GetPageCount(nullptr), 2);
  EXPECT_EQ(Print(2), 2);
  EXPECT_EQ(document.DrawSlide(*printer, 1, kPage), 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Print(1), 0);
  EXPECT_EQ(calls.size(), 1u);
}

// The index counts from 0, so 1 is the second slide and 2 is past the end. The rectangle reaches
// Play unchanged, though it does not match the size of the printer.
TEST_F(SlideDriver, DrawSlideDrawsOneSlideIntoTheRectangleGiven) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddFigure(ShowTableId::kFigures7, Named("b"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1).Figure7(0));
  Load(show);
  const gdi::Rect rect{0, 0, 1024, 768};
  EXPECT_EQ(document.DrawSlide(*printer, 1, rect), 0);
  EXPECT_EQ(document.DrawSlide(*printer, 2, rect), 2);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("b", 0, 0, rect), Call("a", 1, 0, rect)}));
}

// Loads by hand, since Load would put in a player of its own.
TEST_F(SlideDriver, PlayerIsMadeByTheFirstDrawingAndGoesWithClear) {
  ShowBuilder show;
  show.AddSlide(Slide());
  data = show.Build();
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  EXPECT_EQ(document.player, nullptr);
  EXPECT_EQ(Print(1), 0);
  EXPECT_NE(document.player, nullptr);
  document.Clear();
  EXPECT_EQ(document.player, nullptr);
}

// With no window set on the context, DrawSlides returns 2. It also drops the player that Load put
// in, so a later drawing has to make a new one.
TEST_F(SlideDriver, DeviceContextWithoutAWindowDrawsNothingAndDropsThePlayer) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddSlide(Slide().Figure7(0));
  Load(show);
  gdi::TraceLog imageLog;
  auto image = gdi::CreateTraceDC(imageLog);
  EXPECT_EQ(document.DrawSlides(*image), 2);
  EXPECT_EQ(document.player, nullptr);
  EXPECT_TRUE(calls.empty());
}

// Unlike the fixture's printer, this context is created with the last setting true, for printing.
// DrawSlides then needs no window: slide 0 fills the page, and the second slide is left to
// PrintPage.
TEST_F(SlideDriver, PrintingContextGetsOnlyTheFirstSlideFromDrawSlides) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Named("a"));
  show.AddFigure(ShowTableId::kFigures7, Named("b"));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1));
  Load(show);
  auto printing = gdi::CreateTraceDC(log, {2400, 3200, 300, gdi::kRcStretchBlt, true});
  EXPECT_EQ(document.DrawSlides(*printing), 0);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("a", 0)}));
}

// A view's paint: slide k lies at k times the client height, and only the slides
// that meet the area being painted are played.
TEST_F(SlideDriver, WindowSlidesStackByClientHeightAndOnlyPaintedOnesPlay) {
  ui::HeadlessWindowServer server;
  ui::UseServer(&server);
  // Takes the server out of use on every way out, including a failed ASSERT, which returns from
  // the test. Declared after server, it is destroyed first, so the pointer given to UseServer does
  // not dangle.
  struct ServerScope {
    ~ServerScope() { ui::UseServer(nullptr); }
  } scope;
  ui::WindowSpec params;
  params.style = ui::kWsVisible;
  params.rect = ui::Rect{0, 0, 400, 300};
  params.proc = [](void*, ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
    return ui::DefWindowProc(h, m, w, l);
  };
  const ui::Hwnd window = server.CreateWindow(params);
  ASSERT_NE(window, 0u);

  ShowBuilder show;
  for (const char* name : {"a", "b", "c"}) show.AddFigure(ShowTableId::kFigures7, Named(name));
  show.AddSlide(Slide().Figure7(0)).AddSlide(Slide().Figure7(1)).AddSlide(Slide().Figure7(2));
  Load(show);

  gdi::TraceLog viewLog;
  auto view = gdi::CreateTraceDC(viewLog, {400, 900, 96, gdi::kRcStretchBlt});
  view->SetWindow(window);
  EXPECT_EQ(document.DrawSlides(*view), 0);
  // With no paint area set, all three slides play. Slide k runs from 300 * k to 300 * (k + 1), and
  // its first figure has its background again.
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("a", 0, 0, {0, 0, 400, 300}),
                                          Call("b", 0, 0, {0, 300, 400, 600}),
                                          Call("c", 0, 0, {0, 600, 400, 900})}));

  calls.clear();
  // 350 to 500 lies inside slide 1 (300 to 600) and meets neither neighbour. The figure still gets
  // the slide's full rectangle, not the part being painted.
  view->SetPaintArea(gdi::Rect{0, 350, 400, 500});
  EXPECT_EQ(document.DrawSlides(*view), 0);
  EXPECT_EQ(calls, (std::vector<PlayCall>{Call("b", 0, 0, {0, 300, 400, 600})}));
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
