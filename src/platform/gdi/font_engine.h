// Font resolution and measurement shared by every device of the layer: face
// names go through fontconfig, faces are loaded once and kept for the life of
// the process, measurements come from FreeType metrics through cairo.
#pragma once

#include <string_view>

#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"

namespace qsx::gdi {

// Width and height of `text` (Windows-1252 bytes) in device units when drawn in
// `font`; a null font is the device context's default font. The height is the
// font's line height (ascent + descent), also for empty text.
Size MeasureText(const Font* font, std::string_view text);

// Ascent of `font` in device units (the distance from the top of a line to its
// baseline).
int32_t FontAscent(const Font* font);

// The pixel size of the em square that a LogFont height asks for.
double EmPixels(const LogFont& params);

}  // namespace qsx::gdi
