// Shows that ask for much work from few bytes, each made to the size a case
// needs: small in the tests that check the bound, as large as a hostile file
// makes them in the benchmark that times them (bench/work_bounds.sh).
//
//   const Bytes show = StarShow({.points = 2000, .entries = 500});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/show_builder.h"

namespace qsx::test {

// One slide whose entries (of kind 7) all name one figure: a filled star of
// `points` points whose edges all cross each other.
struct StarCase {
  int points = 2000;
  int entries = 500;
  uint16_t penStyle = 0;  // 5: no outline
};
Bytes StarShow(const StarCase& c);

// A polyline of `segments` segments with a styled pen (style 8 unless told
// otherwise), whose object transform throws every other point far past the
// slide; named by `entries` entries.
struct FarDottedCase {
  int segments = 100;
  int entries = 1;
  uint16_t penStyle = 8;
  // How far the points are thrown: 1 keeps the polyline on the slide.
  double reach = 30000;
};
Bytes FarDottedShow(const FarDottedCase& c);

// Rectangles over the whole slide filled with a gradient: `rectangles` in one
// figure, named by `entries` entries.
struct GradientCase {
  int rectangles = 10000;
  int entries = 1;
};
Bytes GradientShow(const GradientCase& c);

// A text object whose one text record holds `bytes` bytes of words, named by
// `entries` entries.
struct BigTextCase {
  uint32_t bytes = 1 << 20;
  int entries = 20;
};
Bytes BigTextShow(const BigTextCase& c);

// A bitmap of `width` x `height` pixels (8-bit, raw rows) over the slide.
struct WideBitmapCase {
  uint16_t width = 32692;
  uint16_t height = 2;
};
Bytes WideBitmapShow(const WideBitmapCase& c);

// A bitmap of `width` x `height` pixels over the slide, named by `entries`
// entries.
struct BitmapCase {
  uint16_t width = 2048;
  uint16_t height = 1536;
  int entries = 1;
};
Bytes BitmapShow(const BitmapCase& c);

// A filled comb of `teeth` teeth from the top of the slide to its bottom:
// edges that share every row and never cross, named by `entries` entries.
struct CombCase {
  int teeth = 60;
  int entries = 100;
};
Bytes CombShow(const CombCase& c);

// A figure of `records` records that change nothing but the pen colour,
// named by `entries` entries.
struct RecordsCase {
  int records = 100000;
  int entries = 1;
};
Bytes RecordsShow(const RecordsCase& c);

// One figure of about `bytes` bytes of filled stars, each as crowded as an
// outline may be on a slide of `slideWidth` x `slideHeight` before it is
// filled row by row (about 0.95 of the crossing bound).
struct CrowdedCase {
  uint32_t bytes = 1 << 20;
  uint16_t penStyle = 0;  // 5: no outline
  int slideWidth = 1024;
  int slideHeight = 768;
};
Bytes CrowdedShow(const CrowdedCase& c);
// The points of each star CrowdedShow writes.
int CrowdedStarPoints(const CrowdedCase& c);

// One closed Bézier curve of `nodes` segments (3 points each, the most a
// curve record holds is 21,845) whose points are strewn over the slide, filled
// with a gradient: its outline crosses itself everywhere, and flattened it is
// millions of points.
struct GradientCurveCase {
  int nodes = 21845;
};
Bytes GradientCurveShow(const GradientCurveCase& c);

// One slide of `entries` entries of kind 7 naming a figure that the show does
// not hold.
struct MissingFigureCase {
  int entries = 1000000;
};
Bytes MissingFigureShow(const MissingFigureCase& c);

// Three slides: the first names a figure whose table item lies outside the
// data, the second draws, the third draws.
Bytes DamagedThreeSlideShow();

// Three slides, the second of them a bitmap of `width` x 2 pixels (which a
// PDF surface may refuse), the others a filled rectangle.
Bytes WideBitmapAmongOthersShow(uint16_t width = 32692);

}  // namespace qsx::test
