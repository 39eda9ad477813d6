// The dialogs of an ImageWindowServer: the dialog window with its static texts
// and push buttons as windows of its own, drawn in the look of the platform's
// controls, and the dialog's keys.
#include "platform/gdi/device_context.h"
#include "platform/ui/image_window_server.h"
#include "platform/ui/window.h"

namespace qsx::ui {

namespace {

void FillBox(gdi::DeviceContext& dc, Rect r, ColorRef color) {
  if (r.IsEmpty()) return;
  const gdi::Brush brush(color);
  dc.FillRect(r, brush);
}

// Lines of one pixel along the edges of `r`: `topLeft` above and left,
// `bottomRight` below and right.
void Edge(gdi::DeviceContext& dc, Rect r, ColorRef topLeft, ColorRef bottomRight) {
  // Below two pixels either way, opposite edges would fall on the same line, so nothing is drawn.
  if (r.Width() < 2 || r.Height() < 2) return;
  FillBox(dc, Rect{r.left, r.top, r.right, r.top + 1}, topLeft);
  FillBox(dc, Rect{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // Drawn after the top and left lines, so the top right and bottom left corners take the
  // `bottomRight` colour.
  FillBox(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  FillBox(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void PaintControl(WindowServer& server, Hwnd hwnd, const gdi::Font* font) {
  PaintDC paint(server, hwnd);
  gdi::DeviceContext* dc = paint.Get();
  if (dc == nullptr) return;
  Rect client;
  server.GetClientRect(hwnd, &client);
  const uint32_t style = server.GetStyle(hwnd);
  const bool button = server.GetClassName(hwnd) == kButtonClass;
  // The font belongs to the dialog, so the previous one is selected again before the paint ends;
  // without a font the context keeps its own.
  const gdi::Font* previousFont = font ? dc->SelectFont(font) : nullptr;
  dc->SetBkMode(gdi::kTransparent);
  dc->SetTextColor(kColorWindowText);
  Rect text = client;
  uint32_t format = gdi::kDtSingleLine;
  if (button) {
    // A default button gets a dark ring on its outer edge and the raised edge one pixel further
    // in: a client area of 75 by 23 leaves 1, 1, 74, 22 for the face and its text.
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
    // The low two bits hold one alignment value, not separate flags, so they are compared as a
    // whole.
    if ((style & 0x3) == kSsCenter) format |= gdi::kDtCenter;
    if ((style & 0x3) == kSsRight) format |= gdi::kDtRight;
  }
  const std::string label = server.GetWindowText(hwnd);
  if (!label.empty()) dc->DrawText(label, text, format);
  if (font) dc->SelectFont(previousFont);
}

// The procedure of the dialog's controls; `owner` is the font of their texts.
LResult ControlProc(void* owner, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  WindowServer& server = Server();
  switch (message) {
    case kWmPaint:
      PaintControl(server, hwnd, static_cast<const gdi::Font*>(owner));
      return 0;
    case kWmSetText: {
      const LResult result = DefWindowProc(server, hwnd, message, wParam, lParam);
      // Invalidated after the default procedure has taken the new text, and with erasing, because
      // the label is drawn transparently and the old one would show through.
      server.InvalidateRect(hwnd, nullptr, true);
      return result;
    }
    case kWmLButtonUp:
    case kBmClick:
      // A button is pressed by a click that ends over it, or by being told.
      if (server.GetClassName(hwnd) == kButtonClass) {
        Rect client;
        server.GetClientRect(hwnd, &client);
        // The casts restore the sign: a release 5 pixels left of the button arrives as 65531 and
        // must read as -5. PointerUp sends the release to the pressed window wherever the pointer
        // is, so such values do occur.
        const int32_t x = static_cast<int16_t>(LoWord(static_cast<uint64_t>(lParam)));
        const int32_t y = static_cast<int16_t>(HiWord(static_cast<uint64_t>(lParam)));
        const bool over = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
        // A kBmClick carries no position, so `over` does not matter for it.
        if (message == kBmClick || over) {
          server.SendMessage(server.GetParent(hwnd), kWmCommand,
                             MakeWParam(server.GetId(hwnd), kBnClicked), static_cast<LParam>(hwnd));
        }
      }
      // Static texts also end here: a release over them does nothing.
      return 0;
    default:
      return DefWindowProc(server, hwnd, message, wParam, lParam);
  }
}

}  // namespace

Hwnd ImageWindowServer::CreateDialog(const WindowSpec& spec, const DialogTemplate& dialogTemplate,
                                     const gdi::Font* font) {
  // The dialog must exist first, as each control names it as parent.
  const Hwnd dialog = CreateWindow(spec);
  if (dialog == 0) return 0;
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    WindowSpec control;
    control.exStyle = item.exStyle;
    control.className = item.kind == ControlKind::kPushButton ? kButtonClass : kStaticClass;
    control.name = item.text;
    control.style = kWsChild | kWsVisible | item.style;
    control.rect = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
    control.parent = dialog;
    control.id = item.id;
    control.proc = &ControlProc;
    // The cast only fits the font into the untyped owner field; ControlProc turns it back into a
    // const pointer. No copy is made, so the font must outlive the controls.
    control.owner = const_cast<gdi::Font*>(font);
    control.background = kColorButtonFace;
    CreateWindow(control);
  }
  // Sent after the loop over the items, so that the handler finds the controls already made.
  SendMessage(dialog, kWmInitDialog, 0, 0);
  // The handler may have destroyed the dialog; 0 then tells the caller that there is none.
  return IsWindow(dialog) ? dialog : 0;
}

// Takes only key presses aimed at the dialog or a direct child, and of those only Escape and
// Return. On false DoModal dispatches the message as usual.
bool ImageWindowServer::IsDialogMessage(Hwnd dialog, const Msg& msg) {
  if (!IsWindow(dialog) || (msg.hwnd != dialog && GetParent(msg.hwnd) != dialog)) return false;
  if (msg.message != kWmKeyDown) return false;
  uint32_t pressed = 0;
  if (msg.wParam == kVkEscape) {
    pressed = kIdCancel;
  } else if (msg.wParam == kVkReturn) {
    // The default push button, else OK.
    pressed = kIdOk;
    // The first default button in child order wins. Its own id is sent, so Return can trigger a
    // command other than OK.
    for (Hwnd child : GetChildren(dialog)) {
      if (GetClassName(child) == kButtonClass && (GetStyle(child) & kBsDefPushButton) != 0) {
        pressed = GetId(child);
        break;
      }
    }
  } else {
    return false;
  }
  // The command goes straight to the dialog, with no control handle, and its handler has finished
  // when this returns true.
  SendMessage(dialog, kWmCommand, MakeWParam(pressed, kBnClicked), 0);
  return true;
}

}  // namespace qsx::ui
