// What a modal dialog is made from: its caption, style, size and controls, in
// dialog units of the template's font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace qsx::ui {

enum class ControlKind : uint8_t { kStatic, kPushButton };

// Positions and sizes in dialog units.
struct DialogItemTemplate {
  uint32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string text;
};

struct DialogTemplate {
  std::string caption;
  uint32_t style = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
  std::string fontName;
  uint16_t pointSize = 8;
  std::vector<DialogItemTemplate> items;
};

// Dialog units of the template font ("MS Sans Serif", 8 points, at 96 pixels per
// inch): a horizontal unit is a quarter of the average character width, a
// vertical one an eighth of the character height.
constexpr int32_t kDialogBaseUnitX = 6;
constexpr int32_t kDialogBaseUnitY = 13;
Rect DialogUnitsToPixels(int32_t x, int32_t y, int32_t cx, int32_t cy);

// The window class of dialogs, and those of their controls.
inline constexpr char kDialogClass[] = "#32770";
inline constexpr char kStaticClass[] = "STATIC";
inline constexpr char kButtonClass[] = "BUTTON";

}  // namespace qsx::ui
