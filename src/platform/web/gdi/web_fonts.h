// Fonts of the web backend (sized_font.h): the page hands over the font files
// it ships, face names resolve through the native build's face table
// (web/face_table.h), and glyphs are measured from the files' own tables as
// the native build measures them. The canvas draws each file under a family
// name of its own (`cssFamily`).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/gdi/sized_font.h"
#include "platform/web/gdi/font_tables.h"

namespace qsx::gdi {

// A font file the page registered.
struct FaceSource {
  std::string cssFamily;  // the family the page registered the file under; empty: none
  FontTables tables;
};

// Registers a font file: the family the native build gives it, its weight and
// slant, and the family name the page loaded it under. False when the file
// cannot be read as a TrueType font. The bytes are read at once and not kept.
bool RegisterFontFile(std::string_view family, bool bold, bool italic, std::string_view cssFamily,
                      std::span<const uint8_t> file);

}  // namespace qsx::gdi
