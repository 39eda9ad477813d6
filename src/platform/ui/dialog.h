// Modal dialogs built from a template: a pop-up window with static texts and
// push buttons, run in a modal message loop until EndDialog. Escape, the Cancel
// button and closing the window end the dialog as Cancel.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"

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

class Dialog : public Window {
 public:
  // `owner` 0: the dialog has no owner window.
  explicit Dialog(DialogTemplate dialogTemplate, Hwnd owner = 0);
  ~Dialog() override;

  // Creates the dialog and its controls, sends WM_INITDIALOG and runs the modal
  // loop until EndDialog; destroys the window and answers the result (-1 when
  // the window cannot be made). When the loop runs out of messages and nothing
  // stands in for the user, no input can ever come: the dialog ends as Cancel.
  int32_t DoModal();
  // Ends the modal loop once the message being handled has returned.
  void EndDialog(int32_t result);
  bool Ended() const { return ended_; }

  Hwnd GetDlgItem(uint32_t id) const;
  bool SetDlgItemText(uint32_t id, std::string_view text);
  std::string GetDlgItemText(uint32_t id) const;
  // Escape → Cancel, Return → the default button, for messages of the dialog
  // and its controls; false for anything else.
  bool IsDialogMessage(const Msg& msg);

  const DialogTemplate& Template() const { return template_; }
  const gdi::Font* ControlFont() const { return font_.get(); }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  // WM_COMMAND of a control other than OK and Cancel; true when handled.
  virtual bool OnCommand(uint32_t id, uint32_t code) {
    (void)id;
    (void)code;
    return false;
  }
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;

 private:
  uint32_t DefaultButtonId() const;

  DialogTemplate template_;
  Hwnd owner_;
  std::unique_ptr<gdi::Font> font_;
  bool ended_ = false;
  int32_t result_ = kIdCancel;
};

}  // namespace qsx::ui
