/*
 * Runs a dialog as a window whose controls are child windows that share one procedure,
 * ControlProc, and hold a pointer to the dialog. DoModal makes the window, the font and the
 * controls in that order, then pumps messages until EndDialog sets ended_ or the window is gone.
 * Escape, Return and button clicks all become kWmCommand, which WindowProc splits by id into OnOK,
 * OnCancel and OnCommand. Controls keep no state here: painting reads class, style and text back
 * from the window server.
 */
#include "platform/ui/dialog.h"

#include <new>

namespace qsx::ui {

namespace {

constexpr char kStaticClass[] = "STATIC";
constexpr char kButtonClass[] = "BUTTON";
// The class name that Windows gives its own dialog windows.
constexpr char kDialogClass[] = "#32770";

void FillBox(gdi::DeviceContext& dc, Rect r, ColorRef color) {
  if (r.IsEmpty()) return;
  const gdi::Brush brush(color);
  dc.FillRect(r, brush);
}

// Lines of one pixel along the edges of `r`: `topLeft` above and left,
// `bottomRight` below and right.
void Edge(gdi::DeviceContext& dc, Rect r, ColorRef topLeft, ColorRef bottomRight) {
  if (r.Width() < 2 || r.Height() < 2) return;
  FillBox(dc, Rect{r.left, r.top, r.right, r.top + 1}, topLeft);
  FillBox(dc, Rect{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // Painted after the other two sides, so the top right and bottom left corner pixels take
  // `bottomRight`.
  FillBox(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  FillBox(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void PaintControl(WindowServer& server, Hwnd hwnd, const Dialog* dialog) {
  PaintDC paint(server, hwnd);
  gdi::DeviceContext* dc = paint.Get();
  if (dc == nullptr) return;
  Rect client;
  server.GetClientRect(hwnd, &client);
  const uint32_t style = server.GetStyle(hwnd);
  const bool button = server.GetClassName(hwnd) == kButtonClass;
  // Null when the font could not be allocated in DoModal; the label is then drawn in the font the
  // context already has.
  const gdi::Font* font = dialog ? dialog->ControlFont() : nullptr;
  const gdi::Font* previousFont = font ? dc->SelectFont(font) : nullptr;
  dc->SetBkMode(gdi::kTransparent);
  dc->SetTextColor(kColorWindowText);
  Rect text = client;
  uint32_t format = gdi::kDtSingleLine;
  if (button) {
    // The default button's extra frame takes the outermost pixel, so the raised edge and the label
    // move in by one: a 75 by 23 client leaves {1, 1, 74, 22}.
    if (style & kBsDefPushButton) {
      Edge(*dc, client, kColorWindowText, kColorWindowText);
      text = Rect{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    Edge(*dc, text, kColorButtonHighlight, kColorButtonShadow);
    format |= gdi::kDtCenter | gdi::kDtVCenter;
  } else {
    if (server.GetExStyle(hwnd) & kWsExStaticEdge) {
      Edge(*dc, client, kColorButtonShadow, kColorButtonHighlight);
      text = Rect{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    if (style & kSsCenterImage) format |= gdi::kDtVCenter;
    // The low two bits are compared as one number, not tested bit by bit; a left-aligned text
    // needs no flag.
    if ((style & 0x3) == kSsCenter) format |= gdi::kDtCenter;
    if ((style & 0x3) == kSsRight) format |= gdi::kDtRight;
  }
  const std::string label = server.GetWindowText(hwnd);
  if (!label.empty()) dc->DrawText(label, text, format);
  if (font) dc->SelectFont(previousFont);
}

// The procedure of the dialog's controls; `owner` is the dialog.
LResult ControlProc(void* owner, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  WindowServer& server = Server();
  const auto* dialog = static_cast<const Dialog*>(owner);
  switch (message) {
    case kWmPaint:
      PaintControl(server, hwnd, dialog);
      return 0;
    case kWmSetText: {
      const LResult result = DefWindowProc(server, hwnd, message, wParam, lParam);
      server.InvalidateRect(hwnd, nullptr, true);
      return result;
    }
    case kBmClick:
      // Only buttons answer a click. The command is sent, not posted, so the dialog's handler has
      // run, and may have called EndDialog, before this returns.
      if (server.GetClassName(hwnd) == kButtonClass) {
        server.SendMessage(server.GetParent(hwnd), kWmCommand,
                           MakeWParam(server.GetId(hwnd), kBnClicked), static_cast<LParam>(hwnd));
      }
      return 0;
    default:
      return DefWindowProc(server, hwnd, message, wParam, lParam);
  }
}

}  // namespace

// The size is converted apart from the position, so equal controls stay equal wherever they stand.
// Divisions drop the fraction: 50 by 14 units give 50 * 6 / 4 = 75 by 14 * 13 / 8 = 22 pixels.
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
  // Both are reset so that a dialog can be run again; starting from Cancel also covers a window
  // that goes away without EndDialog.
  ended_ = false;
  result_ = kIdCancel;
  const Rect size = DialogUnitsToPixels(0, 0, template_.cx, template_.cy);
  if (!CreateEx(0, kDialogClass, template_.caption, template_.style | kWsVisible, size, owner_,
                0)) {
    return -1;
  }
  gdi::LogFont params;
  // The point size at 96 pixels per inch, as a character height.
  params.height = -((template_.pointSize * 96 + 36) / 72);
  params.faceName = template_.fontName;
  font_.reset(new (std::nothrow) gdi::Font(params));

  WindowServer& server = GetServer();
  for (const DialogItemTemplate& item : template_.items) {
    WindowSpec control;
    control.exStyle = item.exStyle;
    control.className = item.kind == ControlKind::kPushButton ? kButtonClass : kStaticClass;
    control.name = item.text;
    control.style = kWsChild | kWsVisible | item.style;
    control.rect = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
    control.parent = Handle();
    control.id = item.id;
    control.proc = &ControlProc;
    // A bare pointer: the controls paint through it with the dialog's font, so they must be gone
    // before either is.
    control.owner = this;
    control.background = kColorButtonFace;
    server.CreateWindow(control);
  }
  // Sent once the controls exist, so OnInitDialog can fill them in. If it calls EndDialog, the
  // loop below is never entered.
  SendMessage(kWmInitDialog, 0, 0);

  while (!ended_ && Handle() != 0) {
    Msg msg;
    // The filter is 0, so messages of other windows are handled too and they go on painting while
    // the dialog is up.
    if (server.PeekMessage(&msg, 0, kPmRemove)) {
      if (!IsDialogMessage(msg)) server.DispatchMessage(msg);
      continue;
    }
    // The wait may itself have led to EndDialog; asking again keeps that result from being
    // replaced by Cancel.
    if (!server.WaitForInput() && !ended_) EndDialog(kIdCancel);
  }
  // Copied first, because handlers run by DestroyWindow could still change result_. The font goes
  // last, after the controls that draw with it.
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
  // Looks at direct children only; when ids repeat, the first in the server's order wins.
  for (Hwnd child : GetServer().GetChildren(Handle())) {
    if (GetServer().GetId(child) == id) return child;
  }
  return 0;
}

bool Dialog::SetDlgItemText(uint32_t id, std::string_view text) {
  const Hwnd item = GetDlgItem(id);
  if (item == 0) return false;
  // A string_view need not end in a zero, which the message's pointer needs. The copy has to live
  // only until SendMessage returns.
  const std::string copy(text);
  GetServer().SendMessage(item, kWmSetText, 0, reinterpret_cast<LParam>(copy.c_str()));
  return true;
}

std::string Dialog::GetDlgItemText(uint32_t id) const {
  const Hwnd item = GetDlgItem(id);
  return item ? GetServer().GetWindowText(item) : std::string{};
}

uint32_t Dialog::DefaultButtonId() const {
  for (const DialogItemTemplate& item : template_.items) {
    if (item.kind == ControlKind::kPushButton && (item.style & kBsDefPushButton)) return item.id;
  }
  return kIdOk;
}

bool Dialog::IsDialogMessage(const Msg& msg) {
  const Hwnd self = Handle();
  if (self == 0 || (msg.hwnd != self && GetServer().GetParent(msg.hwnd) != self)) return false;
  if (msg.message != kWmKeyDown) return false;
  if (msg.wParam == kVkEscape) {
    SendMessage(kWmCommand, MakeWParam(kIdCancel, kBnClicked), 0);
    return true;
  }
  if (msg.wParam == kVkReturn) {
    SendMessage(kWmCommand, MakeWParam(DefaultButtonId(), kBnClicked), 0);
    return true;
  }
  return false;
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
      // Closing takes the same path as the Cancel button, so an OnCancel that does not call
      // EndDialog keeps the dialog open.
      SendMessage(kWmCommand, MakeWParam(kIdCancel, kBnClicked), 0);
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

}  // namespace qsx::ui
