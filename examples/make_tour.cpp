// Writes the example show: a tour of what the viewer draws.
//   make_tour OUT.qsx
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

#include "support/record_builder.h"
#include "support/show_builder.h"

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
Rec Gradient(uint32_t bottom, uint32_t top) { return Rec(49).U8(1).U16(2).Color(bottom).Color(top); }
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
  f.Add(qsx::test::Polyline(Obj(kClosed),
                            {{0, 0}, {1000, 0}, {1000, 200}, {700, 320}, {400, 220}, {0, 300}, {0, 0}}));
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
  f.Add(Box4(320, 100, 520, 300));  // still green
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
                {Group(Obj().Translate(90, 0), {shape(Rgb(0x40, static_cast<uint8_t>(60 + i * 30), 0xC0))})},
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
    const int32_t a = show.AddFigure(ShowTableId::kFigures7,
                                     qsx::test::Figure(BackgroundSlide(Rgb(0x00, 0x40, 0x40),
                                                                       Rgb(0xA0, 0xF0, 0xE0))
                                                           .Records()));
    const int32_t b = show.AddFigure(ShowTableId::kFigures8, qsx::test::Figure(OverlayFigure().Records()));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(a)).Figure8(static_cast<int16_t>(b)));
  }

  const std::vector<uint8_t> bytes = show.Build();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_tour: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
