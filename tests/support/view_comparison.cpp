/*
 * Checks that a page turned into pixels shows the same lines of ink as the view of the same slide.
 * Both images are cut into ink bands, which are paired by index and compared by edges, width and,
 * where asked, stroke width and columns. The rows from TurnedTextRows tell which bands get the
 * looser limit, so they must come from the same slide drawn at the view's size. The largest
 * differences gather in a WorstLine that the caller can pass through many comparisons.
 */
#include "support/view_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/rasterise.h"

namespace qsx::test {

namespace {

std::string BoxText(const gdi::Rect& r) {
  char s[64];
  std::snprintf(s, sizeof s, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
  return s;
}

// The width most of the strokes in `box` have: the commonest length of the
// runs of ink along its rows.
int32_t StrokeWidth(const gdi::Image& image, const gdi::Rect& box) {
  // The index is the run length. Runs of 64 pixels or more, such as long horizontal bars, are left
  // out.
  std::vector<int32_t> counts(64);
  for (int32_t y = box.top; y < box.bottom; ++y) {
    for (const int32_t run : InkRuns(image, y, box.left, box.right))
      if (run < static_cast<int32_t>(counts.size())) ++counts[static_cast<size_t>(run)];
  }
  // On a tie the shorter length wins, as max_element returns the first maximum; a box without ink
  // gives 0.
  return static_cast<int32_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

}  // namespace

void WorstLine::Take(double ratio, int32_t move) {
  // Distance from 1 decides, not size: 0.96 replaces 1.03.
  if (std::abs(ratio - 1) > std::abs(widthRatio - 1)) widthRatio = ratio;
  offset = std::max(offset, std::abs(move));
}

std::vector<int32_t> TurnedTextRows(ShowDocument& show, int32_t index, gdi::Size view) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {view.cx, view.cy, gdi::kViewDpi, gdi::kRcStretchBlt});
  show.DrawSlide(*dc, index, gdi::Rect{0, 0, view.cx, view.cy});
  std::vector<int32_t> rows;
  for (const auto& call : log.Calls("TextOut")) {
    // A line with " e0 " is text without escapement; for the rest the second argument is kept as
    // the row.
    if (call.line.find(" e0 ") == std::string::npos && call.args.size() >= 2)
      rows.push_back(static_cast<int32_t>(call.args[1]));
  }
  return rows;
}

void ExpectSameLines(const gdi::Image& view, const gdi::Image& page,
                     const std::vector<int32_t>& turnedRows, bool strokes, const std::string& what,
                     WorstLine& worst) {
  const std::vector<InkBand> viewed = InkBands(view);
  std::vector<InkBand> printed = InkBands(page);
  // A page longer than the view (a printer's, of other proportions) has
  // nothing more below the slide.
  std::erase_if(printed, [&](const InkBand& band) { return band.box.top >= view.Height(); });
  // A failed ASSERT leaves the function, so the loop can index both lists by i; `worst` then stays
  // as it was.
  ASSERT_EQ(printed.size(), viewed.size()) << what;
  for (size_t i = 0; i < viewed.size(); ++i) {
    const gdi::Rect& v = viewed[i].box;
    const gdi::Rect& p = printed[i].box;
    // The bottom row counts too, so an anchor just below the ink still marks the band: for rows
    // 100 to 140, 140 matches and 141 does not.
    const bool turned = std::any_of(turnedRows.begin(), turnedRows.end(),
                                    [&](int32_t y) { return y >= v.top && y <= v.bottom; });
    const double near = turned ? 3 : 2;
    const std::string line = what + ", line " + std::to_string(i + 1) +
                             (turned ? " (turned)" : "") + ": view " + BoxText(v) + ", page " +
                             BoxText(p);
    EXPECT_NEAR(p.left, v.left, near) << line;
    EXPECT_NEAR(p.top, v.top, near) << line;
    EXPECT_NEAR(p.bottom, v.bottom, near) << line;
    // Narrow lines fall back on the one-pixel minimum: a width of 20 allows 1, a width of 400
    // allows 12.
    EXPECT_NEAR(p.Width(), v.Width(), std::max(1.0, 0.03 * v.Width())) << line;
    // Moves are ranked by magnitude with their sign kept: 3, -4 and 2 give -4, which Take records
    // as 4.
    worst.Take(static_cast<double>(p.Width()) / v.Width(),
               std::max({p.left - v.left, p.top - v.top, p.bottom - v.bottom},
                        [](int a, int b) { return std::abs(a) < std::abs(b); }));
    if (strokes) {
      // The strokes are as wide as the view's, within a pixel: the width most
      // strokes have across the rows of the line.
      EXPECT_NEAR(StrokeWidth(page, p), StrokeWidth(view, v), 1) << line;
    }
    // A single column is already placed by the left edge checked above. Columns keep the 2-pixel
    // limit even in turned lines.
    if (viewed[i].columns.size() > 1) {
      ASSERT_EQ(printed[i].columns.size(), viewed[i].columns.size()) << line;
      for (size_t c = 0; c < viewed[i].columns.size(); ++c)
        EXPECT_NEAR(printed[i].columns[c].left, viewed[i].columns[c].left, 2)
            << line << ", column " << c + 1;
    }
  }
}

}  // namespace qsx::test
