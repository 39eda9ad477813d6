// Writes the seed corpora of the fuzz targets: make_seeds DIR writes
// DIR/TARGET/seed-N for every target listed below. Seeds are built with the show
// builder so that no binary file is kept in the repository.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "document/show_document.h"
#include "player/dib.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace {

using namespace qsx;
using namespace qsx::test;

std::vector<Bytes> ShowLoadSeeds() {
  std::vector<Bytes> seeds;
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(6, 1)));
  show.AddFigure(ShowTableId::kFigures8, Figure(Bytes(6, 2), kFormat1Records));
  show.AddFigure(ShowTableId::kFigures11, Figure(Bytes(2, 3)));
  show.AddNamedFigure(Figure(Bytes(4, 4)), 2, "one");
  show.AddNamedFigure(Figure(Bytes(4, 5)), 1, "two");
  show.AddSlide(Slide().Figure7(0).Named(1).Entry(kEntryKind0).Figure8(0).Figure11(0));
  show.AddSlide(Slide(3).Entry(kEntryKind4).Entry(kEntryKind6));
  seeds.push_back(show.Build());
  seeds.push_back(ShowBuilder().AddSlide(Slide().Figure7(0)).Build());
  ShowBuilder odd = show;
  odd.ItemLength(ShowTableId::kFigures7, 0, 1).TableCount(ShowTableId::kFigures8, 40);
  seeds.push_back(odd.Build());
  return seeds;
}

// Containers: the show stream small (mini sectors) and large (big sectors),
// beside storages and other streams, and one whose sector chain breaks off.
std::vector<Bytes> CompoundFileSeeds() {
  std::vector<Bytes> seeds;
  const Bytes show = ShowLoadSeeds().front();
  seeds.push_back(WrapInCompoundFile(show));
  Bytes large = show;
  large.resize(9000, 0x5A);
  seeds.push_back(WrapInCompoundFile(large));
  seeds.push_back(WriteCompoundFile({{"Other", Bytes(100, 1)},
                                     {"Folder/Quillsuite_MAIN", show},
                                     {"Shelf", {}, true},
                                     {"quillsuite_main", show}}));
  Bytes cut = WrapInCompoundFile(large);
  if (CutCompoundStream(cut, kShowStreamName, 4096)) seeds.push_back(cut);
  return seeds;
}

std::vector<Bytes> FileLocationSeeds() {
  std::vector<Bytes> seeds;
  for (const char* text :
       {"C|/My%20Shows/demo.qsx", "a%2541b%25%32%35x", "C|/x|y%20z%", "% 4a%+1%-"}) {
    seeds.emplace_back(text, text + std::char_traits<char>::length(text));
  }
  return seeds;
}

// Format-2 records with groups, transforms, alternatives, text and backgrounds.
Bytes Format2Records() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(49).Class(3).U8(1).U16(2).Color(0xFFFFFF).Color(0xFF0000)).Add(Rec(57).U8(0).U32(1));
  f.Add(Rec(37).Color(0x0000FF)).Add(Rec(41).U16(2)).Add(Rec(12).U16(0).U16(1).Color(0x00FF00));
  f.Add(Rec(26)
            .Object(Obj().Translate(10, 20))
            .Child(Rec(49).U8(0).Color(0x123456))
            .Child(Rec(31).Object(Obj().Rotate(30, 0.8, 0.8, -0.5, 0.5)).Child(Rec(30).Zeros(3))));
  f.Add(Rec(29)
            .Object(Obj().Scale(2, 2))
            .Point(0, 0)
            .Point(100, 50)
            .Child(Rec(15).Bytes({'H', 'i'})));
  Rec alternatives(33);
  alternatives.Object(Obj()).Point(0, 0).Point(0, 0).U16(2).U8(1).Zeros(7).U8(2).Zeros(7);
  alternatives.Child(Rec(0).U16(0)).Child(Rec(0).U16(0).Bytes(Rec(39).Color(1).Encode()));
  f.Add(alternatives).End();
  return f.Records();
}

// Format-2 shapes and bitmaps: every shape record with its flags, solid and
// gradient fills, and image boxes with raw and packed bitmaps of every kind.
Bytes Format2ShapeRecords() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(49).U8(1).U16(2).Color(0x0000FF).Color(0xFFFFFF));
  f.Add(Polyline(Obj(0x4000), {{10, 10}, {200, 10}, {100, 200}}));
  f.Add(Polyline(Obj(), {{10, 10}, {200, 10}}));
  f.Add(Curve(Obj(0xC000), {{10, 10}, {50, 50}, {90, 10}, {100, 100}, {150, 150}, {200, 100}}));
  f.Add(Curve(Obj(), {{10, 10}, {50, 50}, {90, 10}, {100, 100}, {150, 150}, {200, 100}}));
  f.Add(RoundRect(Obj(), {10, 10}, {110, 60}, {20, 20}));
  f.Add(Ellipse(Obj(0x8000).Rotate(30, 0.8, 0.8, -0.5, 0.5), {300, 300}, {80, 40}));
  f.Add(Rec(49).U8(0).Color(0x00FF00));
  f.Add(Ellipse(Obj(0x2000), {300, 300}, {80, 40}, {80, 0}, {0, 40}));
  f.Add(Ellipse(Obj(), {300, 300}, {80, 40}, {0, 40}, {80, 0}));
  f.Add(Rec(12).U16(0).U16(2).Color(0x000000).Color(0xFFFFFF));
  const uint8_t kinds[] = {1, 3, 4, 8, 12};
  for (uint8_t kind : kinds) {
    f.Add(Rec(27).Object(Obj()).Point(0, 0).Point(100, 100).Child(
        Rec(14).U16(5).U16(3).U8(kind).U8(0).Bytes(Bytes(45, 0x5A))));
    f.Add(Rec(57).U8(0).U32(kind & 1));
    f.Add(Rec(14).U16(5).U16(3).U8(kind).U8(1).Bytes(
        {125, 3, 0x81, 1, 2, 3, 253, 0, 126, 2, 9, 8, 7, 254, 0, 127, 2, 255, 1, 0x40, 5}));
  }
  f.End();
  return f.Records();
}

std::vector<Bytes> Format2PlayerSeeds() { return {Format2Records(), Format2ShapeRecords()}; }

// Bitmaps of each kind, raw and packed with every code; and drawn blocks.
std::vector<Bytes> BitmapRowsSeeds() {
  const Bytes packed = {125, 2,   3, 1,   2,    3,   4, 5, 6, 7, 8, 130, 9, 9, 253,
                        5,   127, 3, 255, 1,    126, 0, 1, 2, 3, 4, 5,   6, 7, 254,
                        2,   125, 1, 140, 0x55, 7,   1, 2, 3, 4, 5, 6,   7, 8};
  std::vector<Bytes> seeds;
  for (uint8_t kind = 0; kind < 5; ++kind) {
    for (uint8_t flags : {0x00, 0x08, 0x18}) {
      Bytes seed{static_cast<uint8_t>(kind | flags), 13, 0, 6, 0, 16};
      if (flags == 0) {
        for (int i = 0; i < 13 * 6 * 3; ++i) seed.push_back(static_cast<uint8_t>(i * 7));
      } else {
        seed.insert(seed.end(), packed.begin(), packed.end());
      }
      seeds.push_back(seed);
    }
  }
  for (int32_t bits : {1, 4, 8, 24}) {
    auto dib = qsx::player::CreateDib(bits, 16, 10, 6, {});
    if (!dib) continue;
    Bytes seed{0x20, 0, 0, 10, 6, 0, 0, 10, 6};
    seed.insert(seed.end(), dib->Block().begin(), dib->Block().end());
    seeds.push_back(seed);
    seed[3] = 20;  // stretched, and mirrored
    seed[7] = 0;
    seed[5] = 10;
    seeds.push_back(seed);
  }
  return seeds;
}

// Format-1 records of every kind: attributes, shapes with shadows and
// gradients, groups with a break, colour maps, bitmaps, a background and text.
Bytes Format1Records() {
  Format1Figure f;
  f.Extent(1000, 750).ColorMap(16, {{255, 0, 0}, {0, 255, 0}}).Fill(0, 16).LineColor(17);
  f.Poly(8, {{10, 10}, {200, 10}, {100, 200}}).Rectangle({300, 10}, {400, 100});
  f.Gradient(0, {0xFF, 0xFF0000})
      .Ellipse({500, 500}, {50, 40})
      .Ellipse({500, 500}, {50, 40}, 0, 90);
  f.Shadow(5, 5, 0x808080).RoundRect({10, 300}, {100, 400}, {10, 10});
  f.OpenCurve({{0, 0}, {10, 10}, {20, 10}, {30, 0}})
      .ClosedCurve({{0, 0}, {10, 10}, {20, 10}, {30, 0}});
  f.GroupBegin().Translate(10, 10).GroupBreak().Rectangle({0, 0}, {5, 5}).GroupEnd();
  f.Bitmap({600, 10}, {700, 100}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});
  f.Bitmap({600, 200}, {700, 300}, 2, 2, 24, {0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x01});
  f.Background(0xFF, 0xFF00);
  const uint8_t text[] = {0xC3, 0x0C, 0xC3, 'H', 'i', 0x0D, 0xD1, 0x09, 0xD1, 'x'};
  f.Angle(30).Text({100, 700}, {900, 400}, text);
  f.End();
  return f.Records();
}

std::vector<Bytes> Format1PlayerSeeds() { return {Format1Records()}; }

// Format-1 text: attributes on and off, line ends, a font function, a colour
// function, skipped functions; the first byte picks angle, device and pass.
std::vector<Bytes> Format1TextSeeds() {
  Bytes font{0xD1, 0x01, 35, 0, 0x00, 100, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD1};
  Bytes colour{0xD1, 0x05, 0, 0, 0, 0, 0, 0, 0x08, 0, 1, 0, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0};
  const Bytes body = Cat({{0xC3, 0x0C, 0x08, 0xC3, 'H', 'e', 'l', 'l', 'o', 0x0D},
                          font,
                          {'W', 0xC4, 0x08, 0xC4, 'o', 'r', 'l', 'd', 0x0A},
                          colour,
                          {0xC0, 'x', 0xC0, 0xD4, 0xD4, 0x83, 'e', 'n', 'd'}});
  std::vector<Bytes> seeds;
  for (uint8_t choice : {0x00, 0x13, 0x21, 0x65, 0x80}) {
    Bytes seed{choice};
    seed.insert(seed.end(), body.begin(), body.end());
    seed.insert(seed.end(), body.begin(), body.end());  // both halves hold text
    seeds.push_back(seed);
  }
  return seeds;
}

// Outlines for the crowded-outline target: the first byte picks fill mode,
// pen and antialiasing; then points as 16-bit pairs. A star of 3001 points
// across the 64 × 48 image is crowded; one of 21 points and a comb are not.
std::vector<Bytes> CrowdedOutlineSeeds() {
  const auto star = [](int points, uint8_t choice) {
    Bytes seed{choice};
    for (int i = 0; i < points; ++i) {
      const double angle = 3.14159265358979 * (points - 1) / points * i;
      for (double v : {32 + 30 * std::cos(angle), 24 + 22 * std::sin(angle)}) {
        const auto c = static_cast<int16_t>(std::lround(v));
        AppendU16(seed, static_cast<uint16_t>(c));
      }
    }
    return seed;
  };
  Bytes comb{0x03};
  for (int16_t x = 1; x < 63; x += 2)
    for (int16_t y : {int16_t{2}, int16_t{46}})
      comb.insert(comb.end(), {uint8_t(x), 0, uint8_t(y), 0});
  return {star(3001, 0x00), star(3001, 0xC3), star(21, 0x45), comb};
}

std::vector<Bytes> ShowDrawSeeds() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Format2Records()));
  show.AddFigure(ShowTableId::kFigures8, Figure(Format2Records()));
  show.AddNamedFigure(Figure(Format2Records()), 0, "master");
  show.AddNamedFigure(Figure(Format2Records()), 1, "linked");
  show.AddFigure(ShowTableId::kFigures11, Figure(Format2ShapeRecords()));
  show.AddSlide(Slide().Figure7(0).Figure8(0));
  show.AddSlide(Slide().Named(2).Named(1));
  // Format-1 figures share the player (and its palette) with format 2.
  show.AddFigure(ShowTableId::kFigures7, Figure(Format1Records(), kFormat1Records));
  show.AddSlide(Slide().Figure7(1).Figure8(0));
  show.AddSlide(Slide().Figure11(0));
  return {show.Build()};
}

// Text data with every kind of function: typeface, size, attributes, colour,
// tabs, justification, extended characters and line ends. The first byte also
// picks the angle and the device.
std::vector<Bytes> MoreFormat2TextSeeds() {
  const Bytes body = Cat({Typeface("Times New Roman"),
                          FontSize(240),
                          Text("Hello "),
                          AttributeOn(12),
                          Text("bold"),
                          AttributeOff(12),
                          {0xCC},
                          Colour(1, 200, 10, 10),
                          Tab(0x40),
                          Text("centre"),
                          Tab(0x80),
                          Text("right"),
                          {0xCF},
                          Justify(1),
                          Extended('A', 2),
                          AttributeOn(8),
                          Text("italic "),
                          AttributeOn(14),
                          Text("under"),
                          {0x80, 0x05, 0xCC}});
  std::vector<Bytes> seeds;
  for (uint8_t choice : {0x00, 0x13, 0x21, 0x35, 0x62}) {
    Bytes seed{choice};
    seed.insert(seed.end(), body.begin(), body.end());
    seeds.push_back(seed);
  }
  return seeds;
}

// Text data with every kind of item: the first byte also picks angle and device.
std::vector<Bytes> Format2TextSeeds() {
  const Bytes all =
      Cat({Bytes{0x00}, Typeface("Alpha Bold"), FontSize(600), Words("Hi there"), Bytes{0x05, 0xCC},
           Justify(2), Colour(0, 0xFF, 0, 0), AttributeOn(8), Words("it"), AttributeOff(8), Tab(0),
           Tab(0x40), Extended(0x41, 1), Function(0xD9, 1, {1, 2}, {3}, {7, 8}),
           Bytes{0xCF, 0xF1, 1, 2, 3, 4}, Function(0xD0, 0)});
  Bytes rotated = all;
  rotated[0] = 0x13;
  std::vector<Bytes> seeds{all, rotated};
  for (const Bytes& more : MoreFormat2TextSeeds()) seeds.push_back(more);
  return seeds;
}

struct Target {
  const char* name;
  std::vector<Bytes> (*seeds)();
};

const Target kTargets[] = {
    {"show_load_fuzz", ShowLoadSeeds},
    {"compound_file_fuzz", CompoundFileSeeds},
    {"file_location_fuzz", FileLocationSeeds},
    {"format2_player_fuzz", Format2PlayerSeeds},
    {"format1_player_fuzz", Format1PlayerSeeds},
    {"format1_text_fuzz", Format1TextSeeds},
    {"bitmap_rows_fuzz", BitmapRowsSeeds},
    {"show_draw_fuzz", ShowDrawSeeds},
    {"crowded_outline_fuzz", CrowdedOutlineSeeds},
    {"format2_text_fuzz", Format2TextSeeds},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  for (const Target& target : kTargets) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / target.name;
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const Bytes& seed : target.seeds()) {
      std::ofstream out(dir / ("seed-" + std::to_string(++n)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()),
                static_cast<std::streamsize>(seed.size()));
      if (!out) return 1;
    }
  }
  return 0;
}
