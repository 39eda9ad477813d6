// The web backend measures text from the font files' own tables. Here that
// measurement is held against the native one (fontconfig, cairo, FreeType)
// for the files the page ships: every byte from 0x20 to 0xFF, at em heights
// and cell heights, plain and stretched, to the exact pixel; and the web's face
// table against the names the native build resolves.
#include "platform/web/gdi/font_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/font_sizes.h"
#include "platform/gdi/objects.h"
#include "platform/web/gdi/face_table.h"

namespace qsx::gdi {
namespace {

struct ShippedFont {
  const char* file;
  const char* family;
  bool bold;
  bool italic;
};

// The files web/tools/make_dist.sh puts next to the wasm.
constexpr ShippedFont kShipped[] = {
    {"liberation2/LiberationSerif-Regular.ttf", "Liberation Serif", false, false},
    {"liberation2/LiberationSerif-Bold.ttf", "Liberation Serif", true, false},
    {"liberation2/LiberationSerif-Italic.ttf", "Liberation Serif", false, true},
    {"liberation2/LiberationSerif-BoldItalic.ttf", "Liberation Serif", true, true},
    {"liberation2/LiberationSans-Regular.ttf", "Liberation Sans", false, false},
    {"liberation2/LiberationSans-Bold.ttf", "Liberation Sans", true, false},
    {"liberation2/LiberationSans-Italic.ttf", "Liberation Sans", false, true},
    {"liberation2/LiberationSans-BoldItalic.ttf", "Liberation Sans", true, true},
    {"liberation2/LiberationMono-Regular.ttf", "Liberation Mono", false, false},
    {"liberation2/LiberationMono-Bold.ttf", "Liberation Mono", true, false},
    {"liberation2/LiberationMono-Italic.ttf", "Liberation Mono", false, true},
    {"liberation2/LiberationMono-BoldItalic.ttf", "Liberation Mono", true, true},
    {"dejavu/DejaVuSerif.ttf", "DejaVu Serif", false, false},
    {"dejavu/DejaVuSerif-Bold.ttf", "DejaVu Serif", true, false},
    {"dejavu/DejaVuSerif-Italic.ttf", "DejaVu Serif", false, true},
    {"dejavu/DejaVuSerif-BoldItalic.ttf", "DejaVu Serif", true, true},
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

LogFont FontOf(const ShippedFont& f, int32_t height, int32_t width) {
  LogFont lf;
  lf.faceName = f.family;
  lf.height = height;
  lf.width = width;
  lf.weight = f.bold ? 700 : 400;
  lf.italic = f.italic ? 1 : 0;
  return lf;
}

// Em heights one by one where glyphs are a few pixels wide, then sparser up
// to the largest em; cell heights; widths that stretch and squeeze.
std::vector<int32_t> Heights() {
  std::vector<int32_t> heights;
  for (int32_t h = 1; h <= 160; ++h) heights.push_back(-h);
  for (int32_t h = 161; h <= 16384; h += 211) heights.push_back(-h);
  for (int32_t h = 1; h <= 300; h += 3) heights.push_back(h);
  return heights;
}

class ShippedFontTest : public ::testing::TestWithParam<ShippedFont> {};

TEST_P(ShippedFontTest, AdvancesAndCellsEqualTheNativeMeasurement) {
  const ShippedFont& f = GetParam();
  const std::vector<uint8_t> bytes = ReadFile(std::string("/usr/share/fonts/truetype/") + f.file);
  ASSERT_FALSE(bytes.empty()) << f.file;
  const auto tables = FontTables::Read(bytes);
  ASSERT_TRUE(tables.has_value()) << f.file;
  const FaceMetrics& metrics = tables->metrics;
  int differences = 0;
  for (const int32_t width : {0, 5, 40}) {
    for (const int32_t height : Heights()) {
      if (width != 0 && height % 5 != 0) continue;
      const LogFont lf = FontOf(f, height, width);
      const Font font(lf);
      // The native build resolves the family to this very file's family.
      ASSERT_EQ(font.ResolvedFamily(), f.family);
      const double em = EmFor(lf, metrics);
      ASSERT_EQ(em, EmPixels(lf)) << f.file << " height " << height;
      const double xScale = XScaleFor(lf, metrics, em);
      const CellMetrics cell = CellFor(metrics, em);
      EXPECT_EQ(cell.ascent, FontAscent(&font)) << f.file << " height " << height;
      for (int b = 0x20; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        const Size native = MeasureText(&font, std::string_view(&c, 1));
        const double advance = GlyphAdvancePixels(*tables, static_cast<uint8_t>(b), em, xScale);
        if (advance != native.cx || cell.ascent + cell.descent != native.cy) {
          if (++differences <= 10)
            ADD_FAILURE() << f.file << " height " << height << " width " << width << " byte 0x"
                          << std::hex << b << std::dec << ": native " << native.cx << "x"
                          << native.cy << ", from the tables " << advance << "x"
                          << cell.ascent + cell.descent;
        }
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedFontTest, ::testing::ValuesIn(kShipped),
                         [](const ::testing::TestParamInfo<ShippedFont>& info) {
                           std::string name = info.param.file;
                           name = name.substr(name.find('/') + 1);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(FontTablesTest, RefusesWhatIsNotATrueTypeFont) {
  const std::vector<uint8_t> cases[] = {
      {},
      {0x00, 0x01, 0x00, 0x00},
      // A table directory that claims a table beyond the data.
      {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0,    0,    0,    0,    0, 0, 'h', 'e',
       'a',  'd',  0,    0,    0,    0,    0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0,   54},
      std::vector<uint8_t>(64, 0xFF),
  };
  for (const auto& data : cases) EXPECT_FALSE(FontTables::Read(data).has_value());
}

// The end of the tables measurement cannot do without (head, hhea, maxp,
// cmap, hmtx), by the file's table directory.
size_t EndOfRequiredTables(const std::vector<uint8_t>& file) {
  const auto u16 = [&](size_t at) { return size_t{file[at]} << 8 | file[at + 1]; };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t end = 0;
  for (size_t i = 0; i < u16(4); ++i) {
    const std::string tag(file.begin() + 12 + 16 * i, file.begin() + 16 + 16 * i);
    if (tag == "head" || tag == "hhea" || tag == "maxp" || tag == "cmap" || tag == "hmtx")
      end = std::max(end, u32(12 + 16 * i + 8) + u32(12 + 16 * i + 12));
  }
  return end;
}

TEST(FontTablesTest, ACutFileIsTakenOnlyWhileItsRequiredTablesAreWhole) {
  const std::vector<uint8_t> whole =
      ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  ASSERT_GT(whole.size(), 1024u);
  const size_t required = EndOfRequiredTables(whole);
  ASSERT_GT(required, 0u);
  // Nothing is read beyond the data, whatever the tables state (the sanitizer
  // build runs this too).
  for (size_t size = 0; size <= whole.size(); size += whole.size() / 97) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    EXPECT_EQ(FontTables::Read(cut).has_value(), size >= required) << "cut at " << size;
  }
  EXPECT_TRUE(FontTables::Read(whole).has_value());
}

// Names a show may ask for, and how the native build resolves them.
TEST(FaceTableTest, ResolvesNamesAsTheNativeBuildDoes) {
  const char* names[] = {"Times New Roman",
                         "times new roman",
                         "TIMES NEW ROMAN",
                         "TimesNewRoman",
                         " Arial",
                         "Arial",
                         "Courier New",
                         "Courier  new",
                         "Liberation Serif",
                         "Liberation Sans",
                         "Liberation Mono",
                         "DejaVu Serif",
                         "serif",
                         "",
                         "QX Multinational",
                         "QX Math",
                         "QX Greek Courier",
                         "Helvetica",
                         "Times",
                         "Courier",
                         "Symbol",
                         "Wingdings",
                         "Tinos",
                         "Arimo",
                         "Cousine",
                         "Georgia",
                         "Verdana",
                         "Tahoma",
                         "sans-serif",
                         "monospace",
                         "Liberation-Sans",
                         "No Such Face"};
  for (const char* name : names) {
    LogFont lf;
    lf.faceName = name;
    const Font font(lf);
    EXPECT_EQ(std::string(ResolveFamily(name)), font.ResolvedFamily()) << "\"" << name << "\"";
  }
}

// Fonts the native build finds on this machine but the page does not ship:
// names that resolve to them natively fall back to the serif face in the page.
TEST(FaceTableTest, NamesOfFontsThePageDoesNotShipFallBack) {
  for (const char* name :
       {"Arial Narrow", "Liberation Sans Narrow", "DejaVu Sans", "DejaVu Sans Mono"}) {
    EXPECT_EQ(ResolveFamily(name), kFallbackFamily) << name;
  }
}

}  // namespace
}  // namespace qsx::gdi
