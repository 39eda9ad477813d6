/*
 * Puts the layer's window interface on the platform's windows, whose handles it passes around as
 * integers. Each window or dialog made here gets a heap record with the layer's procedure and
 * owner: the creating call allocates it, the window takes it as a property during creation, and it
 * is freed at WM_NCDESTROY. The window and dialog procedures look the record up for each message,
 * pass the layer's own messages on and leave the rest to the platform. Painting runs through an
 * image of the client area that lives from BeginPaint to the matching EndPaint.
 */
#include "platform/win32/ui/win32_window_server.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/devices.h"
#include "platform/win32/gdi/gdi_backend.h"
#include "platform/win32/windows_api.h"

namespace qsx::ui {

namespace {

constexpr char kWindowClass[] = "QsxWindow";
// The property that ties a platform window to what the layer made it with.
constexpr char kRecordProperty[] = "QsxWindowRecord";

// What the layer made a window with.
struct WindowRecord {
  WindowProc proc = nullptr;
  // Handed to proc as its first argument with each message; nothing here looks inside it or frees
  // it.
  void* owner = nullptr;
  bool hasBackground = true;
  ColorRef background = kColorWindow;
  bool dialog = false;
};

// A null handle and 0 stand for each other in both directions, so a failed platform call reaches
// the layer as 0.
HWND H(Hwnd hwnd) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)); }
Hwnd Of(HWND hwnd) { return static_cast<Hwnd>(reinterpret_cast<uintptr_t>(hwnd)); }

RECT R(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
Rect Of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// The record of the window being created, until the window takes it (at
// WM_NCCREATE, or WM_INITDIALOG for a dialog). Windows are made on one thread.
WindowRecord* untaken = nullptr;

// Clearing `untaken` tells the creating call that the window owns the record now and will free it.
// As this happens before WM_CREATE is handled, a handler may make further windows there without
// disturbing the outer call.
void Take(HWND hwnd, void* record) {
  SetPropA(hwnd, kRecordProperty, record);
  if (record == untaken) untaken = nullptr;
}

// Null for a window that was not made here, such as a dialog's buttons, and for one that has not
// taken its record yet.
WindowRecord* RecordOf(HWND hwnd) {
  return static_cast<WindowRecord*>(GetPropA(hwnd, kRecordProperty));
}

// The module this code is part of (the program or the plug-in library): its
// window class is registered for it.
HINSTANCE ThisModule() {
  // The address of this function picks the module, which for a library differs from the program's
  // own. The reference count is left alone, so the handle needs no release.
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

// The messages the layer's windows handle themselves; the platform's default
// handling takes all others (non-client painting, hit testing, activation).
bool IsLayerMessage(UINT message) {
  // The layer's numbers are compared with the platform's messages directly, so both must agree.
  // Erasing is left out of the list: SendMessage brings the layer's own erase message to the
  // handlers instead.
  switch (message) {
    case kWmCreate:
    case kWmDestroy:
    case kWmMove:
    case kWmSize:
    case kWmSetFocus:
    case kWmKillFocus:
    case kWmSetText:
    case kWmPaint:
    case kWmClose:
    case kWmNcDestroy:
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmChar:
    case kWmCommand:
    case kWmHScroll:
    case kWmVScroll:
    case kWmMouseWheel:
      return true;
    default:
      // The private messages of a window class.
      return message >= kWmUser && message < 0x8000;
  }
}

// A dialog leaves focus, keys and erasing to the platform's dialog manager.
bool IsDialogLayerMessage(UINT message) {
  switch (message) {
    case kWmSetFocus:
    case kWmKillFocus:
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmChar:
      return false;
    default:
      // Anything not held back above follows the list for ordinary windows, so a message added
      // there reaches dialogs too.
      return IsLayerMessage(message);
  }
}

LResult CallLayer(WindowRecord* record, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return record->proc(record->owner, Of(hwnd), message, wParam, lParam);
}

BOOL CALLBACK AddWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<Hwnd>*>(list)->push_back(Of(hwnd));
  // TRUE keeps the enumeration going; FALSE would end it after the first window.
  return TRUE;
}

// The property goes along with the record, so that a later lookup finds null and not freed memory.
void Forget(HWND hwnd, WindowRecord* record) {
  RemovePropA(hwnd, kRecordProperty);
  delete record;
}

LRESULT CALLBACK LayerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // The creation parameter is the record CreateWindow gave to CreateWindowExA. The message
    // itself still goes on to the default handling below, whose answer lets the creation continue.
    Take(hwnd, create->lpCreateParams);
  }
  WindowRecord* record = RecordOf(hwnd);
  // Messages can arrive before WM_NCCREATE, such as WM_GETMINMAXINFO; they find no record and get
  // the default handling.
  if (record == nullptr || record->proc == nullptr || !IsLayerMessage(message))
    return DefWindowProcA(hwnd, message, wParam, lParam);
  const LResult result = CallLayer(record, hwnd, message, wParam, lParam);
  // The last message a window gets. The layer sees it while the record still exists, then the
  // record is freed, and the platform's own clean-up has to run as well.
  if (message == WM_NCDESTROY) {
    Forget(hwnd, record);
    DefWindowProcA(hwnd, message, wParam, lParam);
  }
  return result;
}

// A dialog procedure answers whether it handled the message: FALSE leaves it to the dialog
// manager. Messages sent before WM_INITDIALOG find no record and take that way.
INT_PTR CALLBACK LayerDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) Take(hwnd, reinterpret_cast<void*>(lParam));
  WindowRecord* record = RecordOf(hwnd);
  if (record == nullptr || record->proc == nullptr) return FALSE;
  // The one message here whose answer is returned directly: nonzero lets the dialog manager set
  // the first focus. The layer gets 0 as lParam, since the real one holds the record.
  if (message == WM_INITDIALOG) return CallLayer(record, hwnd, message, wParam, 0) != 0;
  if (!IsDialogLayerMessage(message)) return FALSE;
  const LResult result = CallLayer(record, hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    Forget(hwnd, record);
    return FALSE;
  }
  // The return value only says that the message was handled; the layer's result reaches the sender
  // through this slot.
  SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

// A DLGTEMPLATE in memory: the header, the caption and the font, then each
// control, every part aligned as the platform reads it.
class TemplateWriter {
 public:
  // Low byte first, as the platform reads it: 0x0082 is stored as 82 00.
  void Word(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  // One word for each wide character, then a zero word that ends the text.
  void Text(std::string_view text) {
    for (wchar_t c : win32::WideText(text)) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // Counts from the start of the template, which matches the alignment in memory only because Get
  // copies the bytes to a DWORD boundary.
  void AlignDword() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // The platform wants the template DWORD-aligned in memory.
  const DLGTEMPLATE* Get() {
    // Rounds up to whole DWORDs: 34 bytes need (34 + 3) / 4 = 9 of them, 36 bytes. The pointer
    // returned is good until the next Get or the end of the writer.
    storage_.assign((bytes_.size() + 3) / 4, 0);
    std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
    return reinterpret_cast<const DLGTEMPLATE*>(storage_.data());
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> storage_;
};

// Predefined window classes are named in a template by a number following a 0xFFFF word, in place
// of a class name.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kStaticAtom = 0x0082;

// The order of the writes is the layout itself: the platform reads the fields by position, so none
// may be left out or moved.
void WriteTemplate(TemplateWriter& out, const DialogTemplate& t, uint32_t style) {
  const bool font = !t.fontName.empty();
  // The style bit and the font's size and name after the caption belong together: the bit makes
  // the platform read them there.
  out.Dword(style | (font ? static_cast<uint32_t>(kDsSetFont) : 0u));
  out.Dword(0);
  // The platform reads this many controls, so it must match the loop below.
  out.Word(static_cast<uint16_t>(t.items.size()));
  out.Word(static_cast<uint16_t>(t.x));
  out.Word(static_cast<uint16_t>(t.y));
  out.Word(static_cast<uint16_t>(t.cx));
  out.Word(static_cast<uint16_t>(t.cy));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(t.caption);
  if (font) {
    out.Word(t.pointSize);
    out.Text(t.fontName);
  }
  for (const DialogItemTemplate& item : t.items) {
    // Each control starts on a DWORD boundary. With the caption Print and no font, the header
    // takes 18 + 4 + 12 = 34 bytes, and two zero bytes bring the first control to offset 36.
    out.AlignDword();
    out.Dword(kWsChild | kWsVisible | item.style);
    out.Dword(item.exStyle);
    out.Word(static_cast<uint16_t>(item.x));
    out.Word(static_cast<uint16_t>(item.y));
    out.Word(static_cast<uint16_t>(item.cx));
    out.Word(static_cast<uint16_t>(item.cy));
    out.Word(static_cast<uint16_t>(item.id));
    out.Word(0xFFFF);
    // Any kind other than a push button becomes a static control.
    out.Word(item.kind == ControlKind::kPushButton ? kButtonAtom : kStaticAtom);
    out.Text(item.text);
    out.Word(0);  // no creation data
  }
}

}  // namespace

// What has to survive from BeginPaint to EndPaint: the platform wants the same PAINTSTRUCT back,
// and the image is what the layer draws on in between.
struct Win32WindowServer::Paint {
  PAINTSTRUCT ps{};
  HWND hwnd = nullptr;
  std::unique_ptr<gdi::Image> image;  // the client area, drawn and then copied to the window
};

Win32WindowServer::Win32WindowServer() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &LayerWindowProc;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kWindowClass;
  // No class brush: the layer erases with the window's own background.
  RegisterClassA(&wc);
}

// Windows keeps a library's window classes when the library is unloaded, hence the explicit call.
// It succeeds only once no window of the class is left.
Win32WindowServer::~Win32WindowServer() { UnregisterClassA(kWindowClass, ThisModule()); }

// Returns 0 when memory runs out or the platform refuses the window. Once the window has taken the
// record, WM_NCDESTROY frees it, not this method.
Hwnd Win32WindowServer::CreateWindow(const WindowSpec& params) {
  auto* record = new (std::nothrow)
      WindowRecord{params.proc, params.owner, params.hasBackground, params.background, false};
  if (record == nullptr) return 0;
  const Rect r = params.rect.Normalized();
  const bool child = (params.style & kWsChild) != 0;
  // For a child window the platform takes the menu argument as the window's id; the id of a
  // top-level window is not used.
  const auto menu = child ? reinterpret_cast<HMENU>(static_cast<uintptr_t>(params.id)) : nullptr;
  // Set before the call, because WM_NCCREATE arrives while CreateWindowExA is still running.
  untaken = record;
  HWND hwnd =
      CreateWindowExA(params.exStyle, kWindowClass, params.name.c_str(), params.style, r.left,
                      r.top, r.Width(), r.Height(), H(params.parent), menu, ThisModule(), record);
  // A window refused before it took its record leaves it here; one refused
  // later (WM_CREATE answering -1) was destroyed and dropped it then.
  if (untaken == record) {
    untaken = nullptr;
    delete record;
  }
  return Of(hwnd);
}

Hwnd Win32WindowServer::CreateDialog(const WindowSpec& spec, const DialogTemplate& dialogTemplate,
                                     const gdi::Font* font) {
  // The dialog manager makes the controls' font from the template's name and size.
  (void)font;
  auto* record = new (std::nothrow)
      WindowRecord{spec.proc, spec.owner, spec.hasBackground, spec.background, true};
  if (record == nullptr) return 0;
  TemplateWriter writer;
  WriteTemplate(writer, dialogTemplate, spec.style);
  // Taken at WM_INITDIALOG, when the controls already exist. A dialog that fails before that
  // leaves the record to be deleted below.
  untaken = record;
  // Makes a modeless dialog and returns at once, so running a message loop is up to the caller.
  // The writer owns the template's memory and has to outlive this call.
  HWND hwnd = CreateDialogIndirectParamA(ThisModule(), writer.Get(), H(spec.parent),
                                         &LayerDialogProc, reinterpret_cast<LPARAM>(record));
  if (untaken == record) {
    untaken = nullptr;
    delete record;
  }
  return Of(hwnd);
}

// True means the message has been dealt with and must not be dispatched again.
bool Win32WindowServer::IsDialogMessage(Hwnd dialog, const Msg& msg) {
  MSG m{};
  m.hwnd = H(msg.hwnd);
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.time = msg.time;
  return IsDialogMessageA(H(dialog), &m) != FALSE;
}

// True tells that the window was enabled until now, whatever `enable` asks for; it does not report
// success.
bool Win32WindowServer::EnableWindow(Hwnd hwnd, bool enable) {
  // The platform answers whether the window was disabled before.
  return ::EnableWindow(H(hwnd), enable ? TRUE : FALSE) == FALSE;
}

// WM_DESTROY and WM_NCDESTROY are handled inside this call, so the window's record is gone when it
// returns.
bool Win32WindowServer::DestroyWindow(Hwnd hwnd) { return ::DestroyWindow(H(hwnd)) != FALSE; }

bool Win32WindowServer::IsWindow(Hwnd hwnd) const {
  return hwnd != 0 && ::IsWindow(H(hwnd)) != FALSE;
}

// For an owned popup window the platform answers the owner, not a parent.
Hwnd Win32WindowServer::GetParent(Hwnd hwnd) const { return Of(::GetParent(H(hwnd))); }

std::vector<Hwnd> Win32WindowServer::GetChildren(Hwnd hwnd) const {
  std::vector<Hwnd> out;
  if (hwnd == 0) {
    // Handle 0 stands for the desktop's place: the answer is this thread's top-level windows,
    // whether made here or not.
    EnumThreadWindows(GetCurrentThreadId(), &AddWindow, reinterpret_cast<LPARAM>(&out));
    return out;
  }
  // Direct children only, from the top of the Z order down.
  for (HWND c = GetWindow(H(hwnd), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(Of(c));
  return out;
}

uint32_t Win32WindowServer::GetStyle(Hwnd hwnd) const {
  return static_cast<uint32_t>(GetWindowLongA(H(hwnd), GWL_STYLE));
}

uint32_t Win32WindowServer::GetExStyle(Hwnd hwnd) const {
  return static_cast<uint32_t>(GetWindowLongA(H(hwnd), GWL_EXSTYLE));
}

// Reads back the id that CreateWindow passed as the menu argument of a child, or a control's id
// from the dialog template.
uint32_t Win32WindowServer::GetId(Hwnd hwnd) const {
  return static_cast<uint32_t>(GetDlgCtrlID(H(hwnd)));
}

std::string Win32WindowServer::GetClassName(Hwnd hwnd) const {
  char name[256] = {};
  const int n = GetClassNameA(H(hwnd), name, sizeof name);
  return std::string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Win32WindowServer::GetWindowText(Hwnd hwnd) const {
  const int length = GetWindowTextLengthA(H(hwnd));
  if (length <= 0) return {};
  // One byte more for the terminator: a text of 5 characters is read into 6 bytes and cut back to
  // 5. The reported length may exceed the real one, so the count actually copied decides.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int n = GetWindowTextA(H(hwnd), text.data(), length + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

bool Win32WindowServer::SetWindowText(Hwnd hwnd, std::string_view text) {
  // Stores the text as the platform's default handling of WM_SETTEXT does.
  const std::string copy(text);
  // SetWindowTextA would send WM_SETTEXT, which LayerWindowProc passes to the layer; a handler
  // that stores its text through this method would then call itself without end.
  return DefWindowProcA(H(hwnd), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) != FALSE;
}

bool Win32WindowServer::GetBackground(Hwnd hwnd, ColorRef* color) const {
  const WindowRecord* record = RecordOf(H(hwnd));
  // False leaves *color untouched, also for windows without a record.
  if (record == nullptr || !record->hasBackground) return false;
  *color = record->background;
  return true;
}

bool Win32WindowServer::GetWindowRect(Hwnd hwnd, Rect* rect) const {
  RECT r;
  if (!::GetWindowRect(H(hwnd), &r)) return false;
  HWND parent = ::GetParent(H(hwnd));
  // The style is checked as well because GetParent may answer an owner. A child's rectangle is
  // given in its parent's client area: with that area at (100, 200) on the screen, a child at
  // (110, 220) is reported at (10, 20). Other windows get their size alone, with the corner at (0,
  // 0).
  if (parent != nullptr && (GetStyle(hwnd) & kWsChild) != 0) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  } else {
    r = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  }
  *rect = Of(r);
  return true;
}

bool Win32WindowServer::GetClientRect(Hwnd hwnd, Rect* rect) const {
  RECT r;
  if (!::GetClientRect(H(hwnd), &r)) return false;
  *rect = Of(r);
  return true;
}

bool Win32WindowServer::MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height,
                                   bool repaint) {
  return ::MoveWindow(H(hwnd), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

bool Win32WindowServer::ShowWindow(Hwnd hwnd, bool show) {
  // The platform's ShowWindow answers whether the window was visible before, not whether the call
  // worked, so existence is tested first.
  if (!IsWindow(hwnd)) return false;
  ::ShowWindow(H(hwnd), show ? SW_SHOW : SW_HIDE);
  return true;
}

// A visible window inside a hidden parent counts as not visible.
bool Win32WindowServer::IsWindowVisible(Hwnd hwnd) const {
  return ::IsWindowVisible(H(hwnd)) != FALSE;
}

// Returns the window that had the focus before. The messages about the change are handled before
// the call returns.
Hwnd Win32WindowServer::SetFocus(Hwnd hwnd) { return Of(::SetFocus(H(hwnd))); }

Hwnd Win32WindowServer::GetFocus() const { return Of(::GetFocus()); }

bool Win32WindowServer::InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) {
  const RECT r = rect != nullptr ? R(*rect) : RECT{};
  // A null rectangle means the whole client area, so the empty stand-by `r` must not be passed in
  // its place.
  return ::InvalidateRect(H(hwnd), rect != nullptr ? &r : nullptr, erase ? TRUE : FALSE) != FALSE;
}

bool Win32WindowServer::ValidateRect(Hwnd hwnd, const Rect* rect) {
  const RECT r = rect != nullptr ? R(*rect) : RECT{};
  return ::ValidateRect(H(hwnd), rect != nullptr ? &r : nullptr) != FALSE;
}

bool Win32WindowServer::GetUpdateRect(Hwnd hwnd, Rect* rect) const {
  RECT r{};
  const bool any = ::GetUpdateRect(H(hwnd), &r, FALSE) != FALSE;
  // Filled in even when the answer is false; the rectangle is empty then.
  if (rect != nullptr) *rect = Of(r);
  return any;
}

// Paints at once: WM_PAINT goes straight to the window procedure if there is anything to update,
// and is handled before this returns.
bool Win32WindowServer::UpdateWindow(Hwnd hwnd) { return ::UpdateWindow(H(hwnd)) != FALSE; }

bool Win32WindowServer::RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) {
  const RECT r = rect != nullptr ? R(*rect) : RECT{};
  // The flags pass unchanged, so they must have the platform's RDW_ values.
  return ::RedrawWindow(H(hwnd), rect != nullptr ? &r : nullptr, nullptr, flags) != FALSE;
}

// True only says that painting has begun and EndPaint must follow. With an empty client area or no
// image, `info` has no surface to draw on.
bool Win32WindowServer::BeginPaint(Hwnd hwnd, PaintInfo* info) {
  if (!IsWindow(hwnd)) return false;
  auto paint = std::make_unique<Paint>();
  paint->hwnd = H(hwnd);
  HDC dc = ::BeginPaint(paint->hwnd, &paint->ps);
  *info = PaintInfo{};
  RECT client{};
  ::GetClientRect(paint->hwnd, &client);
  // A client rectangle starts at (0, 0), so right and bottom are its width and height, and image
  // and window share coordinates.
  if (dc != nullptr && client.right > 0 && client.bottom > 0) {
    // The paint is drawn into an image of the client area and copied to the
    // window at the end: the window shows the finished picture, not its steps.
    paint->image = gdi::Image::Create(client.right, client.bottom);
    if (paint->image) {
      const RECT& u = paint->ps.rcPaint;
      // What is not drawn again stays as it is.
      BitBlt(paint->image->GetImpl().pixels.dc, u.left, u.top, u.right - u.left, u.bottom - u.top,
             dc, u.left, u.top, SRCCOPY);
      info->surface = paint->image.get();
      info->clip = Rect{0, 0, client.right, client.bottom};
      info->update = Of(u).Intersect(info->clip);
      // The window class has no brush, so the platform's erasing during BeginPaint does nothing
      // for its windows and leaves this flag set: the layer is to erase.
      info->erase = paint->ps.fErase != FALSE;
    }
  }
  // The entry owns the image behind info->surface, which therefore stays valid until EndPaint
  // removes it.
  paints_[hwnd] = std::move(paint);
  return true;
}

void Win32WindowServer::EndPaint(Hwnd hwnd) {
  auto it = paints_.find(hwnd);
  if (it == paints_.end()) return;
  // Moved out before the entry is erased, so the image and the PAINTSTRUCT last to the end of this
  // method.
  std::unique_ptr<Paint> paint = std::move(it->second);
  paints_.erase(it);
  if (paint->image) {
    // GDI may hold drawing calls back in a batch; this completes them before the image is copied.
    // The copy must come before the platform's EndPaint, which gives up the window's device
    // context.
    GdiFlush();
    const RECT& u = paint->ps.rcPaint;
    BitBlt(paint->ps.hdc, u.left, u.top, u.right - u.left, u.bottom - u.top,
           paint->image->GetImpl().pixels.dc, u.left, u.top, SRCCOPY);
  }
  ::EndPaint(paint->hwnd, &paint->ps);
}

bool Win32WindowServer::ScrollWindow(Hwnd hwnd, int32_t dx, int32_t dy) {
  // The uncovered strip is marked for painting and erasing, and child windows move along. ERROR is
  // the failure value; other results describe the update region and count as success.
  return ScrollWindowEx(H(hwnd), dx, dy, nullptr, nullptr, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN) != ERROR;
}

int32_t Win32WindowServer::SetScrollInfo(Hwnd hwnd, int32_t bar, const ScrollInfo& info,
                                         bool redraw) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // The mask decides which of the fields below the platform reads; the others are ignored.
  si.fMask = info.mask;
  si.nMin = info.min;
  si.nMax = info.max;
  si.nPage = info.page;
  si.nPos = info.pos;
  si.nTrackPos = info.trackPos;
  // Returns the position the platform settled on, which may differ from the one asked for: with
  // range 0 to 99 and a page of 10 the last position is 90, so 95 becomes 90.
  return ::SetScrollInfo(H(hwnd), bar, &si, redraw ? TRUE : FALSE);
}

bool Win32WindowServer::GetScrollInfo(Hwnd hwnd, int32_t bar, ScrollInfo* info) const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // On failure `info` keeps its old contents.
  if (!::GetScrollInfo(H(hwnd), bar, &si)) return false;
  info->mask = si.fMask;
  info->min = si.nMin;
  info->max = si.nMax;
  info->page = si.nPage;
  info->pos = si.nPos;
  info->trackPos = si.nTrackPos;
  return true;
}

bool Win32WindowServer::ShowScrollBar(Hwnd hwnd, int32_t bar, bool show) {
  return ::ShowScrollBar(H(hwnd), bar, show ? TRUE : FALSE) != FALSE;
}

// Moves nothing and answers false for any arguments.
bool Win32WindowServer::DragThumb(Hwnd hwnd, int32_t bar, int32_t pos) {
  (void)hwnd;
  (void)bar;
  (void)pos;
  return false;
}

// True means the message was queued, not that it was handled.
bool Win32WindowServer::PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return PostMessageA(H(hwnd), message, wParam, lParam) != FALSE;
}

LResult Win32WindowServer::SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // The layer's erase message carries the layer's device context, which only
  // the layer's own handlers understand: it goes to them directly.
  if (message == kWmEraseBkgnd) {
    // A window without a record has no layer handler to ask; 0 tells the caller that nothing was
    // erased.
    WindowRecord* record = RecordOf(H(hwnd));
    return record != nullptr && record->proc != nullptr
               ? CallLayer(record, H(hwnd), message, wParam, lParam)
               : 0;
  }
  return SendMessageA(H(hwnd), message, wParam, lParam);
}

bool Win32WindowServer::PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) {
  MSG m{};
  // Filter 0 becomes a null handle, which takes messages for any window of this thread. The call
  // also delivers waiting sent messages, so the layer's handlers may run inside it.
  if (!PeekMessageA(&m, H(filter), 0, 0, (flags & kPmRemove) ? PM_REMOVE : PM_NOREMOVE))
    return false;
  *msg = Msg{Of(m.hwnd), m.message, m.wParam, m.lParam, static_cast<uint32_t>(m.time)};
  return true;
}

LResult Win32WindowServer::DispatchMessage(const Msg& msg) {
  MSG m{};
  m.hwnd = H(msg.hwnd);
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.time = msg.time;
  // Comes before the dispatch: it posts the WM_CHAR for a key press, without which typed text
  // would not arrive.
  TranslateMessage(&m);
  return DispatchMessageA(&m);
}

// Sleeps until something new arrives. Messages already seen but left in the queue do not wake it,
// so the caller should empty the queue with PeekMessage first.
bool Win32WindowServer::WaitForInput() {
  // The user is in front of the screen: input can always come.
  WaitMessage();
  return true;
}

// The count wraps to 0 after about 49.7 days; unsigned differences of two readings stay right
// across the wrap.
uint32_t Win32WindowServer::GetTickCount() { return ::GetTickCount(); }

int32_t Win32WindowServer::MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                                      uint32_t style) {
  // The views need not end in a NUL, which the platform's call requires. The box runs its own
  // message loop, so other windows still get messages until it returns.
  const std::string t(text), c(caption);
  return MessageBoxA(H(owner), t.c_str(), c.c_str(), style);
}

bool Win32WindowServer::WriteWindowPng(Hwnd hwnd, const std::string& path) const {
  RECT r;
  if (!::GetWindowRect(H(hwnd), &r)) return false;
  auto image = gdi::Image::Create(r.right - r.left, r.bottom - r.top);
  if (!image) return false;
  // The device context covers the entire window, frame and caption included, with (0, 0) at its
  // outer corner, which is why the image has the window's size and not the client area's.
  HDC dc = GetWindowDC(H(hwnd));
  if (dc == nullptr) return false;
  const bool copied = BitBlt(image->GetImpl().pixels.dc, 0, 0, r.right - r.left, r.bottom - r.top,
                             dc, 0, 0, SRCCOPY) != FALSE;
  // Released whether or not the copy worked, and before the file is written.
  ReleaseDC(H(hwnd), dc);
  return copied && image->WritePng(path);
}

// The server is made at the first call, which registers the window class, so the class exists
// before a window can be asked for.
Win32WindowServer& PlatformServer() {
  static Win32WindowServer server;
  return server;
}

WindowServer* PlatformWindowServer() { return &PlatformServer(); }

}  // namespace qsx::ui
