// Windows-1252 code points for the layer's own use (glyph lookup, text
// clusters); Cp1252ToUtf8 itself is declared in devices.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qsx::gdi {

char32_t Cp1252ToUnicode(uint8_t byte);
// Bytes of the UTF-8 form of a code point below U+10000.
size_t Utf8Length(char32_t c);

}  // namespace qsx::gdi
