// Writes the shows of the work-bounds benchmark (bench/work_bounds.sh) into a
// folder, each at the size a hostile file gives it.
//   make_work_cases DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/work_cases.h"

// Builds all the shows in memory, then writes each one to DIR under its name plus .qsx and prints
// that name with its size in bytes. DIR must exist already, as nothing here creates it. The first
// file that fails ends the run with status 1 and leaves the earlier ones in place; a wrong
// argument count gives 2.
int main(int argc, char** argv) {
  using namespace qsx::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_work_cases DIR\n");
    return 2;
  }
  // Within a series one field changes and the others stay fixed, as with 500 and 5000 entries of
  // the same 2000-point star, so timings can be compared. The vector copies its elements from the
  // initialiser list, so for a moment every show exists twice.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"star-500", StarShow({.points = 2000, .entries = 500})},
      {"star-5000", StarShow({.points = 2000, .entries = 5000})},
      {"dotted-far", FarDottedShow({.segments = 100, .entries = 1})},
      {"dotted-far-1000", FarDottedShow({.segments = 1000, .entries = 1})},
      {"dotted-far-100-entries", FarDottedShow({.segments = 100, .entries = 100})},
      {"gradient-10000", GradientShow({.rectangles = 10000, .entries = 1})},
      {"gradient-named-10000", GradientShow({.rectangles = 1, .entries = 10000})},
      {"text-1mib-20", BigTextShow({.bytes = 1 << 20, .entries = 20})},
      {"gradient-1000", GradientShow({.rectangles = 1000, .entries = 1})},
      {"gradient-3000", GradientShow({.rectangles = 3000, .entries = 1})},
      {"bitmap-32692", WideBitmapShow({.width = 32692, .height = 2})},
      {"damaged-three", DamagedThreeSlideShow()},
      {"bitmap-32692-among-three", WideBitmapAmongOthersShow()},
      {"crowded-1mb", CrowdedShow({.bytes = 1 << 20})},
      {"gradient-curve-21845", GradientCurveShow({.nodes = 21845})},
      {"missing-1000000", MissingFigureShow({.entries = 1000000})},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string path = std::string(argv[1]) + "/" + name + ".qsx";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_work_cases: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s %zu\n", name.c_str(), bytes.size());
  }
  return 0;
}
