/*
 * Builds the dialog layout in code and hands it out by identifier; any identifier but the print
 * status dialog's gives nullopt, so a caller has to test the result.
 */
#include "resources/dialog_templates.h"

namespace qsx::resources {
namespace {

ui::DialogTemplate PrintStatusTemplate() {
  ui::DialogTemplate t;
  t.caption = "Print Status";
  t.style = ui::kWsPopup | ui::kWsCaption | ui::kWsSysMenu | ui::kDsModalFrame | ui::kDsSetFont;
  t.cx = 186;
  t.cy = 95;
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;

  ui::DialogItemTemplate status;
  // The print run rewrites this line through its identifier for each page; the text set below
  // stands only until the first number is put in.
  status.id = kPrintStatusText;
  status.kind = ui::ControlKind::kStatic;
  status.x = 13;
  status.y = 20;
  status.cx = 156;
  status.cy = 18;
  status.style = ui::kSsLeft | ui::kSsCenterImage;
  status.exStyle = ui::kWsExStaticEdge;
  status.text = " Now Printing Page";
  t.items.push_back(status);

  ui::DialogItemTemplate cancel;
  // The same identifier that the print run passes to EndDialog when it finishes.
  cancel.id = ui::kIdCancel;
  cancel.kind = ui::ControlKind::kPushButton;
  cancel.x = 114;
  cancel.y = 68;
  cancel.cx = 50;
  cancel.cy = 14;
  cancel.style = static_cast<uint32_t>(ui::kBsPushButton) | ui::kWsTabStop;
  cancel.text = "Cancel";
  t.items.push_back(cancel);
  return t;
}

}  // namespace

std::optional<ui::DialogTemplate> LoadDialogTemplate(uint16_t id) {
  if (id == kPrintStatusDialog) return PrintStatusTemplate();
  return std::nullopt;
}

}  // namespace qsx::resources
