// Modal dialogs built from a template: a pop-up window with static texts and
// push buttons, run in a modal message loop until EndDialog. Escape, the Cancel
// button and closing the window end the dialog as Cancel. The window manager
// makes the dialog's window and controls and knows its keys
// (WindowServer::CreateDialog, IsDialogMessage); the rest is the same on
// every window system.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

namespace qsx::ui {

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
  // A key of the dialog's keyboard interface (Escape → Cancel, Return → the
  // default button, and the window system's own), for messages of the dialog
  // and its controls: handled, true; false for anything else.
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
  DialogTemplate template_;
  Hwnd owner_;
  std::unique_ptr<gdi::Font> font_;
  bool ended_ = false;
  int32_t result_ = kIdCancel;
};

}  // namespace qsx::ui
