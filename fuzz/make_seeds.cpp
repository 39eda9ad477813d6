// Writes the seed corpora of the fuzz targets: make_seeds DIR writes
// DIR/TARGET/seed-N for every target listed below. Seeds are built with the show
// builder so that no binary file is kept in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "player/dib.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "text/text_test_support.h"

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
  for (const char* text : {"C|/My%20Shows/demo.qsx", "a%2541b%25%32%35x", "C|/x|y%20z%", "% 4a%+1%-"}) {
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
  f.Add(Rec(26).Object(Obj().Translate(10, 20)).Child(Rec(49).U8(0).Color(0x123456)).Child(
      Rec(31).Object(Obj().Rotate(30, 0.8, 0.8, -0.5, 0.5)).Child(Rec(30).Zeros(3))));
  f.Add(Rec(29).Object(Obj().Scale(2, 2)).Point(0, 0).Point(100, 50).Child(Rec(15).Bytes({'H', 'i'})));
  Rec alternatives(33);
  alternatives.Object(Obj()).Point(0, 0).Point(0, 0).U16(2).U8(1).Zeros(7).U8(2).Zeros(7);
  alternatives.Child(Rec(0).U16(0)).Child(Rec(0).U16(0).Bytes(Rec(39).Color(1).Encode()));
  f.Add(alternatives).End();
  return f.Records();
}

std::vector<Bytes> Format2PlayerSeeds() { return {Format2Records()}; }

std::vector<Bytes> ShowDrawSeeds() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Format2Records()));
  show.AddFigure(ShowTableId::kFigures8, Figure(Format2Records()));
  show.AddNamedFigure(Figure(Format2Records()), 0, "master");
  show.AddNamedFigure(Figure(Format2Records()), 1, "linked");
  show.AddSlide(Slide().Figure7(0).Figure8(0));
  show.AddSlide(Slide().Named(2).Named(1));
  return {show.Build()};
}

// Text data with every kind of function: typeface, size, attributes, colour,
// tabs, justification, extended characters and line ends. The first byte also
// picks the angle and the device.
std::vector<Bytes> Format2TextSeeds() {
  using namespace qsx::text::testing;
  const Bytes body = Cat({Typeface("Times New Roman"), FontSize(240), Text("Hello "),
                          AttributeOn(12), Text("bold"), AttributeOff(12), {0xCC},
                          Colour(1, 200, 10, 10), Tab(0x40), Text("centre"), Tab(0x80),
                          Text("right"), {0xCF}, Justify(1), Extended('A', 2), AttributeOn(8),
                          Text("italic "), AttributeOn(14), Text("under"), {0x80, 0x05, 0xCC}});
  std::vector<Bytes> seeds;
  for (uint8_t choice : {0x00, 0x13, 0x21, 0x35, 0x62}) {
    Bytes seed{choice};
    seed.insert(seed.end(), body.begin(), body.end());
    seeds.push_back(seed);
  }
  return seeds;
}

// Bitmaps of each kind, raw and packed with every code; and drawn blocks.
std::vector<Bytes> BitmapRowsSeeds() {
  const Bytes packed = {125, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 130, 9, 9, 253, 5, 127, 3, 255, 1,
                        126, 0, 1, 2, 3, 4, 5, 6, 7, 254, 2, 125, 1, 140, 0x55, 7, 1, 2, 3, 4,
                        5, 6, 7, 8};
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

struct Target {
  const char* name;
  std::vector<Bytes> (*seeds)();
};

const Target kTargets[] = {
    {"show_load_fuzz", ShowLoadSeeds},
    {"compound_file_fuzz", CompoundFileSeeds},
    {"file_location_fuzz", FileLocationSeeds},
    {"format2_player_fuzz", Format2PlayerSeeds},
    {"show_draw_fuzz", ShowDrawSeeds},
    {"format2_text_fuzz", Format2TextSeeds},
    {"bitmap_rows_fuzz", BitmapRowsSeeds},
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
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
      if (!out) return 1;
    }
  }
  return 0;
}
