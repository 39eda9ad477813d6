/*
 * Writes a folder of good, damaged and foreign show files and returns a list of what each one is
 * and how its conversion may end. WriteCorpus takes its random choices from one Random, passed by
 * reference through GoodShow down to the slide builders, so each draw depends on the draws before
 * it. Adding, removing or reordering a draw therefore changes the rest of the corpus for the same
 * seed. A show is built in memory, damaged there if its kind asks for it, and then written and
 * listed in one step.
 */
#include "support/corpus.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "support/record_builder.h"
#include "support/show_builder.h"

namespace qsx::test {
namespace {

// A small generator of our own, so that the corpus is the same bytes with every
// standard library.
class Random {
 public:
  // An xorshift state of zero would stay zero for ever; the + 1 gives seed 0 the state 1.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Gives 0 to n - 1. n must be above zero, since it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  int16_t Coord(int n) { return static_cast<int16_t>(Below(n)); }

 private:
  uint32_t state_;
};

constexpr uint16_t kClosed = 0x4000;
constexpr Box kSlideBox{0, 0, 1000, 750};

Bytes Format2Slide(Random& r) {
  Format2Figure f;
  f.Header(kSlideBox);
  f.Add(Rec(49).Class(3).U8(1).U16(2).Color(r.Next() & 0xFFFFFF).Color(r.Next() & 0xFFFFFF));
  f.Add(Rec(57).U8(0).U32(0));
  const int shapes = 1 + r.Below(5);
  for (int i = 0; i < shapes; ++i) {
    f.Add(Rec(37).Color(r.Next() & 0xFFFFFF));
    f.Add(Rec(49).U8(0).Color(r.Next() & 0xFFFFFF));
    const int16_t x = r.Coord(800), y = r.Coord(600);
    if (r.Below(2) == 0) {
      f.Add(Ellipse(
          Obj(), {static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 75)},
          {static_cast<int16_t>(20 + r.Below(100)), static_cast<int16_t>(20 + r.Below(75))}));
    } else {
      // w and h are the far corner, not a size: x = 799 gives w at most 799 + 20 + 179 = 998,
      // inside the 1000-wide slide.
      const int16_t w = static_cast<int16_t>(x + 20 + r.Below(180));
      const int16_t h = static_cast<int16_t>(y + 20 + r.Below(140));
      f.Add(Polyline(Obj(kClosed), {{x, y}, {w, y}, {w, h}, {x, h}, {x, y}}));
    }
  }
  f.End();
  return f.Records();
}

Bytes Format1Slide(Random& r) {
  Format1Figure f;
  f.Extent(1000, 750);
  f.Background(r.Next() & 0xFFFFFF, r.Next() & 0xFFFFFF);
  const int shapes = 1 + r.Below(4);
  for (int i = 0; i < shapes; ++i) {
    f.Fill(1, static_cast<uint8_t>(r.Below(16)));
    f.LineColor(static_cast<uint8_t>(r.Below(16)));
    const int16_t x = r.Coord(800), y = r.Coord(600);
    if (r.Below(2) == 0) {
      // The far corner stays inside the extent: at most 799 + 30 + 149 = 978 in x and 599 + 30 +
      // 119 = 748 in y.
      f.Rectangle({x, y}, {static_cast<int16_t>(x + 30 + r.Below(150)),
                           static_cast<int16_t>(y + 30 + r.Below(120))});
    } else {
      f.Ellipse({static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 75)},
                {static_cast<int16_t>(20 + r.Below(80)), static_cast<int16_t>(20 + r.Below(60))});
    }
  }
  const std::string words = "Slide text";
  f.Text({100, 700}, {900, 600}, std::vector<uint8_t>(words.begin(), words.end()));
  f.End();
  return f.Records();
}

ShowBuilder GoodShow(Random& r, int maxSlides, bool format1) {
  ShowBuilder show;
  const int slides = 1 + r.Below(maxSlides);
  for (int s = 0; s < slides; ++s) {
    // The index from AddFigure ties the slide to the figure just added. Both record formats go
    // into the same table, so format 1 has to be marked with kFormat1Records.
    const int32_t at =
        show.AddFigure(ShowTableId::kFigures7, format1 ? Figure(Format1Slide(r), kFormat1Records)
                                                       : Figure(Format2Slide(r)));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(at)));
  }
  return show;
}

// Just the PNG signature and the start of the first chunk: recognisable as PNG, but with no image
// in it.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const Bytes kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', '%', 'E', 'O', 'F', '\n'};

// Makes each folder that ends at a slash, outermost first, and leaves the file name alone:
// "/t/c/a.qsx" makes /t and /t/c. The search starts at 1 to pass over the root slash, and a folder
// that already exists is no failure.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  MakeFolders(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Folders of an archive, a few levels deep.
const char* const kFolders[] = {"",           "2001",         "2001/spring", "2001/autumn",
                                "2002/talks", "2002/talks/a", "misc",        "misc/old/older"};

}  // namespace

std::vector<CorpusFile> WriteCorpus(const std::string& folder, const CorpusOptions& options) {
  Random r(options.seed);
  std::vector<CorpusFile> files;
  const auto add = [&](const std::string& path, const std::string& kind,
                       const std::string& statuses, const Bytes& bytes) {
    WriteFile(folder + "/" + path, bytes);
    files.push_back({path, kind, statuses});
  };
  // These two come first and count towards options.shows: with 300 shows the loop below runs from
  // 2 to 299. They are written even when fewer than two shows are asked for.
  if (options.hooks) {
    add(std::string("misc/") + kHangingShowName, "hangs", "timeout", GoodShow(r, 1, false).Build());
    add(std::string("2002/") + kCrashingShowName, "crashes", "crashed",
        GoodShow(r, 1, false).Build());
  }
  for (int i = static_cast<int>(files.size()); i < options.shows; ++i) {
    std::string dir = kFolders[r.Below(static_cast<int>(std::size(kFolders)))];
    if (!dir.empty()) dir += "/";
    // The running number keeps names unique when several files land in the same folder.
    const std::string stem = dir + "show-" + std::to_string(i);
    // Mostly good shows, as in a real archive; one in four is something else.
    switch (r.Below(16)) {
      case 0:
      case 1: {  // cut short: the tables reach past the end
        const Bytes whole = GoodShow(r, options.maxSlides, r.Below(2) == 0).Build();
        // Keeps half the show plus 0 to 63 bytes, so 400 bytes become 200 to 263. The show must be
        // longer than 126 bytes for this to shorten it in every case.
        const size_t keep = whole.size() / 2 + static_cast<size_t>(r.Below(64));
        add(stem + ".qsx", "cut", "problems|failed", Bytes(whole.begin(), whole.begin() + keep));
        break;
      }
      case 2: {  // bytes flipped after the prefix: anything may come of it but a crash
        Bytes bytes = GoodShow(r, options.maxSlides, r.Below(2) == 0).Build();
        for (int flips = 0; flips < 8; ++flips) {
          // The offset starts at 16 to spare the prefix, so the show must be longer than that. The
          // XOR value is 1 to 255, never 0, so each flip changes its byte.
          bytes[16 + static_cast<size_t>(r.Below(static_cast<int>(bytes.size() - 16)))] ^=
              static_cast<uint8_t>(1 + r.Below(255));
        }
        add(stem + ".qsx", "flipped", "ok|problems|failed", bytes);
        break;
      }
      case 3: {  // a figure table whose item points far outside the data
        ShowBuilder show = GoodShow(r, options.maxSlides, false);
        show.ItemOffset(ShowTableId::kFigures7, 0, 0x7FFFFF00);
        add(stem + ".qsx", "bad-table", "problems|failed", show.Build());
        break;
      }
      case 4:
        add(stem + ".qsx", "foreign", "failed", r.Below(2) == 0 ? kPng : kPdf);
        break;
      case 5:
        add(stem + ".png", "foreign-unnamed", "", kPng);  // not a show by name or content
        break;
      case 6:
        add(stem + ".qsx", "empty", "failed", {});
        break;
      case 7:  // found by its content alone
        add(stem + ".dat", "unnamed", "ok",
            GoodShow(r, options.maxSlides, r.Below(2) == 0).Build());
        break;
      case 8:
      case 9:
      case 10:
        add(stem + ".qsx", "good-format1", "ok", GoodShow(r, options.maxSlides, true).Build());
        break;
      // Draws 11 to 15, five in sixteen, end here.
      default:
        add(stem + ".qsx", "good", "ok", GoodShow(r, options.maxSlides, false).Build());
        break;
    }
  }
  return files;
}

}  // namespace qsx::test
