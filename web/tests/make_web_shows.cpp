// Writes the shows the browser tests use beside the example show:
//   make_web_shows DIR
// faces.qsx      text in every face the viewer knows, every attribute, turned
// figures.qsx    a second tour of shapes and pens of both generations, colours
//                of a palette
// damaged.qsx    a show whose tables run past its data
// compound.qsx   the faces show as the stream of a compound file
// cut.qsx        a compound file whose stream breaks off
// sibling.qsx    a compound file whose root entry has a sibling (refused)
// hostile.qsx    three slides; the second asks far more work than a slide may take
// slow.qsx       three slides; the second takes nearly all the work a slide may
// bitmaps.qsx    four slides, each naming five times one figure that holds an
//                8192 x 8192 bitmap (the largest a slide may draw), in 231 bytes
//                of packed rows
// paper.qsx      a PDF's first bytes: a file that is not a show
// lost.qsx       three slides; the second names a figure the show does not hold
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace {

using qsx::ShowTableId;
using qsx::test::Box;
using qsx::test::Bytes;
using qsx::test::Format1Figure;
using qsx::test::Format2Figure;
using qsx::test::Obj;
using qsx::test::Pt;
using qsx::test::Rec;

constexpr Box kSlideBox{0, 0, 1000, 750};
constexpr uint16_t kClosed = 0x4000;

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(b) << 16);
}

Rec Pen(uint32_t color) { return Rec(37).Color(color); }
Rec PenWidth(uint16_t width) { return Rec(43).U16(width).U16(width); }
Rec PenStyle(uint16_t style) { return Rec(41).U16(style); }
Rec Solid(uint32_t color) { return Rec(49).U8(0).Color(color); }
Rec BackgroundGradient(uint32_t top, uint32_t bottom) {
  return Rec(49).Class(3).U8(1).U16(2).Color(top).Color(bottom);
}
Rec DrawBackground() { return Rec(57).U8(0).U32(0); }

Format2Figure NewFigure(uint32_t top, uint32_t bottom) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(BackgroundGradient(top, bottom)).Add(DrawBackground());
  return f;
}

Rec TextIn(int16_t left, int16_t bottom, int16_t right, int16_t top, const Bytes& text) {
  return Rec(29).Object(Obj()).Point(left, bottom).Point(right, top).Child(Rec(15).Bytes(text));
}

Obj Rotation(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return Obj().Rotate(degrees, std::cos(a), std::cos(a), -std::sin(a), std::sin(a));
}

const Bytes kLineEnd{0xCC};

// Every face name a show is likely to ask for, in the four styles and
// underlined.
Format2Figure FacesSlide() {
  using namespace qsx::test;
  Format2Figure f = NewFigure(Rgb(255, 255, 255), Rgb(0xF0, 0xF0, 0xE0));
  const char* faces[] = {"Times New Roman", "Arial",        "Courier New",
                         "Liberation Sans", "DejaVu Serif", "QX Multinational",
                         "No Such Face"};
  Bytes text = Cat({FontSize(140)});
  for (const char* face : faces) {
    text = Cat({text, Typeface(face), Words(std::string(face) + ": regular "), AttributeOn(12),
                Words("bold "), AttributeOn(8), Words("bold italic"), AttributeOff(12),
                Words(" italic "), AttributeOff(8), AttributeOn(14), Words("underlined"),
                AttributeOff(14), kLineEnd});
  }
  f.Add(TextIn(40, 40, 960, 720, text));
  f.End();
  return f;
}

// The upper half of Windows-1252 and the maker's character sets, a row each.
Format2Figure CharactersSlide() {
  using namespace qsx::test;
  Format2Figure f = NewFigure(Rgb(0xF8, 0xF8, 0xFF), Rgb(0xE0, 0xE0, 0xF0));
  Bytes text = Cat({Typeface("Times New Roman"), FontSize(80)});
  for (uint8_t set = 0; set <= 14; ++set) {
    text = Cat({text, Words("set " + std::to_string(set) + ": ")});
    for (int c = (set == 0 ? 0xA1 : 0x21); c < (set == 0 ? 0x100 : 0x7F); c += (set == 0 ? 1 : 3))
      text = Cat({text, Extended(static_cast<uint8_t>(c), set)});
    text = Cat({text, kLineEnd});
  }
  f.Add(TextIn(20, 20, 980, 730, text));
  f.End();
  return f;
}

// Sizes from small to large, colours, alignment, and text turned by several
// angles about its anchor.
Format2Figure SizesSlide() {
  using namespace qsx::test;
  Format2Figure f = NewFigure(Rgb(255, 255, 255), Rgb(0xE8, 0xF0, 0xE8));
  f.Add(TextIn(
      40, 300, 960, 720,
      Cat({Typeface("Arial"), FontSize(30), Words("tiny "), FontSize(60), Words("small "),
           FontSize(120), Words("medium "), FontSize(240), Words("large"), kLineEnd, Justify(2),
           FontSize(100), Colour(0, 0xC0, 0x20, 0x20), Words("centred red"), kLineEnd, Justify(3),
           Colour(0, 0x20, 0x20, 0xC0), Words("right blue"), kLineEnd})));
  const double angles[] = {90, 45, -30, 180};
  for (int i = 0; i < 4; ++i) {
    f.Add(Rec(28)
              .Object(Rotation(angles[i]).Translate(static_cast<int16_t>(150 + i * 230), 150))
              .U16(0)
              .Point(0, 0)
              .Zeros(6)
              .Child(Rec(15).Bytes(Cat({Typeface(i % 2 ? "Courier New" : "Times New Roman"),
                                        FontSize(90), Words("turned")}))));
  }
  f.End();
  return f;
}

// Pens of every style and a few widths on every shape of format 2.
Format2Figure PensSlide() {
  Format2Figure f = NewFigure(Rgb(0xFF, 0xFF, 0xF0), Rgb(0xD0, 0xD8, 0xE8));
  for (int style = 0; style < 5; ++style) {
    for (int w = 0; w < 3; ++w) {
      const int16_t x = static_cast<int16_t>(40 + style * 190);
      const int16_t y = static_cast<int16_t>(620 - w * 230);
      f.Add(Pen(Rgb(static_cast<uint8_t>(40 * style), 40, static_cast<uint8_t>(200 - 40 * style))))
          .Add(PenStyle(static_cast<uint16_t>(style)))
          .Add(PenWidth(static_cast<uint16_t>(w * 6)))
          .Add(Solid(Rgb(0xF0, static_cast<uint8_t>(0x80 + 20 * style), 0x60)));
      f.Add(qsx::test::Ellipse(Obj(), {static_cast<int16_t>(x + 45), static_cast<int16_t>(y + 40)},
                               {40, 35}));
      f.Add(qsx::test::RoundRect(Obj(), {static_cast<int16_t>(x + 95), y},
                                 {static_cast<int16_t>(x + 170), static_cast<int16_t>(y + 80)},
                                 {20, 20}));
      f.Add(
          qsx::test::Curve(Obj(), {{x, static_cast<int16_t>(y - 30)},
                                   {static_cast<int16_t>(x + 50), static_cast<int16_t>(y - 110)},
                                   {static_cast<int16_t>(x + 120), static_cast<int16_t>(y + 20)},
                                   {static_cast<int16_t>(x + 170), static_cast<int16_t>(y - 60)}}));
      f.Add(qsx::test::Ellipse(Obj(), {static_cast<int16_t>(x + 85), static_cast<int16_t>(y - 80)},
                               {60, 40},
                               {static_cast<int16_t>(x + 145), static_cast<int16_t>(y - 80)},
                               {static_cast<int16_t>(x + 85), static_cast<int16_t>(y - 40)}));
    }
  }
  f.End();
  return f;
}

// Format-1 shapes with wide lines and a filled star in both fill modes.
Format1Figure Format1Slide() {
  Format1Figure f;
  f.Extent(1000, 750);
  f.ColorMap(16, {{0x10, 0x10, 0x40}, {0xE0, 0x60, 0x20}, {0x20, 0xA0, 0x90}});
  f.LineColor(16);
  f.Fill(0, 17);
  std::vector<Pt> star;
  for (int i = 0; i < 5; ++i) {
    const double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back({static_cast<int16_t>(250 + 180 * std::cos(a)),
                    static_cast<int16_t>(400 + 180 * std::sin(a))});
  }
  f.Poly(8, star);
  f.Fill(0, 18).Rectangle({550, 250}, {900, 600});
  f.Ellipse({720, 150}, {150, 80}, 30, 300);
  // The brush of record 36 in the palette-index form: entry 17 of the map's
  // palette, as the platform paints it.
  f.Add(36, qsx::test::ByteWriter().U16(0x0008).U16(1).U32(0x01000011));
  f.Rectangle({100, 620}, {400, 720});
  f.End();
  return f;
}

// A bitmap of 8192 x 8192 pixels, 8 bits each, that packs into a few
// hundred bytes: one row of runs, repeated down; four bands of colour.
Format1Figure BigBitmapFigure() {
  constexpr uint16_t kSide = 8192;
  Format1Figure f;
  f.Extent(1000, 750);
  f.ColorMap(16, {{0x20, 0x60, 0xC0}, {0xF0, 0xC0, 0x30}, {0x30, 0xA0, 0x50}, {0xC0, 0x30, 0x30}});
  std::vector<uint8_t> packed;
  for (uint8_t band = 0; band < 4; ++band) {
    for (int run = 0; run < 16; ++run) packed.insert(packed.end(), {0xFF, static_cast<uint8_t>(16 + band)});
    packed.insert(packed.end(), {0x80 | 16, static_cast<uint8_t>(16 + band)});  // 16 x 127 + 16 = 2048
  }
  for (int rows = kSide - 1; rows > 0; rows -= 255) {
    packed.insert(packed.end(), {0x00, static_cast<uint8_t>(std::min(rows, 255))});
  }
  f.Bitmap({50, 50}, {950, 700}, kSide, kSide, 8, packed);
  f.End();
  return f;
}

// A slide whose one polygon has so many edges, each crossing most of the
// others, that drawing it takes far longer than any slide should.
Format2Figure HeavySlide() {
  Format2Figure f;
  f.Header({0, 0, 10000, 10000});
  for (int copy = 0; copy < 40; ++copy) {
    f.Add(Solid(Rgb(static_cast<uint8_t>(copy * 6), 0x70, 0xC0)));
    constexpr int kPoints = 60000;
    Rec polygon(21);
    polygon.Object(Obj(kClosed)).U16(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      const double angle = std::numbers::pi * (1.0 + 2.0 / kPoints) * i + copy * 0.01;
      polygon.Point(static_cast<int16_t>(5000 + 4500 * std::cos(angle)),
                    static_cast<int16_t>(5000 + 4500 * std::sin(angle)));
    }
    f.Add(std::move(polygon));
  }
  f.End();
  return f;
}

// Eighty text records, each one long line: within the work a slide may
// take, but long to set in a page's canvas (about a fifth of a second).
Format2Figure SlowSlide() {
  Format2Figure f;
  f.Header(kSlideBox);
  std::string line;
  for (int i = 0; i < 200; ++i) line += "Lorem ipsum dolor sit amet ";
  const Bytes text = qsx::test::Cat({qsx::test::FontSize(60), qsx::test::Words(line)});
  for (int16_t i = 0; i < 80; ++i)
    f.Add(TextIn(0, static_cast<int16_t>(700 - i), 1000, static_cast<int16_t>(750 - i), text));
  f.End();
  return f;
}

Format2Figure PlainSlide(uint32_t top, uint32_t bottom) {
  Format2Figure f = NewFigure(top, bottom);
  f.Add(Pen(Rgb(0, 0, 0))).Add(Solid(Rgb(0x30, 0x60, 0xC0)));
  f.Add(qsx::test::Ellipse(Obj(), {500, 375}, {200, 150}));
  f.End();
  return f;
}

void Slide2(qsx::test::ShowBuilder& show, const Format2Figure& figure) {
  const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(figure.Records()));
  show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "make_web_shows: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_web_shows DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  qsx::test::ShowBuilder faces;
  Slide2(faces, FacesSlide());
  Slide2(faces, CharactersSlide());
  Slide2(faces, SizesSlide());
  const Bytes facesBytes = faces.Build();
  ok &= Write(dir + "/faces.qsx", facesBytes);

  qsx::test::ShowBuilder figures;
  Slide2(figures, PensSlide());
  {
    const int32_t n = figures.AddFigure(
        ShowTableId::kFigures7, qsx::test::Figure(Format1Slide().Records(), qsx::kFormat1Records));
    figures.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  ok &= Write(dir + "/figures.qsx", figures.Build());

  // The figure table claims more items than the data holds.
  qsx::test::ShowBuilder damaged;
  Slide2(damaged, PlainSlide(Rgb(0xFF, 0xE0, 0xE0), Rgb(0xA0, 0x40, 0x40)));
  Slide2(damaged, PlainSlide(Rgb(0xE0, 0xFF, 0xE0), Rgb(0x40, 0xA0, 0x40)));
  damaged.TableCount(ShowTableId::kFigures7, 40);
  ok &= Write(dir + "/damaged.qsx", damaged.Build());

  ok &= Write(dir + "/compound.qsx", qsx::test::WrapInCompoundFile(facesBytes));
  Bytes cut = qsx::test::WrapInCompoundFile(facesBytes);
  if (!qsx::test::CutCompoundStream(cut, "Quillsuite_MAIN", 4096)) {
    std::fprintf(stderr, "make_web_shows: cannot cut the compound stream\n");
    ok = false;
  }
  ok &= Write(dir + "/cut.qsx", cut);
  // The root entry (the first of the first directory sector) names entry 1 as
  // its left sibling.
  Bytes sibling = qsx::test::WrapInCompoundFile(facesBytes);
  {
    constexpr size_t kSectorShiftAt = 0x1E, kFirstDirectorySectorAt = 0x30, kLeftSiblingAt = 0x44;
    const uint32_t shift = sibling[kSectorShiftAt] | (sibling[kSectorShiftAt + 1] << 8);
    const uint32_t first = sibling[kFirstDirectorySectorAt] |
                           (sibling[kFirstDirectorySectorAt + 1] << 8) |
                           (sibling[kFirstDirectorySectorAt + 2] << 16) |
                           (uint32_t{sibling[kFirstDirectorySectorAt + 3]} << 24);
    const size_t root = (size_t{first} + 1) << shift;
    if (root + kLeftSiblingAt + 4 > sibling.size()) {
      std::fprintf(stderr, "make_web_shows: no directory where the header says\n");
      ok = false;
    } else {
      qsx::test::SetU32(sibling, root + kLeftSiblingAt, 1);
    }
  }
  ok &= Write(dir + "/sibling.qsx", sibling);

  qsx::test::ShowBuilder hostile;
  Slide2(hostile, PlainSlide(Rgb(0xE0, 0xE0, 0xFF), Rgb(0x40, 0x40, 0xA0)));
  Slide2(hostile, HeavySlide());
  Slide2(hostile, PlainSlide(Rgb(0xFF, 0xFF, 0xE0), Rgb(0xA0, 0xA0, 0x40)));
  ok &= Write(dir + "/hostile.qsx", hostile.Build());

  qsx::test::ShowBuilder slow;
  Slide2(slow, PlainSlide(Rgb(0xE0, 0xFF, 0xE0), Rgb(0x40, 0xA0, 0x40)));
  Slide2(slow, SlowSlide());
  Slide2(slow, PlainSlide(Rgb(0xFF, 0xE0, 0xE0), Rgb(0xA0, 0x40, 0x40)));
  ok &= Write(dir + "/slow.qsx", slow.Build());

  qsx::test::ShowBuilder bitmaps;
  {
    const int32_t n = bitmaps.AddFigure(
        ShowTableId::kFigures7, qsx::test::Figure(BigBitmapFigure().Records(), qsx::kFormat1Records));
    for (int slide = 0; slide < 4; ++slide) {
      qsx::test::Slide s;
      for (int name = 0; name < 5; ++name) s.Figure7(static_cast<int16_t>(n));
      bitmaps.AddSlide(s);
    }
  }
  ok &= Write(dir + "/bitmaps.qsx", bitmaps.Build());

  qsx::test::ShowBuilder lost;
  Slide2(lost, PlainSlide(Rgb(0xE0, 0xE0, 0xFF), Rgb(0x40, 0x40, 0xA0)));
  lost.AddSlide(qsx::test::Slide().Figure7(99));
  Slide2(lost, PlainSlide(Rgb(0xFF, 0xFF, 0xE0), Rgb(0xA0, 0xA0, 0x40)));
  ok &= Write(dir + "/lost.qsx", lost.Build());

  const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << /Type /Catalog >> endobj\n";
  ok &= Write(dir + "/paper.qsx", Bytes(pdf.begin(), pdf.end()));
  return ok ? 0 : 1;
}
