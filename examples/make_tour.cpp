// Writes the example show: a tour of what the viewer draws.
//   make_tour OUT.qsx
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <span>
#include <vector>

#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace {

using qsx::ShowTableId;
using qsx::test::Box;
using qsx::test::Format2Figure;
using qsx::test::Obj;
using qsx::test::Pt;
using qsx::test::Rec;

// Every figure is laid out on a 1000 x 750 box (y up).
constexpr Box kSlideBox{0, 0, 1000, 750};

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(b) << 16);
}

constexpr uint16_t kClosed = 0x4000;
constexpr uint16_t kOutlined = 0x8000;

Rec Pen(uint32_t color) { return Rec(37).Color(color); }
Rec PenStyle(uint16_t style) { return Rec(41).U16(style); }
Rec Solid(uint32_t color) { return Rec(49).U8(0).Color(color); }
// A shape gradient: gradientColor1 is the bottom, gradientColor2 the top.
Rec Gradient(uint32_t bottom, uint32_t top) {
  return Rec(49).U8(1).U16(2).Color(bottom).Color(top);
}
// A slide background, top to bottom, and the record that draws it.
Rec BackgroundGradient(uint32_t top, uint32_t bottom) {
  return Rec(49).Class(3).U8(1).U16(2).Color(top).Color(bottom);
}
Rec DrawBackground() { return Rec(57).U8(0).U32(0); }

Rec Box4(int16_t l, int16_t b, int16_t r, int16_t t, uint16_t flags = kClosed) {
  return qsx::test::Polyline(Obj(flags), {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}});
}

Rec Group(const Obj& header, std::initializer_list<Rec> children, uint8_t type = 32) {
  Rec g(type);
  g.Object(header);
  for (const Rec& c : children) g.Child(c);
  return g;
}

Obj Rotation(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return Obj().Rotate(degrees, std::cos(a), std::cos(a), -std::sin(a), std::sin(a));
}

Format2Figure NewFigure(uint32_t top, uint32_t bottom) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(BackgroundGradient(top, bottom)).Add(DrawBackground());
  return f;
}

// 1. A title: a gradient background, a banner and a sun.
Format2Figure TitleSlide() {
  Format2Figure f = NewFigure(Rgb(0x10, 0x20, 0x60), Rgb(0x60, 0xA0, 0xE0));
  f.Add(Pen(Rgb(255, 255, 255))).Add(Solid(Rgb(0xF0, 0xC0, 0x30)));
  f.Add(qsx::test::Ellipse(Obj(), {800, 600}, {80, 80}));
  f.Add(Gradient(Rgb(0x20, 0x60, 0x20), Rgb(0x90, 0xE0, 0x90)));
  f.Add(qsx::test::Polyline(
      Obj(kClosed), {{0, 0}, {1000, 0}, {1000, 200}, {700, 320}, {400, 220}, {0, 300}, {0, 0}}));
  f.End();
  return f;
}

// 2. Attributes: pen colours and styles, solid and gradient fills.
Format2Figure AttributesSlide() {
  Format2Figure f = NewFigure(Rgb(255, 255, 255), Rgb(0xD8, 0xD8, 0xD8));
  const uint32_t colors[] = {Rgb(200, 0, 0), Rgb(0, 150, 0), Rgb(0, 0, 200), Rgb(200, 120, 0)};
  for (int i = 0; i < 4; ++i) {
    const int16_t x = static_cast<int16_t>(80 + i * 230);
    f.Add(Pen(colors[i])).Add(PenStyle(static_cast<uint16_t>(i)));  // solid, dash, dot, dash-dot
    f.Add(Solid(colors[(i + 2) % 4]));
    f.Add(Box4(x, 420, static_cast<int16_t>(x + 180), 640));
    f.Add(qsx::test::Polyline(Obj(), {{x, 350}, {static_cast<int16_t>(x + 180), 350}}));
    f.Add(Gradient(colors[i], Rgb(255, 255, 255)));
    f.Add(Box4(x, 80, static_cast<int16_t>(x + 180), 300));
  }
  f.End();
  return f;
}

// 3. Groups: a group of type 26 keeps its fill to itself, one of type 32 does not.
Format2Figure GroupsSlide() {
  Format2Figure f = NewFigure(Rgb(0xFF, 0xF4, 0xE0), Rgb(0xE0, 0xC8, 0xA0));
  f.Add(Pen(Rgb(0, 0, 0))).Add(Solid(Rgb(0x30, 0x60, 0xC0)));
  f.Add(Box4(60, 450, 260, 650));
  f.Add(Group(Obj(), {Solid(Rgb(0xC0, 0x30, 0x30)), Box4(320, 450, 520, 650)}, 26));
  f.Add(Box4(580, 450, 780, 650));  // blue again
  f.Add(Group(Obj(), {Solid(Rgb(0x30, 0xA0, 0x30)), Box4(60, 100, 260, 300)}, 32));
  f.Add(Box4(320, 100, 520, 300));                                    // still green
  f.Add(Group(Obj().Translate(260, 0), {Box4(320, 100, 520, 300)}));  // moved by its group
  f.End();
  return f;
}

// 4. Transforms: one arrow, moved, scaled, rotated and skewed.
Format2Figure TransformsSlide() {
  Format2Figure f = NewFigure(Rgb(0xE8, 0xF0, 0xFF), Rgb(0xA0, 0xB8, 0xE0));
  const std::vector<Pt> arrow = {{-60, -20}, {20, -20}, {20, -50}, {70, 0},
                                 {20, 50},   {20, 20},  {-60, 20}, {-60, -20}};
  auto shape = [&](uint32_t color) {
    return Group(Obj(), {Solid(color), qsx::test::Polyline(Obj(kClosed), arrow)});
  };
  f.Add(Pen(Rgb(0, 0, 0)));
  f.Add(Group(Obj().Translate(150, 550), {shape(Rgb(0x40, 0x40, 0x40))}, 31));
  f.Add(Group(Obj().Scale(2, 1.5).Translate(450, 550), {shape(Rgb(0xC0, 0x40, 0x40))}, 31));
  for (int i = 0; i < 6; ++i) {
    f.Add(Group(Rotation(i * 60.0).Translate(200, 220),
                {Group(Obj().Translate(90, 0),
                       {shape(Rgb(0x40, static_cast<uint8_t>(60 + i * 30), 0xC0))})},
                31));
  }
  f.Add(Group(Obj().Skew(0.6, 0).Translate(700, 220), {shape(Rgb(0x40, 0xA0, 0x40))}, 31));
  f.End();
  return f;
}

// 5. Alternatives: of two versions of a sign, the one of kind 2 is drawn.
Format2Figure AlternativesSlide() {
  Format2Figure f = NewFigure(Rgb(0xF0, 0xFF, 0xF0), Rgb(0xB0, 0xD0, 0xB0));
  auto version = [](uint32_t color) {
    Rec child(0);
    child.U16(0);
    for (const Rec& r : {Solid(color), Box4(-150, -100, 150, 100)}) child.Bytes(r.Encode());
    return child;
  };
  Rec alternatives(33);
  alternatives.Object(Obj().Translate(500, 375)).Point(0, 0).Point(0, 0).U16(2);
  alternatives.U8(1).Zeros(7).U8(2).Zeros(7);
  alternatives.Child(version(Rgb(0xD0, 0x20, 0x20))).Child(version(Rgb(0x20, 0xA0, 0x20)));
  f.Add(Pen(Rgb(0, 0, 0))).Add(alternatives);
  f.End();
  return f;
}

// 6. Backgrounds: another gradient on every slide; a second figure on the slide
// draws no background of its own.
Format2Figure BackgroundSlide(uint32_t top, uint32_t bottom) {
  Format2Figure f = NewFigure(top, bottom);
  f.Add(Pen(Rgb(255, 255, 255))).Add(Gradient(bottom, top));
  f.Add(qsx::test::Ellipse(Obj(kOutlined), {500, 375}, {200, 150}));
  f.End();
  return f;
}

Format2Figure OverlayFigure() {
  Format2Figure f = NewFigure(Rgb(0, 0, 0), Rgb(255, 0, 0));  // skipped: not the first figure
  f.Add(Pen(Rgb(0, 0, 0))).Add(Solid(Rgb(255, 255, 255)));
  f.Add(qsx::test::RoundRect(Obj(), {100, 100}, {300, 200}, {40, 40}));
  f.End();
  return f;
}

// 8. Shapes: open and closed lines, curves, rounded rectangles, ellipses, arcs
// and pies, solid, outlined and filled with gradients.
Format2Figure ShapesSlide() {
  Format2Figure f = NewFigure(Rgb(0xFF, 0xFF, 0xFF), Rgb(0xE0, 0xE4, 0xEC));
  const uint32_t ink = Rgb(0x20, 0x20, 0x30);
  // Lines and polygons.
  f.Add(Pen(Rgb(0xB0, 0x20, 0x20)));
  f.Add(qsx::test::Polyline(Obj(), {{30, 540}, {70, 690}, {110, 540}, {150, 690}, {190, 540}}));
  f.Add(Pen(ink)).Add(Solid(Rgb(0xF0, 0x90, 0x30)));
  f.Add(qsx::test::Polyline(Obj(kClosed),
                            {{300, 540}, {360, 540}, {380, 630}, {330, 690}, {280, 630}}));
  f.Add(PenStyle(1)).Add(Solid(Rgb(0xC0, 0xE0, 0xFF)));
  f.Add(Box4(430, 540, 560, 690));
  f.Add(PenStyle(0)).Add(Gradient(Rgb(0xC0, 0x10, 0x10), Rgb(0xFF, 0xF0, 0x40)));
  std::vector<Pt> star;
  for (int i = 0; i < 10; ++i) {
    const double a = std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double r = i % 2 ? 32 : 80;
    star.push_back(
        {static_cast<int16_t>(690 + r * std::cos(a)), static_cast<int16_t>(610 + r * std::sin(a))});
  }
  f.Add(qsx::test::Polyline(Obj(kClosed), star));
  // An open line with a gradient: painted inside its closed outline.
  f.Add(qsx::test::Polyline(Obj(), {{820, 690}, {830, 540}, {950, 540}, {960, 690}}));

  // Curves: open, closed, closed and outlined, with a gradient.
  f.Add(Pen(Rgb(0x20, 0x60, 0xB0)));
  f.Add(qsx::test::Curve(Obj(), {{0, 0},
                                 {30, 400},
                                 {80, 480},
                                 {120, 480},
                                 {130, 400},
                                 {150, 320},
                                 {180, 320},
                                 {220, 400},
                                 {0, 0}}));
  const std::vector<Pt> blob = {{320, 320}, {280, 400}, {320, 470},
                                {420, 470}, {460, 400}, {420, 320}};
  auto blobAt = [&](int16_t dx, uint16_t flags) {
    std::vector<Pt> points;
    for (const Pt& p : blob) points.push_back({static_cast<int16_t>(p.x + dx), p.y});
    return qsx::test::Curve(Obj(flags), points);
  };
  f.Add(Pen(ink)).Add(Solid(Rgb(0x60, 0xC0, 0x80)));
  f.Add(blobAt(0, kClosed));
  f.Add(Solid(Rgb(0x90, 0x70, 0xD0)));
  f.Add(blobAt(230, kClosed | kOutlined));
  f.Add(Gradient(Rgb(0x10, 0x40, 0x90), Rgb(0x90, 0xE0, 0xFF)));
  f.Add(blobAt(460, kClosed | kOutlined));

  // Rounded rectangles, ellipses, a pie, an arc and turned ellipses.
  f.Add(Pen(ink)).Add(Solid(Rgb(0xF0, 0xD0, 0x60)));
  f.Add(qsx::test::RoundRect(Obj(), {20, 60}, {130, 240}, {40, 40}));
  f.Add(Gradient(Rgb(0x30, 0x30, 0x90), Rgb(0xFF, 0x80, 0xC0)));
  f.Add(qsx::test::RoundRect(Obj(), {150, 60}, {260, 240}, {60, 60}));
  f.Add(Solid(Rgb(0x40, 0xA0, 0xE0)));
  f.Add(qsx::test::Ellipse(Obj(), {330, 150}, {50, 85}));
  f.Add(Gradient(Rgb(0x00, 0x60, 0x30), Rgb(0xD0, 0xFF, 0x80)));
  f.Add(qsx::test::Ellipse(Obj(kOutlined), {450, 150}, {50, 85}));
  f.Add(Solid(Rgb(0xE0, 0x50, 0x50)));
  f.Add(qsx::test::Ellipse(Obj(0x2000), {570, 150}, {55, 55}, {55, 0}, {0, 55}));  // a pie
  f.Add(Pen(Rgb(0xC0, 0x20, 0x80)));
  f.Add(qsx::test::Ellipse(Obj(), {690, 150}, {55, 55}, {0, 55}, {55, 0}));  // an arc
  f.Add(Pen(ink)).Add(Solid(Rgb(0xFF, 0xB0, 0x40)));
  f.Add(qsx::test::Ellipse(Rotation(30).Flags(kOutlined).Translate(810, 150), {0, 0}, {70, 30}));
  f.Add(Gradient(Rgb(0x80, 0x00, 0x00), Rgb(0xFF, 0xE0, 0x60)));
  f.Add(qsx::test::Ellipse(Rotation(-45).Flags(kOutlined).Translate(930, 150), {0, 0}, {70, 30}));
  f.End();
  return f;
}

// --- bitmaps -----------------------------------------------------------------

// Pixel kinds of the bitmap record.
enum BitmapKind : uint8_t { k1Bit = 1, k4Bit = 3, k8Bit = 4, k24Bit = 8, kGrey = 12 };
constexpr int kPictureSide = 32;

// Where the letter F covers the picture: a bar down the left and two arms,
// so that a picture turned over shows at once.
bool InLetter(int x, int y) {
  if (x < 6 || x >= 26 || y < 6 || y >= 28) return false;
  return x < 11 || (y < 11) || (y >= 15 && y < 19 && x < 21);
}

// The rows of one picture, top row first, in the layout of the kind.
std::vector<std::vector<uint8_t>> PictureRows(BitmapKind kind) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < kPictureSide; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kPictureSide; ++x) {
      const bool ink = InLetter(x, y);
      const bool band = y < 3;  // the top edge
      switch (kind) {
        case k1Bit:
          if (x % 8 == 0) row.push_back(0);
          if (ink || band) row.back() |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case k4Bit: {
          const uint8_t index = ink ? 15 : band ? 14 : static_cast<uint8_t>(y * 14 / kPictureSide);
          if (x % 2 == 0)
            row.push_back(static_cast<uint8_t>(index << 4));
          else
            row.back() |= index;
          break;
        }
        case k8Bit:
          row.push_back(ink ? 255 : band ? 254 : static_cast<uint8_t>((x * 4 + y * 4) % 254));
          break;
        case k24Bit:  // blue, green, red
          if (ink) {
            row.insert(row.end(), {0xFF, 0xFF, 0xFF});
          } else if (band) {
            row.insert(row.end(), {0x00, 0x00, 0x00});
          } else {
            row.insert(row.end(), {static_cast<uint8_t>(y * 8), static_cast<uint8_t>(x * 8),
                                   static_cast<uint8_t>(255 - y * 8)});
          }
          break;
        case kGrey:
          row.push_back(ink ? 255 : band ? 0 : static_cast<uint8_t>(40 + y * 6));
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Colour tables: 16 colours for 4 bits (two bright ones last), a colour wheel
// with white and black at its end for 8 bits, navy and yellow for 1 bit.
Rec ColorTableFor(BitmapKind kind) {
  Rec r(12);
  std::vector<uint32_t> colors;
  if (kind == k1Bit) {
    colors = {Rgb(0x10, 0x20, 0x60), Rgb(0xFF, 0xE0, 0x30)};
  } else if (kind == k4Bit) {
    for (int i = 0; i < 14; ++i)
      colors.push_back(
          Rgb(static_cast<uint8_t>(40 + i * 15), 0x30, static_cast<uint8_t>(240 - i * 15)));
    colors.push_back(Rgb(0, 0, 0));
    colors.push_back(Rgb(255, 255, 255));
  } else {
    for (int i = 0; i < 254; ++i) {
      const double a = 2 * std::numbers::pi * i / 254;
      auto c = [&](double phase) { return static_cast<uint8_t>(127 + 127 * std::cos(a + phase)); };
      colors.push_back(Rgb(c(0), c(2 * std::numbers::pi / 3), c(4 * std::numbers::pi / 3)));
    }
    colors.push_back(Rgb(0, 0, 0));
    colors.push_back(Rgb(255, 255, 255));
  }
  r.U16(0).U16(static_cast<uint16_t>(colors.size()));
  for (uint32_t c : colors) r.Color(c);
  return r;
}

// Packs units of `unit` bytes: runs of zeros and of 0xFF, runs of one unit
// (with code 253 past 125 of them), literals.
void PackUnits(std::span<const uint8_t> bytes, size_t unit, std::vector<uint8_t>& out) {
  const size_t units = bytes.size() / unit;
  auto same = [&](size_t a, size_t b) {
    return std::equal(bytes.begin() + a * unit, bytes.begin() + (a + 1) * unit,
                      bytes.begin() + b * unit);
  };
  size_t i = 0;
  while (i < units) {
    size_t run = 1;
    while (i + run < units && same(i, i + run)) ++run;
    const auto first = bytes.subspan(i * unit, unit);
    const bool zeros = std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0; });
    const bool ones = std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0xFF; });
    if (run >= 2 && (zeros || ones)) {
      const size_t n = std::min<size_t>(run, 256);
      out.insert(out.end(), {static_cast<uint8_t>(zeros ? 127 : 255), static_cast<uint8_t>(n - 1)});
      i += n;
    } else if (run >= 2) {
      const size_t n = std::min<size_t>(run, 125);
      out.push_back(static_cast<uint8_t>(128 + n - 1));
      out.insert(out.end(), first.begin(), first.end());
      i += n;
      if (run > n) {
        const size_t more = std::min<size_t>(run - n, 256);
        out.insert(out.end(), {253, static_cast<uint8_t>(more - 1)});
        i += more;
      }
    } else {
      size_t n = 1;
      while (i + n < units && n < 125 && !(i + n + 1 < units && same(i + n, i + n + 1))) ++n;
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), bytes.begin() + i * unit, bytes.begin() + (i + n) * unit);
      i += n;
    }
  }
}

// Packed rows: a row like the one before it is copied (code 254); a row close
// to it is packed as its difference (code 126) when that is shorter.
std::vector<uint8_t> PackRows(const std::vector<std::vector<uint8_t>>& rows, uint8_t unit) {
  std::vector<uint8_t> out = {125, unit};
  for (size_t y = 0; y < rows.size();) {
    if (y > 0 && rows[y] == rows[y - 1]) {
      size_t n = 1;
      while (y + n < rows.size() && n < 256 && rows[y + n] == rows[y - 1]) ++n;
      out.insert(out.end(), {254, static_cast<uint8_t>(n - 1)});
      y += n;
      continue;
    }
    std::vector<uint8_t> plain, difference;
    PackUnits(rows[y], unit, plain);
    if (y > 0) {
      std::vector<uint8_t> x(rows[y].size());
      for (size_t i = 0; i < x.size(); ++i) x[i] = rows[y][i] ^ rows[y - 1][i];
      difference.push_back(126);
      PackUnits(x, unit, difference);
    }
    const auto& best = !difference.empty() && difference.size() < plain.size() ? difference : plain;
    out.insert(out.end(), best.begin(), best.end());
    ++y;
  }
  return out;
}

Rec PictureBitmap(BitmapKind kind, bool packed, bool bottomFirst) {
  std::vector<std::vector<uint8_t>> rows = PictureRows(kind);
  if (bottomFirst) std::reverse(rows.begin(), rows.end());
  Rec r(14);
  r.U16(kPictureSide).U16(kPictureSide).U8(kind).U8(packed ? 1 : 0);
  if (packed) {
    r.Bytes(PackRows(rows, kind == k24Bit ? 3 : 1));
  } else {
    for (const auto& row : rows) r.Bytes(row);
  }
  return r;
}

// 9. Bitmaps: every pixel kind (1, 4, 8 and 24 bits, grey), raw and packed,
// stored top row first (the upper two rows) and bottom row first (the lower
// two). All four pictures of a column look alike.
Format2Figure BitmapsSlide() {
  Format2Figure f = NewFigure(Rgb(0xF4, 0xF4, 0xF4), Rgb(0xB8, 0xB8, 0xC0));
  // No background after this one: record 57 would paint it again.
  f.Add(Rec(49).Class(3).U8(0).Color(Rgb(255, 255, 255)));
  const BitmapKind kinds[] = {k1Bit, k4Bit, k8Bit, k24Bit, kGrey};
  for (int order = 0; order < 2; ++order) {
    f.Add(Rec(57).U8(0).U32(order));  // bit 0: bottom row first
    for (int coding = 0; coding < 2; ++coding) {
      const int row = order * 2 + coding;
      const int16_t top = static_cast<int16_t>(730 - row * 180);
      for (int k = 0; k < 5; ++k) {
        const int16_t left = static_cast<int16_t>(25 + k * 195);
        if (kinds[k] != k24Bit && kinds[k] != kGrey) f.Add(ColorTableFor(kinds[k]));
        Rec box(27);
        box.Object(Obj())
            .Point(left, static_cast<int16_t>(top - 160))
            .Point(static_cast<int16_t>(left + 160), top);
        box.Child(PictureBitmap(kinds[k], coding == 1, order == 1));
        f.Add(box);
      }
    }
  }
  f.End();
  return f;
}

// 10. Text: faces, sizes, attributes, colours, alignment, tabs, extended
// characters, and a rotated text object. Sizes step by the figure's scale.
Rec TextIn(int16_t left, int16_t bottom, int16_t right, int16_t top, const qsx::test::Bytes& text) {
  return Rec(29).Object(Obj()).Point(left, bottom).Point(right, top).Child(Rec(15).Bytes(text));
}

Format2Figure TextSlide() {
  using namespace qsx::test;
  Format2Figure f = NewFigure(Rgb(255, 255, 255), Rgb(0xE0, 0xE8, 0xF0));
  const Bytes kLineEnd{0xCC};
  f.Add(TextIn(
      60, 90, 940, 720,
      Cat({Typeface("Times New Roman Bold"), FontSize(250), Colour(0, 0x10, 0x30, 0x80), Justify(2),
           Words("Text in a show"), kLineEnd, Typeface("Times New Roman"), FontSize(100),
           Colour(0, 0, 0, 0), Words("Faces: Times, "), Typeface("Arial"), Words("Arial, "),
           Typeface("Courier New"), Words("Courier New"), kLineEnd, Typeface("Times New Roman"),
           Words("Sizes: "), FontSize(50), Words("small "), FontSize(100), Words("normal "),
           FontSize(150), Words("large"), kLineEnd, FontSize(100), Words("Attributes: "),
           AttributeOn(12), Words("bold"), AttributeOff(12), Words(" "), AttributeOn(8),
           Words("italic"), AttributeOff(8), Words(" "), AttributeOn(14), Words("underlined"),
           AttributeOff(14), kLineEnd, Words("Colours: "), Colour(0, 0xC0, 0x10, 0x10),
           Words("red "), Colour(0, 0x10, 0x90, 0x10), Words("green "), Colour(0, 0x10, 0x30, 0xD0),
           Words("blue"), Colour(0, 0, 0, 0), kLineEnd,
           // A tab's gap grows with the size in force: 200 units give about an inch.
           Words("Name"), FontSize(200), Tab(0), FontSize(100), Words("Value"), FontSize(200),
           Tab(0), FontSize(100), Words("Unit"), kLineEnd, Tab(0x80), Words("right-aligned"),
           kLineEnd, Words("Extended: "), Extended(0x41, 0), Extended(0x7F, 12), Words(" "),
           Extended(0x41, 1), Extended(0x10, 3), Words(" (the maker's faces fall back)")})));
  // The anchor is placed by the object's translation, so that the rotation
  // turns the text about it.
  f.Add(Rec(28)
            .Object(Rotation(20).Translate(600, 160))
            .U16(0)
            .Point(0, 0)
            .Zeros(6)
            .Child(Rec(15).Bytes(
                Cat({FontSize(150), Colour(0, 0xA0, 0x20, 0x60), Words("rotated 20")}))));
  f.End();
  return f;
}

// --- format-1 figures ---------------------------------------------------------

using qsx::test::ByteWriter;
using qsx::test::Format1Figure;

// Palette entries 16 onward of the format-1 slides.
enum TourColor : uint8_t { kInk = 16, kPaper, kRed, kGreen, kBlue, kGold, kSky, kPlum };

Format1Figure Format1Start() {
  Format1Figure f;
  f.Extent(1000, 750);
  f.ColorMap(kInk, {{0x20, 0x20, 0x20},
                    {0xFF, 0xFF, 0xFF},
                    {0xD0, 0x30, 0x30},
                    {0x30, 0xA0, 0x40},
                    {0x30, 0x50, 0xC0},
                    {0xF0, 0xC0, 0x30},
                    {0x90, 0xD0, 0xF0},
                    {0x80, 0x30, 0x80}});
  return f;
}

Format1Figure Format1ShapesSlide() {
  Format1Figure f = Format1Start();
  f.LineColor(kInk);
  f.Fill(0, kRed).Poly(8, {{60, 450}, {260, 450}, {160, 650}});
  f.Poly(6, {{320, 450}, {380, 650}, {440, 450}, {500, 650}});
  f.Fill(0, kGreen).Rectangle({560, 450}, {760, 650});
  f.Fill(0, kBlue).RoundRect({800, 450}, {960, 650}, {60, 60});
  f.Fill(0, kGold).Ellipse({160, 220}, {100, 70});
  f.Ellipse({410, 220}, {100, 70}, 0, 180);  // the upper half, counterclockwise
  f.Ellipse({410, 200}, {100, 70}, 180, 270);
  f.OpenCurve({{560, 150}, {600, 350}, {700, 50}, {760, 250}});
  f.Fill(0, kPlum).ClosedCurve({{820, 120}, {800, 340}, {980, 340}, {960, 120}});
  f.End();
  return f;
}

Format1Figure Format1ShadowsSlide() {
  Format1Figure f = Format1Start();
  f.LineColor(kInk);
  f.Fill(0, kSky).Poly(8, {{60, 100}, {260, 100}, {260, 300}, {60, 300}});  // no gradient yet
  f.Gradient(0, {Rgb(0xD0, 0x30, 0x30), Rgb(0xF0, 0xC0, 0x30)});
  f.Poly(8, {{320, 100}, {520, 100}, {420, 300}});
  f.Ellipse({680, 200}, {110, 90});
  f.ClosedCurve({{820, 100}, {780, 320}, {980, 320}, {940, 100}});
  // From here on every shape has a shadow: up for shapes, down for rectangles.
  f.Shadow(20, 20, Rgb(0x80, 0x80, 0x80));
  f.Gradient(0, {Rgb(0x30, 0x50, 0xC0), Rgb(0x90, 0xD0, 0xF0)});
  f.Poly(8, {{60, 450}, {260, 450}, {160, 650}});
  f.Fill(0, kGreen).Rectangle({320, 450}, {520, 650});
  f.Fill(0, kGold).Ellipse({680, 550}, {110, 90});
  f.RoundRect({820, 450}, {960, 650}, {40, 40});
  f.End();
  return f;
}

Format1Figure Format1GroupsSlide() {
  Format1Figure f = Format1Start();
  f.LineColor(kInk).Fill(0, kBlue);
  f.GroupBegin();
  f.Rectangle({60, 450}, {260, 650});
  f.GroupBreak();  // the rest of the group is passed over
  f.Fill(0, kRed).Rectangle({320, 450}, {520, 650});
  f.GroupBegin().Rectangle({580, 450}, {780, 650}).GroupEnd();
  f.GroupEnd();
  f.Rectangle({320, 100}, {520, 300});  // still blue
  f.Translate(300, 0).Fill(0, kGreen).Poly(8, {{60, 100}, {260, 100}, {160, 300}});
  f.Add(40, {});  // matrix reset
  f.Poly(8, {{60, 100}, {260, 100}, {160, 300}});
  f.End();
  return f;
}

Format1Figure Format1BitmapsSlide() {
  Format1Figure f = Format1Start();
  // 8 x 8 checks of each depth: 1, 4, 8 and 24 bits; the 2-bit one is not drawn.
  f.Bitmap({40, 400}, {220, 600}, 8, 8, 1, {0x81, 0xAA, 0x81, 0x55, 0x00, 0x06});
  f.Bitmap({260, 400}, {440, 600}, 8, 8, 4,
           {0x04, 0x12, 0x13, 0x14, 0x15, 0x04, 0x16, 0x17, 0x10, 0x11, 0x00, 0x06});
  f.Bitmap({480, 400}, {660, 600}, 8, 8, 8,
           {0x08, kRed, kGreen, kBlue, kGold, kSky, kPlum, kInk, kPaper, 0x84, kBlue, 0x84, kGold,
            0x00, 0x06});
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 8; ++y) {
    rgb.push_back(24);
    for (int x = 0; x < 8; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 32));        // blue
      rgb.push_back(static_cast<uint8_t>(y * 32));        // green
      rgb.push_back(static_cast<uint8_t>(255 - x * 32));  // red
    }
  }
  f.Bitmap({700, 400}, {880, 600}, 8, 8, 24, rgb);
  f.Bitmap({40, 100}, {220, 300}, 8, 8, 2, {0x82, 0x1B, 0x00, 0x07});
  // A shadowed bitmap: its shadow goes down.
  f.Shadow(20, 20, Rgb(0x60, 0x60, 0x60));
  f.Bitmap({480, 100}, {660, 300}, 8, 8, 8, {0x88, kGold, 0x88, kRed, 0x00, 0x06});
  f.End();
  return f;
}

// The font function of format-1 text: size and width value.
std::vector<uint8_t> Format1Font(uint16_t size) {
  ByteWriter w;
  w.U8(0xD1).U8(0x01).U16(35).U8(0).U16(size).U16(0).U32(0).U32(0).U8(0xD1);
  return w.Bytes();
}

std::vector<uint8_t> Format1Color(uint32_t color) {
  ByteWriter w;
  w.U8(0xD1).U8(0x05).U16(0).U8(0).U16(0).U8(0).U16(0x0008).U16(1).U32(color).U32(0);
  return w.Bytes();
}

Format1Figure Format1TextSlide() {
  Format1Figure f = Format1Start();
  f.Add(25, ByteWriter()
                .U8(5)
                .U16(11)
                .U8(0xF0)
                .U8(0xF0)
                .U8(0xD0)
                .U8(0x30)
                .U8(0x50)
                .U8(0x90)
                .U8(0)
                .U8(1)
                .U8(0)
                .U8(0)
                .U8(0));
  ByteWriter text;
  text.Append(Format1Font(160)).Append(Format1Color(Rgb(0xFF, 0xFF, 0xFF)));
  text.Text("Format-1 text").U8(0x0D);
  text.Append(Format1Font(110)).U8(0xC3).U8(12).U8(0xC3).Text("bold").U8(0xC4).U8(12).U8(0xC4);
  // Inside a stretch of characters every byte is a character: an empty
  // function (D1 D1) ends the stretch before the next attribute list.
  text.Text(" and ").U8(0xD1).U8(0xD1).U8(0xC3).U8(8).U8(0xC3).Text("italic").U8(0xC4).U8(8).U8(
      0xC4);
  text.Text(" and ")
      .U8(0xD1)
      .U8(0xD1)
      .U8(0xC3)
      .U8(11)
      .U8(0xC3)
      .Text("underlined")
      .U8(0xC4)
      .U8(11)
      .U8(0xC4);
  text.Text(" ").U8(0x0D).Append(Format1Color(Rgb(0xF0, 0xC0, 0x30))).Text("in colour");
  f.Text({60, 700}, {940, 300}, text.Bytes());
  f.Shadow(8, -8, Rgb(0x20, 0x20, 0x20));
  ByteWriter shadowed;
  shadowed.Append(Format1Font(130))
      .Append(Format1Color(Rgb(0xF0, 0xF0, 0xF0)))
      .Text("with a shadow");
  f.Text({60, 250}, {940, 60}, shadowed.Bytes());
  f.Angle(10);
  ByteWriter turned;
  turned.Append(Format1Font(100)).Text("turned");
  f.Text({700, 300}, {990, 100}, turned.Bytes());
  f.End();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tour OUT.qsx\n");
    return 2;
  }
  qsx::test::ShowBuilder show;
  auto slide = [&](const Format2Figure& fig) {
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, qsx::test::Figure(fig.Records()));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  };
  slide(TitleSlide());
  slide(AttributesSlide());
  slide(GroupsSlide());
  slide(TransformsSlide());
  slide(AlternativesSlide());
  slide(BackgroundSlide(Rgb(0x60, 0x00, 0x60), Rgb(0xF0, 0xA0, 0x40)));
  {
    const int32_t a = show.AddFigure(
        ShowTableId::kFigures7,
        qsx::test::Figure(BackgroundSlide(Rgb(0x00, 0x40, 0x40), Rgb(0xA0, 0xF0, 0xE0)).Records()));
    const int32_t b =
        show.AddFigure(ShowTableId::kFigures8, qsx::test::Figure(OverlayFigure().Records()));
    show.AddSlide(
        qsx::test::Slide().Figure7(static_cast<int16_t>(a)).Figure8(static_cast<int16_t>(b)));
  }
  slide(ShapesSlide());
  slide(BitmapsSlide());
  slide(TextSlide());

  auto slide1 = [&](const Format1Figure& fig) {
    const int32_t n = show.AddFigure(ShowTableId::kFigures7,
                                     qsx::test::Figure(fig.Records(), qsx::kFormat1Records));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  };
  slide1(Format1ShapesSlide());
  slide1(Format1ShadowsSlide());
  slide1(Format1GroupsSlide());
  slide1(Format1BitmapsSlide());
  slide1(Format1TextSlide());

  const std::vector<uint8_t> bytes = show.Build();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_tour: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
