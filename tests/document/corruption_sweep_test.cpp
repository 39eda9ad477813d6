// The example show damaged every way a download can damage it: cut at every
// length, single bits flipped, bytes put in. Each damaged show is loaded and
// every slide is drawn on the trace device and on a small image; the document
// answers its status and never faults (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/example_show.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;

// The sanitizer build runs every fourth of the seeded cases: each costs ten
// times as much there, and the cases are alike.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kShare = 4;
#else
constexpr int kShare = 1;
#endif

const Bytes& Tour() { return test::ExampleShow(); }

// What a damaged show must answer, whatever it holds.
struct Outcome {
  uint16_t status = 0;
  int32_t pages = 0;
};

// Where a loaded document's slides and figures lie in its data: drawing reads
// nothing else, so two cuts of one show with the same layout draw alike.
std::vector<int64_t> Layout(const ShowDocument& document) {
  std::vector<int64_t> layout;
  const uint8_t* start = document.Data().data();
  for (const SlideRecord& slide : document.Slides()) {
    layout.push_back(slide.present ? slide.bytes.data() - start : -1);
    layout.push_back(static_cast<int64_t>(slide.bytes.size()));
  }
  for (ShowTableId id : {ShowTableId::kNamedFigures, ShowTableId::kFigures7, ShowTableId::kFigures8,
                         ShowTableId::kFigures11}) {
    layout.push_back(-2);  // between the tables
    const FigureList* list = document.Figures(id);
    if (list == nullptr) continue;
    for (const FigureEntry& figure : *list) {
      layout.push_back(figure.Present() ? figure.data - start : -1);
      layout.push_back(figure.length);
      layout.push_back(figure.link);
    }
  }
  return layout;
}

// Devices small enough that drawing a slide costs little; the figure player's
// bounds do not depend on the size of the target.
class Devices {
 public:
  Devices()
      : screen_(gdi::CreateTraceDC(log_, {24, 18, 96, gdi::kRcStretchBlt})),
        printer_(gdi::CreateTraceDC(log_, {18, 24, 300, 0, true})),
        image_(gdi::Image::Create(16, 12)) {
    if (image_) onImage_ = gdi::CreateImageDC(*image_, {false, 96});
  }
  bool Ready() const { return screen_ && printer_ && onImage_; }

  // Also plays every figure from a copy of exactly its bytes, so that a read
  // past a figure is a read past a buffer, which the sanitizers see. Inside
  // the show data such a read would go unnoticed.
  void AlsoPlayFiguresAlone() { alone_ = true; }
  // Draws a show only when its layout differs from the last one drawn (for
  // cuts of one show, whose bytes are those of the whole). Cuts taken from the
  // shortest up draw each layout at its shortest cut, where the end of the
  // last slide or figure is the end of the buffer.
  void DrawOnlyNewLayouts() { newLayoutsOnly_ = true; }

  Outcome LoadAndDraw(const uint8_t* data, size_t size) {
    ShowDocument document;
    Outcome out;
    out.status = document.LoadFromMemory(data, size);
    out.pages = document.GetPageCount(nullptr);
    EXPECT_EQ(document.IsLoaded(), out.status == kStatusLoaded);
    EXPECT_EQ(static_cast<size_t>(out.pages), document.Slides().size());
    if (out.status != kStatusLoaded) {
      EXPECT_EQ(out.pages, 0);
      return out;
    }
    if (newLayoutsOnly_) {
      std::vector<int64_t> layout = Layout(document);
      if (layout == lastLayout_) return out;
      lastLayout_ = std::move(layout);
    }
    for (int32_t k = 0; k < out.pages; ++k) {
      const uint16_t drawn = document.DrawSlide(*screen_, k, gdi::Rect{0, 0, 24, 18});
      // A slide whose record lies outside the data has nothing to draw.
      EXPECT_EQ(drawn, document.Slides()[static_cast<size_t>(k)].present ? 0 : 2);
      document.DrawSlide(*onImage_, k, gdi::Rect{0, 0, 16, 12});
      log_.Clear();
    }
    // Printing walks the same slides: one page of it, and one past the end.
    if (out.pages > 0) {
      EXPECT_EQ(document.PrintPage(*printer_, 1), document.Slides()[0].present ? 0 : 2);
    }
    EXPECT_NE(document.PrintPage(*printer_, out.pages + 1), 0);
    log_.Clear();
    if (alone_) PlayFiguresAlone(document);
    ++drawn_;
    return out;
  }
  int Drawn() const { return drawn_; }

 private:
  void PlayFiguresAlone(ShowDocument& document) {
    player::FigurePlayer player;
    for (ShowTableId id : {ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                           ShowTableId::kFigures8, ShowTableId::kFigures11}) {
      const FigureList* list = document.Figures(id);
      if (list == nullptr) continue;
      for (const FigureEntry& figure : *list) {
        if (!figure.Present() || document.CheckFigurePrefix(figure) != kStatusLoaded) continue;
        const auto bytes = figure.Bytes().subspan(kFigureRecordsOffset);
        const std::vector<uint8_t> records(bytes.begin(), bytes.end());
        const int32_t generation = document.Prefix().majorVersion;
        const bool known = generation == player::kFormat1 || generation == player::kFormat2;
        EXPECT_EQ(player.Play(*screen_, gdi::Rect{0, 0, 24, 18}, records, generation, {}),
                  known ? player::kPlayed : player::kUnknownGeneration);
        log_.Clear();
      }
    }
  }

  gdi::TraceLog log_;
  std::unique_ptr<gdi::DeviceContext> screen_;
  std::unique_ptr<gdi::DeviceContext> printer_;
  std::unique_ptr<gdi::Image> image_;
  std::unique_ptr<gdi::DeviceContext> onImage_;
  bool alone_ = false;
  bool newLayoutsOnly_ = false;
  std::vector<int64_t> lastLayout_;
  int drawn_ = 0;
};

class CorruptionSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Tour().empty()) << "make_tour did not write the example show";
    ASSERT_TRUE(devices.Ready());
    whole = devices.LoadAndDraw(Tour().data(), Tour().size());
    ASSERT_EQ(whole.status, kStatusLoaded);
    ASSERT_GT(whole.pages, 0);
  }
  Devices devices;
  Outcome whole;
};

TEST_F(CorruptionSweep, EveryTruncation) {
  const Bytes& tour = Tour();
  devices.DrawOnlyNewLayouts();
  for (size_t length = 0; length < tour.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    // An exact copy, so that a read past the cut is a read past the buffer.
    const auto cut = std::make_unique<uint8_t[]>(length + 1);
    std::copy_n(tour.begin(), length, cut.get());
    const Outcome out = devices.LoadAndDraw(cut.get(), length);
    // The prefix and the index header lie in the first 32 bytes; past them a
    // cut show loads and shows what is left of it.
    EXPECT_EQ(out.status, length < kMinimumShowSize ? kStatusNotAShow : kStatusLoaded);
    EXPECT_LE(out.pages, whole.pages);
    if (HasFailure()) break;
  }
  // Every slide and figure that a longer cut keeps changes the layout.
  EXPECT_GT(devices.Drawn(), whole.pages);
}

// `shows` copies of the example show with `flips` bits flipped in each.
void FlipBits(Devices& devices, uint32_t seed, int shows, int flips) {
  const Bytes& tour = Tour();
  devices.AlsoPlayFiguresAlone();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> at(0, tour.size() * 8 - 1);
  for (int i = 0; i < shows; ++i) {
    Bytes damaged = tour;
    std::string where;
    for (int f = 0; f < flips; ++f) {
      const size_t bit = at(random);
      damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      where += " " + std::to_string(bit);
    }
    if (i % kShare != 0) continue;
    SCOPED_TRACE("flipped bits" + where);
    const Outcome out = devices.LoadAndDraw(damaged.data(), damaged.size());
    EXPECT_TRUE(out.status == kStatusLoaded || out.status == kStatusNotAShow ||
                out.status == kStatusEncrypted)
        << out.status;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(CorruptionSweep, SeededBitFlips) { FlipBits(devices, 20240611, 1000, 1); }

TEST_F(CorruptionSweep, SeededBurstsOfBitFlips) { FlipBits(devices, 4242, 500, 4); }

TEST_F(CorruptionSweep, SeededByteInsertions) {
  const Bytes& tour = Tour();
  devices.AlsoPlayFiguresAlone();
  std::mt19937 random(77);
  std::uniform_int_distribution<size_t> at(0, tour.size());
  std::uniform_int_distribution<int> value(0, 255);
  for (int i = 0; i < 1000; ++i) {
    Bytes damaged = tour;
    const size_t where = at(random);
    const int count = 1 + i % 3;
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(where), static_cast<size_t>(count),
                   static_cast<uint8_t>(value(random)));
    if (i % kShare != 0) continue;
    SCOPED_TRACE(std::to_string(count) + " bytes put in at " + std::to_string(where));
    const Outcome out = devices.LoadAndDraw(damaged.data(), damaged.size());
    EXPECT_TRUE(out.status == kStatusLoaded || out.status == kStatusNotAShow ||
                out.status == kStatusEncrypted)
        << out.status;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qsx
