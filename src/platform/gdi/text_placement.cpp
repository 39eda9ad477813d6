/*
 * Turns alignment flags, text sizes and a font's escapement into numbers a device can place text
 * by. The three functions are independent and keep no state.
 */
#include "platform/gdi/text_placement.h"

#include <cmath>
#include <numbers>

#include "platform/gdi/types.h"

namespace qsx::gdi {

TextOffset TextOutOffset(uint32_t textAlign, double width, double ascent, double descent) {
  TextOffset o;
  // kTaCenter (6) contains kTaRight's bit (2), so the whole mask is compared before the right bit
  // is tested. kTaBaseline (24) likewise contains kTaBottom (8).
  if ((textAlign & kTaCenter) == kTaCenter) {
    o.along = -std::floor(width / 2);
  } else if (textAlign & kTaRight) {
    o.along = -width;
  }
  if ((textAlign & kTaBaseline) == kTaBaseline) {
    o.across = 0;
  } else if (textAlign & kTaBottom) {
    o.across = -descent;
  } else {
    o.across = ascent;
  }
  return o;
}

TextOrigin DrawTextOrigin(uint32_t format, double left, double top, double right, double bottom,
                          double width, double height) {
  TextOrigin o{left, top};
  if (format & kDtCenter) {
    o.x = left + std::trunc((right - left - width) / 2);
  } else if (format & kDtRight) {
    o.x = right - width;
  }
  if (format & kDtSingleLine) {
    if (format & kDtBottom) {
      o.y = bottom - height;
    } else if (format & kDtVCenter) {
      o.y = top + std::trunc((bottom - top - height) / 2);
    }
  }
  return o;
}

double TextTurn(const LogFont& logFont) {
  // Whole turns drop out: 4500 leaves 900, which gives -pi/2.
  const int32_t tenths = logFont.escapement % 3600;
  return tenths != 0 ? -tenths * std::numbers::pi / 1800.0 : 0.0;
}

}  // namespace qsx::gdi
