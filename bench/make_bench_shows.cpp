// Writes the shows that bench/speed.py measures:
//   make_bench_shows many N OUT.qsx   N varied format-2 slides: backgrounds,
//                                     shapes in groups with transforms, shape
//                                     gradients, text, and a bitmap on every
//                                     fifth slide
//   make_bench_shows gradients N OUT.qsx  N slides of gradients: a gradient
//                                     background and nine shapes filled with
//                                     gradients of their own, and a title
//   make_bench_shows bitmaps OUT.qsx  12 slides, each with a raw 24-bit
//                                     1024 x 1024 bitmap (36 MiB of pixels)
//   make_bench_shows plain OUT.qsx    one slide with one small figure
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace {

using qsx::ShowTableId;
using qsx::test::Bytes;
using qsx::test::Format2Figure;
using qsx::test::Obj;
using qsx::test::Rec;

// Every figure here is laid out in these 1000 by 750 units, so all positions below must stay
// inside them. In the boxes, the bottom edge has the smaller y.
constexpr qsx::test::Box kSlideBox{0, 0, 1000, 750};
constexpr uint16_t kClosed = 0x4000;

enum RecordType : uint8_t {
  kBitmapRecord = 14,
  kTextRecord = 15,
  kGroupRecord = 26,
  kImageBoxRecord = 27,
  kTextBoxRecord = 29,
  kTransformGroupRecord = 31,
  kPenColorRecord = 37,
  kFillRecord = 49,
  kBackgroundRecord = 57,
};
enum BitmapKind : uint8_t { k24Bit = 8 };
constexpr uint8_t kBackgroundClass = 3;

// Red goes in the low byte. Each channel is cut to 8 bits, so callers may let a value run over: 2
// * k at k = 128 is 256 and gives 0, and 200 - k at k = 201 is -1 and gives 255.
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         (static_cast<uint32_t>(b & 0xFF) << 16);
}

// The header is written before the children, and the children keep their order, so a fill placed
// first in the list comes ahead of the shapes that follow it.
Rec Group(uint8_t type, const Obj& header, std::vector<Rec> children) {
  Rec g(type);
  g.Object(header);
  for (Rec& c : children) g.Child(std::move(c));
  return g;
}

// Raw 24-bit pixels (blue, green, red), rows of `side` pixels: a smooth
// pattern that differs from slide to slide.
Rec Bitmap24(int side, int seed) {
  // The sides are stored in 16 bits, so a side must stay below 65536. The last header byte is 0
  // for the raw rows written here.
  Rec r(kBitmapRecord);
  r.U16(static_cast<uint16_t>(side)).U16(static_cast<uint16_t>(side)).U8(k24Bit).U8(0);
  Bytes row(static_cast<size_t>(side) * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // A ramp across the row, moved 13 pixels per seed and wrapped by the cast: with side 1024,
      // seed 11 and x = 1023 it is 1166 * 255 / 1024 = 290, stored as 34.
      row[3 * x] = static_cast<uint8_t>((x + seed * 13) * 255 / side);
      // The low five bits of x disturb the ramp down the image: with side 1024, y = 512 gives 127,
      // and at x = 31 that becomes 127 ^ 31 = 96.
      row[3 * x + 1] = static_cast<uint8_t>((y * 255 / side) ^ (x & 0x1F));
      // The sine keeps this between 1 and 255, so the cast cannot wrap.
      row[3 * x + 2] = static_cast<uint8_t>(128 + 127 * std::sin((x + y + seed) * 0.02));
    }
    // The row buffer is reused, since each pass of the x loop overwrites all of it. No padding is
    // added: sides 64 and 1024 give rows of 192 and 3072 bytes.
    r.Bytes(row);
  }
  return r;
}

Rec ImageBox(int16_t left, int16_t bottom, int16_t right, int16_t top, Rec bitmap) {
  Rec box(kImageBoxRecord);
  box.Object(Obj()).Point(left, bottom).Point(right, top);
  box.Child(std::move(bitmap));
  return box;
}

Rec TextBox(int16_t left, int16_t bottom, int16_t right, int16_t top, const Bytes& text) {
  return Rec(kTextBoxRecord)
      .Object(Obj())
      .Point(left, bottom)
      .Point(right, top)
      .Child(Rec(kTextRecord).Bytes(text));
}

// Slide k of the many-slide show.
Bytes ManySlide(int k) {
  using namespace qsx::test;
  Format2Figure f;
  f.Header(kSlideBox);
  // Fills written with 1 here carry two colours, and those written with 0 carry one. The second
  // colour's green, 200 - k, needs 256 slides to come round, so no two backgrounds match within
  // 256 successive slides.
  f.Add(Rec(kFillRecord)
            .Class(kBackgroundClass)
            .U8(1)
            .U16(2)
            .Color(Rgb(2 * k, 40, 120))
            .Color(Rgb(240, 200 - k, 160)));
  f.Add(Rec(kBackgroundRecord).U8(0).U32(0));
  f.Add(Rec(kPenColorRecord).Color(Rgb(0, 0, 0)));
  for (int row = 0; row < 3; ++row) {
    std::vector<Rec> cells;
    for (int col = 0; col < 5; ++col) {
      // The angle moves in steps of 10 degrees (pi / 18). A row advances it by 5 and a column by
      // 1, so the 15 shapes of a slide take 15 successive angles. For k = 3, row 2, column 4 the
      // step is 35, or 350 degrees.
      const double a = (k * 7 + row * 5 + col) * std::numbers::pi / 18.0;
      // Rotate gets the angle in degrees together with its cosines and sines, so both must come
      // from the same step number. Columns stand 200 apart, and a turned outline reaches at most
      // about 72 from its centre, so neighbours do not touch.
      Obj where = Obj()
                      .Rotate(std::fmod((k * 7 + row * 5 + col) * 10.0, 360.0), std::cos(a),
                              std::cos(a), -std::sin(a), std::sin(a))
                      .Translate(100 + col * 200, 0);
      // Flat and gradient fills alternate like a chessboard, and adding k swaps them on the next
      // slide: even slides have 8 flat and 7 gradient cells, odd slides the reverse.
      Rec fill = (row + col + k) % 2 == 0
                     ? Rec(kFillRecord).U8(0).Color(Rgb(40 * col, 60 * row, 200))
                     : Rec(kFillRecord)
                           .U8(1)
                           .U16(2)
                           .Color(Rgb(255, 40 * col, k))
                           .Color(Rgb(0, 60 * row, 255));
      cells.push_back(Group(
          kGroupRecord, where,
          {std::move(fill),
           Polyline(Obj(kClosed),
                    {{-60, -40}, {60, -40}, {70, 0}, {60, 40}, {-60, 40}, {-70, 0}, {-60, -40}}),
           Ellipse(Obj(), {0, 0}, {30, 20})}));
    }
    // The rows lie at y = 80, 230 and 380, which leaves the band from 560 upwards free for the
    // text.
    f.Add(Group(kTransformGroupRecord, Obj().Translate(0, 80 + row * 150).Scale(1, 0.9),
                std::move(cells)));
  }
  const std::string title = "Slide " + std::to_string(k + 1) + " of the benchmark show";
  f.Add(TextBox(50, 560, 950, 730,
                Cat({Typeface(k % 2 ? "Arial" : "Times New Roman"), FontSize(160),
                     Colour(0, 0x10, 0x20, 0x60), Words(title), Bytes{0xCC}, FontSize(90),
                     Words("Shapes, gradients and text, drawn again for every slide")})));
  // Slide 0 counts too, so even a show of one slide has a bitmap.
  if (k % 5 == 0) f.Add(ImageBox(820, 20, 980, 180, Bitmap24(64, k)));
  f.End();
  return f.Records();
}

Bytes ManyShow(int slides) {
  qsx::test::ShowBuilder show;
  for (int k = 0; k < slides; ++k) {
    // The slide refers to its figure by the number AddFigure returns, so the figure must be added
    // first. The cast to 16 bits relies on the slide limit that main enforces.
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(ManySlide(k)));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  return show.Build();
}

// Slide k of the gradient show: every colour differs from slide to slide, so
// that nothing drawn can be kept from one slide for the next but the look.
Bytes GradientSlide(int k) {
  using namespace qsx::test;
  // The remainders of k keep each channel within 0 to 255, so nothing wraps. Their periods of 40,
  // 100, 60, 50 and 70 meet again only after 4200 slides, when the whole set of colours repeats.
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(Rec(kFillRecord)
            .Class(kBackgroundClass)
            .U8(1)
            .U16(2)
            .Color(Rgb(10 + k % 40, 30, 90 + k % 100))
            .Color(Rgb(250, 220 - k % 60, 180)));
  f.Add(Rec(kBackgroundRecord).U8(0).U32(0));
  f.Add(Rec(kPenColorRecord).Color(Rgb(20, 20, 40)));
  for (int i = 0; i < 9; ++i) {
    // Cells are 260 by 140 and start at x = 60, 370, 680 and y = 40, 210, 380. The last one ends
    // at (940, 520), inside the slide and below the title box at 580.
    const int16_t x = static_cast<int16_t>(60 + (i % 3) * 310);
    const int16_t y = static_cast<int16_t>(40 + (i / 3) * 170);
    f.Add(Rec(kFillRecord)
              .U8(1)
              .U16(2)
              .Color(Rgb(255 - 20 * i, 40 + k % 50, 20 * i))
              .Color(Rgb(20 * i, 200 - k % 70, 255 - 10 * i)));
    // The first column gets ellipses, the other two rectangles. Radii of 130 and 70 around the
    // cell's middle fill the same 260 by 140 area.
    if (i % 3 == 0) {
      f.Add(Ellipse(Obj(), {static_cast<int16_t>(x + 130), static_cast<int16_t>(y + 70)},
                    {130, 70}));
    } else {
      // Adding to an int16_t yields an int, which braces refuse to narrow, hence the casts.
      f.Add(Polyline(Obj(kClosed),
                     {{x, y},
                      {static_cast<int16_t>(x + 260), y},
                      {static_cast<int16_t>(x + 260), static_cast<int16_t>(y + 140)},
                      {x, static_cast<int16_t>(y + 140)},
                      {x, y}}));
    }
  }
  const std::string title = "Gradients, slide " + std::to_string(k + 1);
  f.Add(TextBox(50, 580, 950, 730,
                Cat({Typeface("Arial"), FontSize(150), Colour(0, 0x10, 0x10, 0x30), Words(title)})));
  f.End();
  return f.Records();
}

Bytes GradientShow(int slides) {
  qsx::test::ShowBuilder show;
  for (int k = 0; k < slides; ++k) {
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(GradientSlide(k)));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  return show.Build();
}

constexpr int kBitmapSlides = 12;
constexpr int kBitmapSide = 1024;

Bytes BitmapShow() {
  qsx::test::ShowBuilder show;
  for (int k = 0; k < kBitmapSlides; ++k) {
    Format2Figure f;
    f.Header(kSlideBox);
    // The slide number is the seed, so the bitmaps differ from each other.
    f.Add(ImageBox(100, 50, 900, 700, Bitmap24(kBitmapSide, k)));
    f.End();
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(f.Records()));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  return show.Build();
}

Bytes PlainShow() {
  Format2Figure f;
  f.Header(kSlideBox);
  // One flat fill and one ellipse in the middle of the slide, with no background, text or bitmap
  // record.
  f.Add(Rec(kFillRecord).U8(0).Color(Rgb(40, 80, 200)));
  f.Add(qsx::test::Ellipse(Obj(), {500, 375}, {200, 150}));
  f.End();
  qsx::test::ShowBuilder show;
  const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(f.Records()));
  show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  return show.Build();
}

// Returns the exit status for bad arguments, so that main can end with it directly; a file that
// cannot be written gives 1 instead.
int Usage() {
  std::fprintf(stderr,
               "usage: make_bench_shows many N OUT.qsx | gradients N OUT.qsx | bitmaps OUT.qsx | "
               "plain OUT.qsx\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  Bytes bytes;
  std::string out;
  if ((kind == "many" || kind == "gradients") && argc == 4) {
    // atoi gives 0 for text that is no number, which the lower limit then refuses.
    const int slides = std::atoi(argv[2]);
    // Figure numbers are 16-bit.
    if (slides < 1 || slides > 32000) return Usage();
    bytes = kind == "many" ? ManyShow(slides) : GradientShow(slides);
    out = argv[3];
  } else if (kind == "bitmaps" && argc == 3) {
    bytes = BitmapShow();
    out = argv[2];
  } else if (kind == "plain" && argc == 3) {
    bytes = PlainShow();
    out = argv[2];
  } else {
    return Usage();
  }
  // The file is opened only once the whole show is built, so wrong arguments leave an existing
  // file untouched.
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so it is caught here as well.
  if (!file) {
    std::fprintf(stderr, "make_bench_shows: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
