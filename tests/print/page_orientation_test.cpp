// The orientation of printed pages: the shape of the slides, read from the
// first figure each slide plays that states a size.
#include "print/page_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "document/show_document.h"
#include "support/record_builder.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;

Figure Newer(int32_t width, int32_t height) {
  test::Format2Figure f;
  f.Header({0, 0, width, height});
  return Figure(f.Records());
}

Figure Older(uint16_t width, uint16_t height) {
  test::Format1Figure f;
  f.Extent(width, height);
  return Figure(f.Records(), kFormat1Records);
}

class SlideShapes : public ::testing::Test {
 protected:
  const ParsedShow& Load(const ShowBuilder& show) {
    data = show.Build();
    EXPECT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    return *document.Show();
  }
  Bytes data;
  ShowDocument document;
};

TEST_F(SlideShapes, ASlideIsAsWideAsTheFirstFigureThatSaysHowWide) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes{0x00, 0x05, 0x00, 0x00}));  // states nothing
  show.AddFigure(ShowTableId::kFigures7, Newer(1000, 750));
  show.AddFigure(ShowTableId::kFigures8, Older(300, 600));
  show.AddNamedFigure(Newer(640, 480));
  show.AddNamedFigure(Newer(100, 100), 1);  // links to the first item
  show.AddSlide(Slide().Figure7(0).Figure7(1).Figure8(0));
  show.AddSlide(Slide().Figure8(0).Figure7(1));
  show.AddSlide(Slide().Named(2));  // the linked item comes first
  show.AddSlide(Slide().Figure7(0));
  show.AddSlide(Slide(4).Figure7(1));  // entries of this type name no figure
  const ParsedShow& parsed = Load(show);
  EXPECT_EQ(parsed.SlideExtent(0), (gdi::Size{1000, 750}));
  EXPECT_EQ(parsed.SlideExtent(1), (gdi::Size{300, 600}));
  EXPECT_EQ(parsed.SlideExtent(2), (gdi::Size{640, 480}));
  EXPECT_EQ(parsed.SlideExtent(3), std::nullopt);
  EXPECT_EQ(parsed.SlideExtent(4), std::nullopt);
  EXPECT_EQ(parsed.SlideExtent(5), std::nullopt);  // no such slide
  EXPECT_EQ(parsed.SlideExtent(-1), std::nullopt);
}

TEST_F(SlideShapes, PagesLieAsMostOfTheirSlides) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Newer(1000, 750));  // wide
  show.AddFigure(ShowTableId::kFigures7, Newer(750, 1000));  // tall
  show.AddFigure(ShowTableId::kFigures7, Newer(500, 500));   // square
  for (int16_t k : {0, 1, 1, 2, 2, 2}) show.AddSlide(Slide().Figure7(k));
  const ParsedShow& parsed = Load(show);
  struct Case {
    std::vector<int32_t> pages;  // empty: every slide
    printing::Orientation orientation;
  };
  const Case cases[] = {
      {{}, printing::Orientation::kPortrait},  // one wide, two tall
      {{1}, printing::Orientation::kLandscape},
      {{1, 4, 5, 6}, printing::Orientation::kLandscape},  // squares count for neither
      {{1, 2}, printing::Orientation::kPortrait},         // a tie
      {{4, 5}, printing::Orientation::kPortrait},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageOrientation(parsed, c.pages), c.orientation) << ::testing::PrintToString(c.pages);
  }
}

}  // namespace
}  // namespace qsx
