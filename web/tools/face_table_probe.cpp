// Prints how the native build resolves face names (family and file for each
// weight and slant), for the names the web face table carries; the table in
// src/platform/web/face_table.cpp is checked against this output.
#include <cstdio>
#include <string>

#include "platform/gdi/font_face.h"
#include "platform/gdi/objects.h"

using namespace qsx::gdi;

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (int style = 0; style < 4; ++style) {
      LogFont lf;
      lf.faceName = argv[i];
      lf.height = -20;
      lf.weight = (style & 1) ? 700 : 400;
      lf.italic = (style & 2) ? 1 : 0;
      Font font(lf);
      const std::string& file = font.Face().file;
      std::printf("%s\t%d\t%s\t%s\n", argv[i], style, font.ResolvedFamily().c_str(),
                  file.substr(file.rfind('/') + 1).c_str());
    }
  }
}
