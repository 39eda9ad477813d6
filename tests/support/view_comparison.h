// Pages compared with the view: the lines of ink (text lines, outlines) of a
// page turned into pixels against those of the PNG of the same slide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace qsx::test {

// What the comparisons of one resolution found at worst, for the log.
struct WorstLine {
  double widthRatio = 1;  // page's ink width / view's, farthest from 1
  int32_t offset = 0;     // largest move of an edge, in pixels
  void Take(double ratio, int32_t move);
};

// The rows at which the view draws turned text (TextOut of a font with an
// escapement) on slide `index` (from 0), drawn at `view` pixels.
std::vector<int32_t> TurnedTextRows(ShowDocument& show, int32_t index, gdi::Size view);

// Each line of ink on the page matches the view's: the same lines, each
// within 2 pixels of the view's place and 3 % of its width (a pixel at least),
// with the same columns (tab stops) where the view has several; with
// `strokes`, strokes as wide as the view's within a pixel. Turned text may be
// a pixel farther: the view truncates the anchor's move and its turned frame
// offset to whole pixels each (up to two pixels from where the slide has the
// anchor), paper to its finer units. Only the rows of the view are compared.
void ExpectSameLines(const gdi::Image& view, const gdi::Image& page,
                     const std::vector<int32_t>& turnedRows, bool strokes, const std::string& what,
                     WorstLine& worst);

}  // namespace qsx::test
