/*
 * Runs a modal dialog from a template. DoModal has the window server create the window and its
 * controls, then takes messages in its own loop, offering each first to the dialog's key handling.
 * Clicks, Escape, Return and closing all reach WindowProc as command messages, which call OnOK,
 * OnCancel or OnCommand. Those handlers finish the dialog through EndDialog, which the loop
 * notices on its next turn.
 */
#include "platform/ui/dialog.h"

#include <new>

namespace qsx::ui {

// The extent is scaled apart from the origin, so equal sizes give equal pixels wherever they
// stand: x 7 gives left 10 (42 / 4, cut), and cx 50 then always adds 75.
Rect DialogUnitsToPixels(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  const int32_t left = x * kDialogBaseUnitX / 4;
  const int32_t top = y * kDialogBaseUnitY / 8;
  return Rect{left, top, left + cx * kDialogBaseUnitX / 4, top + cy * kDialogBaseUnitY / 8};
}

Dialog::Dialog(DialogTemplate dialogTemplate, Hwnd owner)
    : template_(std::move(dialogTemplate)), owner_(owner) {
  SetClassBackground(kColorButtonFace);
}

Dialog::~Dialog() = default;

int32_t Dialog::DoModal() {
  // Reset before the window is made, so that the object can run again and an EndDialog during
  // creation still counts. Cancel stays the answer if the window goes away without EndDialog.
  ended_ = false;
  result_ = kIdCancel;
  // Adding 36, half of 72, rounds to the nearest pixel: 8 points give 804 / 72 = 11, so a height
  // of -11.
  gdi::LogFont params;
  // The point size at 96 pixels per inch, as a character height.
  params.height = -((template_.pointSize * 96 + 36) / 72);
  params.faceName = template_.fontName;
  font_.reset(new (std::nothrow) gdi::Font(params));

  const Rect size = DialogUnitsToPixels(0, 0, template_.cx, template_.cy);
  WindowSpec spec =
      SpecFor(0, kDialogClass, template_.caption, template_.style | kWsVisible, size, owner_, 0);
  WindowServer& server = Server();
  if (!Attach(server, server.CreateDialog(spec, template_, font_.get()))) {
    font_.reset();
    return -1;
  }
  // The owner takes no input while the dialog runs.
  const bool ownerEnabled = owner_ != 0 && server.EnableWindow(owner_, false);

  while (!ended_ && Handle() != 0) {
    Msg msg;
    if (server.PeekMessage(&msg, 0, kPmRemove)) {
      if (msg.message == kWmQuit) {
        // The program is ending: the dialog ends as cancelled and the quit
        // goes on to the loop that waits for it.
        server.PostMessage(0, kWmQuit, msg.wParam, msg.lParam);
        EndDialog(kIdCancel);
        break;
      }
      if (!IsDialogMessage(msg)) server.DispatchMessage(msg);
      continue;
    }
    // A result set while waiting is kept; only a dialog still open is cancelled.
    if (!server.WaitForInput() && !ended_) EndDialog(kIdCancel);
  }
  // The owner is enabled before the dialog goes, since Windows would otherwise activate some other
  // window.
  if (ownerEnabled) server.EnableWindow(owner_, true);
  const int32_t result = result_;
  DestroyWindow();
  // Released only after the window, because the controls paint with this very font.
  font_.reset();
  return result;
}

// Only records the result; the window lives on until DoModal leaves its loop, so a handler may
// still use it after this call. The last call wins.
void Dialog::EndDialog(int32_t result) {
  result_ = result;
  ended_ = true;
}

Hwnd Dialog::GetDlgItem(uint32_t id) const {
  if (Handle() == 0) return 0;
  for (Hwnd child : GetServer().GetChildren(Handle())) {
    if (GetServer().GetId(child) == id) return child;
  }
  return 0;
}

bool Dialog::SetDlgItemText(uint32_t id, std::string_view text) {
  const Hwnd item = GetDlgItem(id);
  if (item == 0) return false;
  // A string_view need not end in a null, which the message's receiver relies on.
  const std::string copy(text);
  GetServer().SendMessage(item, kWmSetText, 0, reinterpret_cast<LParam>(copy.c_str()));
  return true;
}

std::string Dialog::GetDlgItemText(uint32_t id) const {
  const Hwnd item = GetDlgItem(id);
  return item ? GetServer().GetWindowText(item) : std::string{};
}

bool Dialog::IsDialogMessage(const Msg& msg) {
  return Handle() != 0 && GetServer().IsDialogMessage(Handle(), msg);
}

LResult Dialog::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmInitDialog:
      return OnInitDialog() ? 1 : 0;
    case kWmCommand: {
      const uint32_t id = LoWord(wParam);
      if (id == static_cast<uint32_t>(kIdOk)) {
        OnOK();
      } else if (id == static_cast<uint32_t>(kIdCancel)) {
        OnCancel();
      } else {
        OnCommand(id, HiWord(wParam));
      }
      return 0;
    }
    case kWmClose:
      // Sent as a Cancel click, so that an override of OnCancel also governs closing.
      SendMessage(kWmCommand, MakeWParam(kIdCancel, kBnClicked), 0);
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

}  // namespace qsx::ui
