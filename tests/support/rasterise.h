// PDF pages and SVG documents turned into pixels by the tools a reader of them
// would use (pdftoppm of poppler-utils, mutool of mupdf-tools, rsvg-convert of
// librsvg2-bin, Chromium), so that
// what the vector devices write can be compared with what the image device
// draws; and the measures the comparisons take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"

namespace qsx::test {

// Page `page` (from 1) of the PDF at `path` at exactly width x height pixels,
// or, with height 0, `width` pixels wide at the page's proportions. Null when
// the tool fails (`error` says why).
std::unique_ptr<gdi::Image> RasterisePdfPage(const std::string& path, int page, int width,
                                             int height, std::string* error = nullptr);
// Every page of the PDF at `path`, each at width x height pixels (one run of
// the tool); empty when it fails.
std::vector<std::unique_ptr<gdi::Image>> RasterisePdf(const std::string& path, int width,
                                                      int height, std::string* error = nullptr);
// The SVG document at `path` at width x height pixels.
std::unique_ptr<gdi::Image> RasteriseSvg(const std::string& path, int width, int height,
                                         std::string* error = nullptr);
// The same pages and documents as MuPDF (mutool draw) and Chromium (headless,
// the SVG as the image of a page, scaled to width x height) show them.
std::unique_ptr<gdi::Image> RasterisePdfPageWithMupdf(const std::string& path, int page, int width,
                                                      int height, std::string* error = nullptr);
std::unique_ptr<gdi::Image> RasteriseSvgInChromium(const std::string& path, int width, int height,
                                                   std::string* error = nullptr);

// The row of `a` farthest from the same row of `b` (images of one size): the
// mean over the row of each component's difference, the largest of the three,
// in 255ths. A seam (a row darker or lighter than its neighbours on one image
// only) stands out however thin the row.
struct RowDistance {
  int32_t row = -1;
  double distance = 0;
};
RowDistance FarthestRow(const gdi::Image& a, const gdi::Image& b);

// The pixels whose colour differs from the other image's by more than
// `tolerance` in a component (images of one size; every pixel otherwise).
int64_t DifferingPixels(const gdi::Image& a, const gdi::Image& b, int tolerance);

// Dark marks on a light ground, as text lines: bands of rows that hold ink (a
// pixel darker than `inkBelow` in every component), split where at least
// `rowGap` rows hold none (an underline a pixel below its text stays with it);
// each with the box of its ink and the columns it is made of (runs of inked
// columns split by gaps of at least `columnGap` pixels).
struct InkBand {
  gdi::Rect box;
  std::vector<gdi::Rect> columns;
};
std::vector<InkBand> InkBands(const gdi::Image& image, int inkBelow = 160, int columnGap = 24,
                              int rowGap = 3);

// The runs of pixels darker than `inkBelow` along row `y` from x0 to x1: their
// lengths, left to right.
std::vector<int32_t> InkRuns(const gdi::Image& image, int32_t y, int32_t x0, int32_t x1,
                             int inkBelow = 160);

// The colours ("#rrggbb") of the image near its four corners (two pixels in)
// and at its centre: five of one colour for a page that one colour fills.
std::vector<std::string> CornerColours(const gdi::Image& image);

}  // namespace qsx::test
