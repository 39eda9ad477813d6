// Modal dialogs of the Windows backend: the platform's dialog manager makes the
// dialog and its controls from the template (in dialog units of the template's
// font), and the dialog runs in a modal loop of its own, as the class library
// runs its dialogs: messages are dispatched until EndDialog, the dialog
// manager translating Escape, Return and Tab.
#include "platform/ui/dialog.h"

#include <new>
#include <string>

#include "platform/win32/ui/win32_window_server.h"
#include "platform/win32/windows_api.h"

namespace qsx::ui {

namespace {

constexpr char kDialogClass[] = "#32770";

HWND H(Hwnd hwnd) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)); }

}  // namespace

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
  ended_ = false;
  result_ = kIdCancel;
  gdi::LogFont params;
  // The point size at 96 pixels per inch, as a character height.
  params.height = -((template_.pointSize * 96 + 36) / 72);
  params.faceName = template_.fontName;
  font_.reset(new (std::nothrow) gdi::Font(params));

  Win32WindowServer& server = PlatformServer();
  server.SetPendingDialog(&template_);
  const Rect size = DialogUnitsToPixels(0, 0, template_.cx, template_.cy);
  const bool created =
      CreateEx(0, kDialogClass, template_.caption, template_.style | kWsVisible, size, owner_, 0);
  server.SetPendingDialog(nullptr);
  if (!created) {
    font_.reset();
    return -1;
  }
  // The owner takes no input while the dialog runs.
  const bool ownerEnabled = owner_ != 0 && EnableWindow(H(owner_), FALSE) == FALSE;

  while (!ended_ && Handle() != 0) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The program is ending: the dialog ends as cancelled and the quit
        // goes on to the loop that waits for it.
        PostQuitMessage(static_cast<int>(msg.wParam));
        EndDialog(kIdCancel);
        break;
      }
      if (!IsDialogMessageA(H(Handle()), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    WaitMessage();
  }
  if (ownerEnabled) EnableWindow(H(owner_), TRUE);
  const int32_t result = result_;
  DestroyWindow();
  font_.reset();
  return result;
}

void Dialog::EndDialog(int32_t result) {
  result_ = result;
  ended_ = true;
}

Hwnd Dialog::GetDlgItem(uint32_t id) const {
  if (Handle() == 0) return 0;
  return static_cast<Hwnd>(
      reinterpret_cast<uintptr_t>(::GetDlgItem(H(Handle()), static_cast<int>(id))));
}

bool Dialog::SetDlgItemText(uint32_t id, std::string_view text) {
  if (Handle() == 0) return false;
  const std::string copy(text);
  return SetDlgItemTextA(H(Handle()), static_cast<int>(id), copy.c_str()) != FALSE;
}

std::string Dialog::GetDlgItemText(uint32_t id) const {
  const Hwnd item = GetDlgItem(id);
  return item != 0 ? GetServer().GetWindowText(item) : std::string{};
}

uint32_t Dialog::DefaultButtonId() const {
  for (const DialogItemTemplate& item : template_.items) {
    if (item.kind == ControlKind::kPushButton && (item.style & kBsDefPushButton)) return item.id;
  }
  return kIdOk;
}

bool Dialog::IsDialogMessage(const Msg& msg) {
  if (Handle() == 0) return false;
  MSG m{};
  m.hwnd = H(msg.hwnd);
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.time = msg.time;
  return IsDialogMessageA(H(Handle()), &m) != FALSE;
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
      SendMessage(kWmCommand, MakeWParam(kIdCancel, kBnClicked), 0);
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

}  // namespace qsx::ui
