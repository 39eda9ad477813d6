// Compares the font-table measurement with the native one (fontconfig, cairo,
// FreeType) for every byte 0x20..0xFF of the pinned fonts at many sizes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/font_face.h"
#include "platform/gdi/objects.h"
#include "platform/web/gdi/font_tables.h"

using namespace qsx::gdi;

// Runs each face, style, width and height combination through two paths: MeasureText on a Font,
// and GlyphAdvancePixels on tables read from the font file that Font resolved to. Both use the
// same SizeFont result or font, so a difference points at the advance calculation. Tables are
// cached by file path, and the exit status reports whether the advances agreed.
int main() {
  const char* faces[] = {"Times New Roman", "Arial", "Courier New", "QX Math",
                         "Liberation Sans Narrow"};
  std::vector<int> heights;
  for (int h = 1; h <= 400; ++h) heights.push_back(-h);
  // Steps of 97 keep the large sizes affordable: -400, -497 and so on down to -16308.
  for (int h = 400; h <= 16384; h += 97) heights.push_back(-h);
  for (int h = 1; h <= 300; h += 1) heights.push_back(h);
  const int widths[] = {0, 1, 5, 13, 40, 200};
  std::map<std::string, FontTables> tables;
  long checked = 0, wrong = 0;
  for (const char* name : faces)
    for (int style = 0; style < 4; ++style)
      for (int width : widths)
        for (int h : heights) {
          // Nonzero widths multiply the work, so they run only at heights divisible by 7. Negative
          // heights pass too, since -14 % 7 is 0.
          if (width != 0 && (h % 7) != 0) continue;
          LogFont lf;
          lf.faceName = name;
          lf.height = h;
          lf.width = width;
          // Bit 0 selects bold and bit 1 italic, so style 3 is weight 700 with italic set.
          lf.weight = (style & 1) ? 700 : 400;
          lf.italic = (style & 2) ? 1 : 0;
          Font font(lf);
          const auto& face = font.Face();
          auto it = tables.find(face.file);
          if (it == tables.end()) {
            std::ifstream in(face.file, std::ios::binary);
            // The empty braces make the end-of-stream iterator; a file that fails to open yields
            // no bytes.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            auto t = FontTables::Read(bytes);
            if (!t) {
              std::printf("cannot read %s\n", face.file.c_str());
              return 1;
            }
            it = tables.emplace(face.file, *t).first;
            // Font-wide metrics don't depend on size, so they are compared once, when the file is
            // first loaded.
            const FontTables& f = it->second;
            if (f.unitsPerEm != face.unitsPerEm || f.ascent != face.ascent ||
                f.descent != face.descent || f.avgCharWidth != face.avgCharWidth ||
                f.underlinePosition != face.underlinePosition ||
                f.underlineThickness != face.underlineThickness ||
                f.strikeoutPosition != face.strikeoutPosition ||
                f.strikeoutSize != face.strikeoutSize || f.glyphs != face.glyphs)
              std::printf("metrics differ: %s\n", face.file.c_str());
            std::printf("font %s (%s)\n", face.file.c_str(), face.family.c_str());
          }
          auto sized = SizeFont(&font);
          for (int b = 0x20; b <= 0xFF; ++b) {
            const char c = static_cast<char>(b);
            const int native = MeasureText(&font, std::string_view(&c, 1)).cx;
            const double mine = GlyphAdvancePixels(it->second, b, sized->Em(), sized->XScale());
            ++checked;
            // The comparison is exact, so a fractional table result counts as a difference.
            if (mine != native) {
              // Only the first 39 differences are printed, but counting continues.
              if (++wrong < 40)
                std::printf(
                    "%s style %d h %d w %d byte %02x: native %d tables %g (em %.6f x %.6f)\n",
                    face.file.c_str(), style, h, width, b, native, mine, sized->Em(),
                    sized->XScale());
            }
          }
        }
  std::printf("%ld checked, %ld differ\n", checked, wrong);
  // Comparing with zero keeps a count such as 256 from being truncated to a successful exit
  // status.
  return wrong != 0;
}
