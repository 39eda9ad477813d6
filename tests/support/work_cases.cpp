/*
 * Builds shows that load the player in one chosen way each: crossing outlines, far-reaching dotted
 * lines, stacked gradients, big texts and bitmaps, long record lists, and figures that are absent
 * or damaged. A typical builder writes a Format2Figure in order (header, pen and fill records,
 * shapes, End) and passes it to ShowOfFigure. That stores the figure once and lets the single
 * slide name it `entries` times, so drawing work grows much faster than the data. The last
 * builders use ShowBuilder directly, because they need several slides or a broken table.
 */
#include "support/work_cases.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "platform/gdi/row_raster.h"
#include "support/record_builder.h"
#include "support/text_data.h"

namespace qsx::test {

namespace {

// Every figure is laid out on a box of the slide's proportions (y up).
constexpr Box kSlideBox{0, 0, 1000, 750};
constexpr uint16_t kClosed = 0x4000;
constexpr uint8_t kBold = 12;

Rec PenColorRec(uint32_t color) { return Rec(37).Color(color); }
Rec PenStyleRec(uint16_t style) { return Rec(41).U16(style); }
Rec SolidFill(uint32_t color) { return Rec(49).U8(0).Color(color); }
// A shape gradient from the bottom colour to the top colour.
Rec GradientFill(uint32_t bottom, uint32_t top) {
  return Rec(49).U8(1).U16(2).Color(bottom).Color(top);
}

Rec WholeSlideBox() {
  // The first corner is repeated at the end, so the outline is closed by its points as well.
  return Polyline(Obj(kClosed), {{0, 0}, {1000, 0}, {1000, 750}, {0, 750}, {0, 0}});
}

// A slide of `entries` entries of kind 7 naming position `figure`.
Slide EntriesNaming(int entries, int16_t figure) {
  Slide slide;
  for (int i = 0; i < entries; ++i) slide.Figure7(figure);
  return slide;
}

// One figure in table 7, named by `entries` entries of the one slide.
Bytes ShowOfFigure(const Format2Figure& figure, int entries) {
  ShowBuilder show;
  const int32_t position = show.AddFigure(ShowTableId::kFigures7, Figure(figure.Records()));
  // Entries hold a 16-bit position, hence the cast; the only figure of the table fits easily.
  show.AddSlide(EntriesNaming(entries, static_cast<int16_t>(position)));
  return show.Build();
}

// The star polygon {n/k} with the largest k below n/2 that draws it in one
// stroke: every edge passes near the centre and meets almost every other.
std::vector<Pt> StarPoints(int n, double cx, double cy, double radius) {
  // For n = 10, k starts at 4, shares the factor 2 with 10 and drops to 3. An odd n keeps its
  // first k, since 2k + 1 and k have no common factor.
  int k = (n - 1) / 2;
  while (k > 1 && std::gcd(n, k) != 1) --k;
  std::vector<Pt> points;
  points.reserve(static_cast<size_t>(n) + 1);
  // Runs to n inclusive; i % n makes the last point exactly equal to the first, without rounding
  // differences. Callers use radius 350 about (500, 375), which stays within x 150 to 850 and y 25
  // to 725.
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i % n) * k / n;
    points.push_back(Pt{static_cast<int16_t>(std::lround(cx + radius * std::cos(a))),
                        static_cast<int16_t>(std::lround(cy + radius * std::sin(a)))});
  }
  return points;
}

// The crossing bound of a star of n points on a slide of `width` x `height`
// device pixels, mapped as the player maps a figure of kSlideBox.
double StarCrossings(int n, int width, int height) {
  // Figure units per pixel, with a tenth added to the box; the larger ratio wins so that both
  // directions fit. At 1000 x 750 pixels both are 1.1.
  const double scale = std::max(kSlideBox.bottom * 1.1 / height, kSlideBox.right * 1.1 / width);
  const std::vector<Pt> points = StarPoints(n, 500, 375, 350);
  std::vector<gdi::Edge> edges;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    auto x = [&](const Pt& p) { return p.x / scale; };
    // Turns y over, as device rows count downwards: at scale 1.1, y = 375 lands at 750 - 340.9 =
    // 409.1.
    auto y = [&](const Pt& p) { return kSlideBox.bottom * 1.1 / scale - p.y / scale; };
    edges.push_back({x(points[i]), y(points[i]), x(points[i + 1]), y(points[i + 1])});
  }
  return gdi::CrossingBound(edges, 0, height);
}

}  // namespace

Bytes StarShow(const StarCase& c) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x000000)).Add(PenStyleRec(c.penStyle)).Add(SolidFill(0x3060C0));
  f.Add(Polyline(Obj(kClosed), StarPoints(c.points, 500, 375, 350)));
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes FarDottedShow(const FarDottedCase& c) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x0000C0)).Add(PenStyleRec(c.penStyle));
  // Every other point lies in the middle of the slide; the others, scaled
  // `reach` times about it, far away (30,000 times: millions of pixels).
  std::vector<Pt> points;
  for (int i = 0; i <= c.segments; ++i) {
    // Steps through -300 to 300 by hundreds, so the far points fan out instead of retracing one
    // line. At reach 30,000, the point i = 1 (-200, 300) moves 6 million units left and 9 million
    // up.
    const int16_t x = static_cast<int16_t>((i % 7 - 3) * 100);
    points.push_back(i % 2 == 0 ? Pt{0, 0} : Pt{x, 300});
  }
  // A reach of 1 or less starts 300 units lower: at 1 the line runs between y = 75 and 375.
  f.Add(Polyline(Obj().Scale(c.reach, c.reach).Translate(500, 375 - (c.reach <= 1 ? 300 : 0)),
                 points));
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes GradientShow(const GradientCase& c) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x000000)).Add(GradientFill(0x203060, 0xE0F0FF));
  // Each rectangle covers the whole slide, so 50 of them named by 4 entries make 200 full gradient
  // fills.
  for (int i = 0; i < c.rectangles; ++i) f.Add(WholeSlideBox());
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes BigTextShow(const BigTextCase& c) {
  // Bold goes on and off around every other character: a run for each.
  Bytes text;
  text.reserve(c.bytes);
  // One unit is 8 bytes: two letters and two 3-byte codes. For 20 bytes, two units fit and four
  // x's fill the rest, so the size is met exactly without cutting a code.
  const Bytes words = Cat({Text("a"), AttributeOn(kBold), Text("b"), AttributeOff(kBold)});
  while (text.size() + words.size() <= c.bytes) text.insert(text.end(), words.begin(), words.end());
  while (text.size() < c.bytes) text.push_back('x');
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(Rec(29).Object(Obj()).Point(50, 700).Point(950, 50).Child(Rec(15).Bytes(text)));
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes BitmapShow(const BitmapCase& c) {
  constexpr uint8_t kGrey = 12;
  // Widened to size_t before multiplying, so large sizes don't overflow. With a width of 0 the
  // loop below never runs and never divides by it.
  std::vector<uint8_t> rows(size_t{c.width} * c.height);
  // The row number is added so that rows differ even where the width is a multiple of 256: at
  // width 256, row 1 starts with 1792 + 1, stored as 1, not 0.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / c.width);
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(Rec(27).Object(Obj()).Point(0, 0).Point(1000, 750).Child(
      Rec(14).U16(c.width).U16(c.height).U8(kGrey).U8(0).Bytes(rows)));
  f.End();
  return ShowOfFigure(f, c.entries);
}

// Needs at least one tooth, because the closing point is taken from the first. With 9 teeth the
// step is 100: the first tooth rises from x = 50 to 75, runs flat to 100, falls to 125, and the
// next starts at 150.
Bytes CombShow(const CombCase& c) {
  std::vector<Pt> points;
  const double step = 900.0 / c.teeth;
  for (int i = 0; i < c.teeth; ++i) {
    const double x = 50 + i * step;
    // The cast drops fractions; above 225 teeth a quarter step is less than one unit, so
    // neighbouring points can share an x.
    points.push_back(Pt{static_cast<int16_t>(x), 20});
    points.push_back(Pt{static_cast<int16_t>(x + step / 4), 730});
    points.push_back(Pt{static_cast<int16_t>(x + step / 2), 730});
    points.push_back(Pt{static_cast<int16_t>(x + 3 * step / 4), 20});
  }
  points.push_back(points.front());
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x000000)).Add(PenStyleRec(5)).Add(SolidFill(0x806020));
  f.Add(Polyline(Obj(kClosed), points));
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes RecordsShow(const RecordsCase& c) {
  Format2Figure f;
  f.Header(kSlideBox);
  // Only colour changes and no shape: the work lies in going through the records.
  for (int i = 0; i < c.records; ++i) f.Add(PenColorRec(static_cast<uint32_t>(i)));
  f.End();
  return ShowOfFigure(f, c.entries);
}

Bytes WideBitmapShow(const WideBitmapCase& c) {
  constexpr uint8_t kGrey = 12;
  std::vector<uint8_t> rows(size_t{c.width} * c.height);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(Rec(27).Object(Obj()).Point(100, 100).Point(900, 650).Child(
      Rec(14).U16(c.width).U16(c.height).U8(kGrey).U8(0).Bytes(rows)));
  f.End();
  return ShowOfFigure(f, 1);
}

int CrowdedStarPoints(const CrowdedCase& c) {
  // The crossing bound grows with the square of the points: the largest odd
  // count below 0.95 of the bound at which outlines are filled row by row.
  const double limit = 0.95 * gdi::kCrowdedCrossings;
  // Steps by 2 to keep n odd, and tests n + 2 before taking it, so the count never passes the
  // limit. 5 is the floor and is returned untested.
  int n = 5;
  while (StarCrossings(n + 2, c.slideWidth, c.slideHeight) < limit) n += 2;
  return n;
}

Bytes CrowdedShow(const CrowdedCase& c) {
  const int n = CrowdedStarPoints(c);
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x000000)).Add(PenStyleRec(c.penStyle)).Add(SolidFill(0x30A060));
  const Rec star = Polyline(Obj(kClosed), StarPoints(n, 500, 375, 350));
  const size_t each = star.Encode().size();
  // Adds whole stars only: with 400 bytes each and a budget of 1000, two go in. A budget below one
  // star adds none; the header, pen and fill records are not counted.
  for (size_t size = 0; size + each <= c.bytes; size += each) f.Add(star);
  f.End();
  return ShowOfFigure(f, 1);
}

Bytes GradientCurveShow(const GradientCurveCase& c) {
  std::vector<Pt> points;
  points.reserve(static_cast<size_t>(c.nodes) * 3);
  // A fixed seed and wrapping unsigned arithmetic give the same curve on every run and platform.
  // The shift drops the lowest bits, which repeat soonest in such a generator.
  uint32_t seed = 12345;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  // Braces evaluate left to right, so x always takes its number before y; parentheses would not
  // promise that.
  for (int i = 0; i < c.nodes * 3; ++i) points.push_back({next(1000), next(750)});
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(GradientFill(0xFF0000, 0x0000FF));
  f.Add(Curve(Obj(kClosed), points));
  f.End();
  return ShowOfFigure(f, 1);
}

Bytes MissingFigureShow(const MissingFigureCase& c) {
  ShowBuilder show;
  // No figure is ever added, so position 5 names nothing and every entry is a lookup that misses.
  show.AddSlide(EntriesNaming(c.entries, 5));
  return show.Build();
}

Bytes WideBitmapAmongOthersShow(uint16_t width) {
  Format2Figure box;
  box.Header(kSlideBox);
  box.Add(PenColorRec(0x000000)).Add(SolidFill(0x3060C0)).Add(WholeSlideBox());
  box.End();
  std::vector<uint8_t> rows(size_t{width} * 2);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  Format2Figure bitmap;
  bitmap.Header(kSlideBox);
  bitmap.Add(Rec(27).Object(Obj()).Point(100, 100).Point(900, 650).Child(
      Rec(14).U16(width).U16(2).U8(12).U8(0).Bytes(rows)));
  bitmap.End();
  ShowBuilder show;
  const int32_t a = show.AddFigure(ShowTableId::kFigures7, Figure(box.Records()));
  const int32_t b = show.AddFigure(ShowTableId::kFigures7, Figure(bitmap.Records()));
  // The bitmap's slide stands between two slides of the same plain box, so a test can see whether
  // the bitmap affects its neighbours.
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(a)));
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(b)));
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(a)));
  return show.Build();
}

Bytes DamagedThreeSlideShow() {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(PenColorRec(0x000000)).Add(SolidFill(0x3060C0)).Add(WholeSlideBox());
  f.End();
  ShowBuilder show;
  const int32_t bad = show.AddFigure(ShowTableId::kFigures7, Figure(f.Records()));
  const int32_t good = show.AddFigure(ShowTableId::kFigures7, Figure(f.Records()));
  // Both figures hold the same records; only the first one's table offset is replaced, by one
  // nearly 2 GiB in, far past the end of the data. Slide 1 names that figure, slides 2 and 3 the
  // intact one.
  show.ItemOffset(ShowTableId::kFigures7, bad, 0x7FFFFF00);
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(bad)));
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(good)));
  show.AddSlide(Slide().Figure7(static_cast<int16_t>(good)));
  return show.Build();
}

}  // namespace qsx::test
