/*
 * Runs a window system in memory: a top-level window with a non-empty size owns an image, and its
 * descendants are drawn into that image at their offsets. Calls that create, move, show or scroll
 * windows change the records in `windows_` and collect the area to repaint as one rectangle per
 * window. PeekMessage hands out posted messages first and then makes paint messages from those
 * rectangles; BeginPaint takes the rectangle and gives out the surface, and EndPaint passes the
 * visible result to Presented. Handles, focus, queue and press state are shared by all these
 * calls. A window procedure may destroy windows, so a record has to be looked up again after
 * anything that sends a message.
 */
#include "platform/ui/image_window_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "platform/gdi/device_context.h"

namespace qsx::ui {

namespace {

// Gives the bounding box, so it may cover area in neither input: {0,0,10,10} and {20,20,30,30}
// give {0,0,30,30}. An empty input is ignored, which lets a default Rect start an accumulation.
Rect Union(Rect a, Rect b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(Rect outer, Rect inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// What an invalidation does to the children of the window.
enum class ChildMode { kByStyle, kAll, kNone };

void Fill(gdi::DeviceContext& dc, Rect r, ColorRef color) {
  if (r.IsEmpty()) return;
  const gdi::Brush brush(color);
  dc.FillRect(r, brush);
}

// A raised box: highlight at the top and left, shadow at the bottom and right.
void RaisedBox(gdi::DeviceContext& dc, Rect r) {
  Fill(dc, r, kColorButtonFace);
  // With less than two pixels either way there is no room for both a light and a dark edge, so the
  // box stays plain.
  if (r.Width() < 2 || r.Height() < 2) return;
  Fill(dc, Rect{r.left, r.top, r.right - 1, r.top + 1}, kColorButtonHighlight);
  Fill(dc, Rect{r.left, r.top, r.left + 1, r.bottom - 1}, kColorButtonHighlight);
  // The highlights stop one pixel short, so the top right and bottom left corners belong to the
  // shadow.
  Fill(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, kColorButtonShadow);
  Fill(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, kColorButtonShadow);
}

// A small triangle in the middle of an arrow box, pointing along `dx`/`dy`.
void Arrow(gdi::DeviceContext& dc, Rect box, int dx, int dy, ColorRef color) {
  const int32_t cx = (box.left + box.right) / 2;
  const int32_t cy = (box.top + box.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    // The four lines are 7, 5, 3 and 1 pixels long. For an upward arrow they run from cy + 1 to cy
    // - 2, so the single pixel is the tip at the top; for a downward one they run from cy - 2 to
    // cy + 1.
    const int32_t half = 3 - i;
    if (dy != 0) {
      const int32_t y = cy + (dy < 0 ? 1 - i : i - 2);
      Fill(dc, Rect{cx - half, y, cx + half + 1, y + 1}, color);
    } else {
      const int32_t x = cx + (dx < 0 ? 1 - i : i - 2);
      Fill(dc, Rect{x, cy - half, x + 1, cy + half + 1}, color);
    }
  }
}

}  // namespace

// Handles start above zero because 0 stands for "no window" throughout.
ImageWindowServer::ImageWindowServer() : nextHandle_(0x00010010) {
  frameOptions_.antialias = false;
}

ImageWindowServer::~ImageWindowServer() = default;

// The map holds each record through a pointer, so the result stays good while other windows are
// added, but not once this window is destroyed.
ImageWindowServer::Record* ImageWindowServer::Find(Hwnd hwnd) {
  const auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

const ImageWindowServer::Record* ImageWindowServer::Find(Hwnd hwnd) const {
  const auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Client coordinates start at the window's own top left corner, since the bars only take space at
// the right and bottom. A window smaller than a bar gets a client side of 0, not a negative one.
Rect ImageWindowServer::ClientRectOf(const Record& r) const {
  int32_t w = r.rect.Width();
  int32_t h = r.rect.Height();
  if (r.bars[kSbVert].visible) w -= kScrollBarSize;
  if (r.bars[kSbHorz].visible) h -= kScrollBarSize;
  return Rect{0, 0, std::max(w, 0), std::max(h, 0)};
}

// Adds up the offsets of the children on the way up, giving the window's place on the top-level
// surface: a child at (10,20) holding one at (5,5) puts the inner one at (15,25). If a parent is
// gone the result is null and `windowOrigin` is left untouched.
const ImageWindowServer::Record* ImageWindowServer::TopLevelOf(const Record& r,
                                                                     Point* windowOrigin) const {
  Point origin;
  const Record* current = &r;
  // The chain of parents is finite: a child's parent always existed before it.
  while (current->child) {
    origin.x += current->rect.left;
    origin.y += current->rect.top;
    current = Find(current->parent);
    if (current == nullptr) return nullptr;
  }
  if (windowOrigin) *windowOrigin = origin;
  return current;
}

// A disabled ancestor disables everything below it. The walk ends at the first window that is not
// a child, so the parent of a top-level window has no influence.
bool ImageWindowServer::IsEnabled(const Record& r) const {
  const Record* current = &r;
  while (current != nullptr) {
    if ((current->style & kWsDisabled) != 0) return false;
    if (!current->child) return true;
    current = Find(current->parent);
  }
  return false;
}

// Unlike the window's own kWsVisible bit, this needs the bit on every window up to the top-level
// one.
bool ImageWindowServer::IsShown(const Record& r) const {
  const Record* current = &r;
  while (true) {
    if ((current->style & kWsVisible) == 0) return false;
    if (!current->child) return true;
    current = Find(current->parent);
    if (current == nullptr) return false;
  }
}

// The result is in surface coordinates. With `clientOnly` the scroll bars are left out; without it
// the whole window counts. Hidden windows and windows without a surface give an empty rectangle.
Rect ImageWindowServer::VisibleRect(const Record& r, bool clientOnly) const {
  if (!IsShown(r)) return Rect{};
  Point origin;
  const Record* top = TopLevelOf(r, &origin);
  if (top == nullptr || !top->surface) return Rect{};
  Rect visible =
      clientOnly ? ClientRectOf(r).Offset(origin.x, origin.y)
                 : Rect{origin.x, origin.y, origin.x + r.rect.Width(), origin.y + r.rect.Height()};
  const Record* current = &r;
  while (current->child && !visible.IsEmpty()) {
    const Record* parent = Find(current->parent);
    if (parent == nullptr) return Rect{};
    Point parentOrigin;
    TopLevelOf(*parent, &parentOrigin);
    // Clipping to the client area of each ancestor keeps a child off its parent's scroll bars. A
    // child spanning 80 to 130 in a client area 100 wide is cut to 80 to 100.
    visible = visible.Intersect(ClientRectOf(*parent).Offset(parentOrigin.x, parentOrigin.y));
    current = parent;
  }
  return visible.Intersect(Rect{0, 0, top->surface->Width(), top->surface->Height()});
}

LResult ImageWindowServer::Call(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // A result of 0 can also mean that the window is gone or has no procedure, so callers may send
  // to a handle that an earlier message destroyed.
  const Record* r = Find(hwnd);
  if (r == nullptr || r->proc == nullptr) return 0;
  // The procedure may create or destroy windows: nothing of `r` is used after it.
  const WindowProc proc = r->proc;
  void* owner = r->owner;
  return proc(owner, hwnd, message, wParam, lParam);
}

// --- windows -------------------------------------------------------------------

Hwnd ImageWindowServer::CreateWindow(const WindowSpec& params) {
  try {
    return MakeWindow(params);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

Hwnd ImageWindowServer::MakeWindow(const WindowSpec& params) {
  const bool child = (params.style & kWsChild) != 0;
  // A child must have a living parent. A top-level window may go without one, but a parent that is
  // named has to exist.
  if (child && Find(params.parent) == nullptr) return 0;
  if (!child && params.parent != 0 && Find(params.parent) == nullptr) return 0;

  auto record = std::make_unique<Record>();
  const int32_t width = std::max(params.rect.Width(), 0);
  const int32_t height = std::max(params.rect.Height(), 0);
  record->child = child;
  record->parent = params.parent;
  record->style = params.style;
  record->exStyle = params.exStyle;
  record->id = params.id;
  record->className = params.className;
  record->text = params.name;
  record->proc = params.proc;
  record->owner = params.owner;
  record->hasBackground = params.hasBackground;
  record->background = params.background;
  record->bars[kSbVert].visible = (params.style & kWsVScroll) != 0;
  record->bars[kSbHorz].visible = (params.style & kWsHScroll) != 0;
  if (child) {
    record->rect =
        Rect{params.rect.left, params.rect.top, params.rect.left + width, params.rect.top + height};
  } else {
    // A top-level window starts at (0,0) whatever position was asked for, because its rectangle
    // matches its surface.
    record->rect = Rect{0, 0, width, height};
    // An empty top-level window has no surface, which is why the drawing code tests for one.
    if (width > 0 && height > 0) {
      record->surface = gdi::Image::Create(width, height);
      if (!record->surface) return 0;  // larger than an image may be
      record->surface->Fill(params.hasBackground ? params.background : kColorWindow);
    }
  }
  const Hwnd hwnd = nextHandle_;
  record->handle = hwnd;
  std::vector<Hwnd>& siblings = child ? Find(params.parent)->children : topLevel_;
  // Room is reserved before the record enters the map, so the later push_back cannot fail for lack
  // of memory and leave a window that is in no list.
  siblings.reserve(siblings.size() + 1);
  windows_.emplace(hwnd, std::move(record));
  siblings.push_back(hwnd);
  nextHandle_ += 4;

  if (!child) TopLevelMade(hwnd);
  // The procedure can refuse creation by answering -1. The window is already registered by now, so
  // it has to go through DestroyWindow.
  if (Call(hwnd, kWmCreate, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // The create handler may itself have destroyed the window; the lookup after SendSize covers the
  // same case.
  if (Find(hwnd) == nullptr) return 0;
  SendSize(hwnd);
  Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  // A hidden window collects no update area; ShowWindow adds it when the window appears.
  if (IsShown(*r)) {
    AddUpdate(hwnd, ClientRectOf(*r), true, false);
    DrawFrame(*r);
  }
  return hwnd;
}

// Lists a window before its descendants: A with children B and D, where B holds C, gives A, B, C,
// D. Redraw uses the same order to paint parents first.
void ImageWindowServer::CollectForDestroy(Hwnd hwnd, std::vector<Hwnd>* order) const {
  const Record* r = Find(hwnd);
  if (r == nullptr) return;
  order->push_back(hwnd);
  for (Hwnd c : r->children) CollectForDestroy(c, order);
}

bool ImageWindowServer::DestroyWindow(Hwnd hwnd) {
  try {
    return Destroy(hwnd);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ImageWindowServer::Destroy(Hwnd hwnd) {
  Record* r = Find(hwnd);
  // Handlers run while the record still exists, so this flag stops a nested call for the same
  // window from starting over.
  if (r == nullptr || r->destroying) return false;
  const bool child = r->child;
  const Hwnd parent = r->parent;
  const Rect rect = r->rect;
  // The parent, rectangle and visibility are taken now because the record is gone by the time the
  // parent is invalidated.
  const bool shown = IsShown(*r);

  std::vector<Hwnd> order;
  CollectForDestroy(hwnd, &order);
  // The whole subtree is marked before the first message, so a handler that tries to destroy one
  // of these windows gets false.
  for (Hwnd h : order) Find(h)->destroying = true;
  // The focus is dropped without a kWmKillFocus message.
  if (std::find(order.begin(), order.end(), focus_) != order.end()) focus_ = 0;
  // kWmDestroy goes from parents to children and kWmNcDestroy back up, so for A holding B the
  // order is A, B, then B, A.
  for (Hwnd h : order) Call(h, kWmDestroy, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) Call(*it, kWmNcDestroy, 0, 0);
  // This runs while the record is still in the map, so the handle can still be looked up.
  if (!child) TopLevelGone(hwnd);
  if (press_.hwnd != 0 && std::find(order.begin(), order.end(), press_.hwnd) != order.end())
    press_ = Press{};

  // Windows made while these were being destroyed go with them.
  order.clear();
  CollectForDestroy(hwnd, &order);
  // The handle leaves its parent's list, or the top-level list, before the records are erased, so
  // that no list keeps a dead handle.
  if (Record* p = child ? Find(parent) : nullptr) {
    std::erase(p->children, hwnd);
  } else {
    std::erase(topLevel_, hwnd);
  }
  for (Hwnd h : order) {
    windows_.erase(h);
    // A handler may have given the focus to one of these windows after it was cleared above.
    if (focus_ == h) focus_ = 0;
  }
  // Posted messages for the dead windows are dropped, including those their handlers posted just
  // now. Messages without a window stay.
  std::erase_if(queue_, [&](const Msg& m) {
    return m.hwnd != 0 && std::find(order.begin(), order.end(), m.hwnd) != order.end();
  });
  // The old rectangle is in the parent's client coordinates, so it can be invalidated there
  // directly. Siblings underneath are included.
  if (child && shown && Find(parent) != nullptr) AddUpdate(parent, rect, true, true);
  return true;
}

bool ImageWindowServer::IsWindow(Hwnd hwnd) const { return Find(hwnd) != nullptr; }

Hwnd ImageWindowServer::GetParent(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  return r ? r->parent : 0;
}

std::vector<Hwnd> ImageWindowServer::GetChildren(Hwnd hwnd) const {
  try {
    // Handle 0 asks for the top-level windows. The list is returned by value, so a caller can
    // create or destroy windows while walking it.
    if (hwnd == 0) return topLevel_;
    const Record* r = Find(hwnd);
    return r ? r->children : std::vector<Hwnd>{};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

uint32_t ImageWindowServer::GetStyle(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  return r ? r->style : 0;
}

uint32_t ImageWindowServer::GetExStyle(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  return r ? r->exStyle : 0;
}

uint32_t ImageWindowServer::GetId(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  return r ? r->id : 0;
}

std::string ImageWindowServer::GetClassName(Hwnd hwnd) const {
  try {
    const Record* r = Find(hwnd);
    return r ? r->className : std::string{};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string ImageWindowServer::GetWindowText(Hwnd hwnd) const {
  try {
    const Record* r = Find(hwnd);
    return r ? r->text : std::string{};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool ImageWindowServer::SetWindowText(Hwnd hwnd, std::string_view text) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  try {
    r->text.assign(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Returns false and leaves `color` alone if the window was created without a background.
bool ImageWindowServer::GetBackground(Hwnd hwnd, ColorRef* color) const {
  const Record* r = Find(hwnd);
  if (r == nullptr || !r->hasBackground) return false;
  if (color) *color = r->background;
  return true;
}

// A child's rectangle is relative to its parent's client area, while a top-level one starts at
// (0,0).
bool ImageWindowServer::GetWindowRect(Hwnd hwnd, Rect* rect) const {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  if (rect) *rect = r->rect;
  return true;
}

bool ImageWindowServer::GetClientRect(Hwnd hwnd, Rect* rect) const {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  if (rect) *rect = ClientRectOf(*r);
  return true;
}

void ImageWindowServer::SendSize(Hwnd hwnd) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return;
  const Rect client = ClientRectOf(*r);
  // The client rectangle starts at (0,0), so its right and bottom are the width and height.
  Call(hwnd, kWmSize, kSizeRestored, MakeLParam(client.right, client.bottom));
}

void ImageWindowServer::ClientSizeChanged(Hwnd hwnd, Rect oldClient) {
  Record* r = Find(hwnd);
  if (r == nullptr) return;
  // The size message goes out only if the client area really changed, but the repaint below
  // happens either way. The procedure may destroy the window, hence the new lookup.
  if (ClientRectOf(*r) != oldClient) SendSize(hwnd);
  r = Find(hwnd);
  if (r == nullptr) return;
  AddUpdate(hwnd, ClientRectOf(*r), true, false);
  DrawFrame(*r);
}

bool ImageWindowServer::MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t width,
                                      int32_t height, bool repaint) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const Rect oldRect = r->rect;
  const Rect oldClient = ClientRectOf(*r);
  // A child has no surface of its own, so only its rectangle changes here.
  if (r->child) {
    r->rect = Rect{x, y, x + width, y + height};
  } else if (width != oldRect.Width() || height != oldRect.Height()) {
    std::unique_ptr<gdi::Image> surface;
    if (width > 0 && height > 0) {
      // The new surface is made before anything is changed, so a failure leaves the window at its
      // old size.
      surface = gdi::Image::Create(width, height);
      if (!surface) return false;
      surface->Fill(r->hasBackground ? r->background : kColorWindow);
      // The old picture is kept at the top left over the background fill, so there is something to
      // show until the window repaints.
      if (r->surface) surface->Blit(*r->surface, 0, 0);
    }
    r->surface = std::move(surface);
    r->rect = Rect{0, 0, width, height};
    TopLevelResized(hwnd);
    r = Find(hwnd);
    if (r == nullptr) return true;
  }
  // Top-level rectangles stay at (0,0), so this is true only for children and only they receive
  // kWmMove.
  const bool moved = r->rect.left != oldRect.left || r->rect.top != oldRect.top;
  const bool child = r->child;
  const Hwnd parent = r->parent;
  if (moved) Call(hwnd, kWmMove, 0, MakeLParam(x, y));
  r = Find(hwnd);
  if (r == nullptr) return true;
  if (ClientRectOf(*r) != oldClient) SendSize(hwnd);
  r = Find(hwnd);
  // Without `repaint` the messages above are still sent, but nothing is invalidated. A window
  // destroyed by its handlers still counts as a successful move.
  if (r == nullptr || !repaint) return true;
  // The parent repaints the place the child left; the new place is invalidated through the child
  // itself below.
  if (child && Find(parent) != nullptr && oldRect != r->rect)
    AddUpdate(parent, oldRect, true, true);
  r = Find(hwnd);
  if (r == nullptr) return true;
  AddUpdate(hwnd, ClientRectOf(*r), true, true);
  DrawFrame(*r);
  return true;
}

bool ImageWindowServer::ShowWindow(Hwnd hwnd, bool show) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  // The result is the window's own earlier visibility bit, even if a hidden ancestor kept it off
  // the screen.
  const bool was = (r->style & kWsVisible) != 0;
  if (was == show) return was;
  if (show) {
    // The bit must be set before AddUpdate, which ignores hidden windows.
    r->style |= kWsVisible;
    AddUpdate(hwnd, ClientRectOf(*r), true, true);
    DrawFrames(hwnd);
  } else {
    // The bit is cleared first, so invalidating the parent reaches the siblings in that area but
    // not this window.
    r->style &= ~static_cast<uint32_t>(kWsVisible);
    if (r->child && Find(r->parent) != nullptr) AddUpdate(r->parent, r->rect, true, true);
  }
  return was;
}

bool ImageWindowServer::IsWindowVisible(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  return r != nullptr && IsShown(*r);
}

Hwnd ImageWindowServer::SetFocus(Hwnd hwnd) {
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  const Hwnd previous = focus_;
  if (previous == hwnd) return previous;
  // The focus changes before any message is sent, so the handler of kWmKillFocus already sees the
  // new owner.
  focus_ = hwnd;
  if (previous != 0) Call(previous, kWmKillFocus, hwnd, 0);
  // If the kill-focus handler moved the focus elsewhere, this window no longer has it and is not
  // told that it does.
  if (hwnd != 0 && focus_ == hwnd) Call(hwnd, kWmSetFocus, previous, 0);
  return previous;
}

Hwnd ImageWindowServer::GetFocus() const { return focus_; }

bool ImageWindowServer::EnableWindow(Hwnd hwnd, bool enable) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  const bool was = (r->style & kWsDisabled) == 0;
  r->style = enable ? (r->style & ~static_cast<uint32_t>(kWsDisabled)) : (r->style | kWsDisabled);
  if (!enable && press_.hwnd != 0) {
    // The whole parent chain is tested, so disabling an ancestor of the pressed window also clears
    // the press.
    const Record* pressed = Find(press_.hwnd);
    if (pressed == nullptr || !IsEnabled(*pressed)) press_ = Press{};
  }
  return was;
}

// Children give null, as they draw into their top-level window's image. The record keeps
// ownership: resizing replaces the image and destroying the window frees it.
gdi::Image* ImageWindowServer::SurfaceOf(Hwnd topLevel) const {
  const Record* r = Find(topLevel);
  return r != nullptr && !r->child ? r->surface.get() : nullptr;
}

// --- painting ------------------------------------------------------------------

void ImageWindowServer::AddUpdate(Hwnd hwnd, Rect clientRect, bool erase, bool children) {
  // The rectangle is in client coordinates and is cut to the client area. A window that is not
  // shown drops the request.
  Record* r = Find(hwnd);
  if (r == nullptr || !IsShown(*r)) return;
  const Rect client = ClientRectOf(*r);
  const Rect part = clientRect.Normalized().Intersect(client);
  if (!part.IsEmpty()) {
    r->update = Union(r->update, part);
    // Once an erase is asked for it holds until the area is painted or validated, even if later
    // requests do not ask for it.
    r->erase = r->erase || erase;
    Wake();
  }
  if (!children) return;
  if ((r->style & kWsClipChildren) != 0) return;
  // Nothing here sends a message, so the list of children stays as it is.
  for (Hwnd c : r->children) {
    const Record* k = Find(c);
    if (k == nullptr) continue;
    // Both rectangles are in the parent's client coordinates until the shift below. An area
    // {0,0,50,50} over a child at {40,40,80,80} covers {40,40,50,50}, which the child receives as
    // {0,0,10,10}.
    const Rect covered = k->rect.Intersect(part);
    if (covered.IsEmpty()) continue;
    AddUpdate(c, covered.Offset(-k->rect.left, -k->rect.top), erase, true);
  }
}

bool ImageWindowServer::InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  // A null rectangle stands for the whole client area.
  AddUpdate(hwnd, rect ? *rect : ClientRectOf(*r), erase, true);
  return true;
}

bool ImageWindowServer::ValidateRect(Hwnd hwnd, const Rect* rect) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  if (rect == nullptr || Contains(rect->Normalized(), r->update)) {
    r->update = Rect{};
    r->erase = false;
    return true;
  }
  // The update region is kept as one rectangle: a band across it can be taken
  // off at an edge, anything else leaves it as it is.
  const Rect v = rect->Normalized();
  Rect& u = r->update;
  // With an update of {0,0,100,100}, validating {0,0,100,30} leaves {0,30,100,100}. Validating
  // {20,20,40,40}, or a band through the middle, changes nothing, so too much may be repainted but
  // not too little.
  if (v.left <= u.left && v.right >= u.right) {
    if (v.top <= u.top && v.bottom > u.top)
      u.top = v.bottom;
    else if (v.bottom >= u.bottom && v.top < u.bottom)
      u.bottom = v.top;
  } else if (v.top <= u.top && v.bottom >= u.bottom) {
    if (v.left <= u.left && v.right > u.left)
      u.left = v.right;
    else if (v.right >= u.right && v.left < u.right)
      u.right = v.left;
  }
  if (u.IsEmpty()) {
    u = Rect{};
    r->erase = false;
  }
  return true;
}

bool ImageWindowServer::GetUpdateRect(Hwnd hwnd, Rect* rect) const {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  if (rect) *rect = r->update;
  // The answer tells whether there is anything to paint; asking does not clear it.
  return !r->update.IsEmpty();
}

bool ImageWindowServer::UpdateWindow(Hwnd hwnd) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  // The paint message goes straight to the procedure, past the queue. The update area is not
  // cleared here; that is left to BeginPaint or ValidateRect.
  if (!r->update.IsEmpty() && IsShown(*r)) Call(hwnd, kWmPaint, 0, 0);
  return true;
}

bool ImageWindowServer::RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) {
  try {
    return Redraw(hwnd, rect, flags);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ImageWindowServer::Redraw(Hwnd hwnd, const Rect* rect, uint32_t flags) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return false;
  ChildMode mode = ChildMode::kByStyle;
  if (flags & kRdwAllChildren) mode = ChildMode::kAll;
  // Tested last, so kRdwNoChildren wins if both child flags are given.
  if (flags & kRdwNoChildren) mode = ChildMode::kNone;
  const bool children =
      mode == ChildMode::kAll || (mode == ChildMode::kByStyle && (r->style & kWsClipChildren) == 0);
  const Rect area = rect ? rect->Normalized() : ClientRectOf(*r);

  if (flags & kRdwInvalidate) {
    const bool erase = (flags & kRdwErase) != 0 && (flags & kRdwNoErase) == 0;
    if (mode == ChildMode::kAll) {
      // Every descendant, whatever the styles on the way.
      std::vector<Hwnd> order;
      CollectForDestroy(hwnd, &order);
      for (Hwnd h : order) {
        const Record* k = Find(h);
        if (k == nullptr) continue;
        // Only the window itself is limited to the given area; its descendants are invalidated
        // whole.
        AddUpdate(h, h == hwnd ? area : ClientRectOf(*k), erase, false);
      }
    } else {
      AddUpdate(hwnd, area, erase, children);
    }
  }
  // Validation follows invalidation, so with both flags the given area of this window ends up
  // valid. Children are not validated.
  if (flags & kRdwValidate) ValidateRect(hwnd, rect);
  if (flags & kRdwFrame) DrawFrames(hwnd);
  // Either flag sends a full kWmPaint. The handles are gathered first because painting may change
  // the tree, and UpdateWindow passes over those that have gone.
  if (flags & (kRdwUpdateNow | kRdwEraseNow)) {
    std::vector<Hwnd> order;
    if (children) {
      CollectForDestroy(hwnd, &order);
    } else {
      order.push_back(hwnd);
    }
    for (Hwnd h : order) UpdateWindow(h);
  }
  return true;
}

bool ImageWindowServer::BeginPaint(Hwnd hwnd, PaintInfo* info) {
  Record* r = Find(hwnd);
  if (r == nullptr || info == nullptr) return false;
  *info = PaintInfo{};
  info->update = r->update;
  info->erase = r->erase;
  // The update area is cleared before painting starts, so anything invalidated while painting is
  // kept for the next round.
  r->update = Rect{};
  r->erase = false;
  Point origin;
  const Record* top = TopLevelOf(*r, &origin);
  info->origin = origin;
  // The clip is the whole visible client area in surface coordinates, not just the update area.
  info->clip = VisibleRect(*r, true);
  // With nothing visible, `surface` keeps its default, yet the call succeeds and the update area
  // is used up.
  if (top != nullptr && top->surface && !info->clip.IsEmpty()) info->surface = top->surface.get();
  return true;
}

void ImageWindowServer::EndPaint(Hwnd hwnd) {
  // The window painted over its children's frames (it does not clip them out).
  // Drawing frames sends no message.
  const Record* r = Find(hwnd);
  if (r == nullptr) return;
  for (Hwnd c : r->children) DrawFrames(c);
  PresentWindow(*r);
}

void ImageWindowServer::PresentWindow(const Record& r) {
  const Rect visible = VisibleRect(r, false);
  if (visible.IsEmpty()) return;
  Point origin;
  // The rectangle is in the coordinates of the top-level surface, so it is reported under that
  // window's handle.
  if (const Record* top = TopLevelOf(r, &origin)) Presented(top->handle, visible);
}

bool ImageWindowServer::ScrollWindow(Hwnd hwnd, int32_t dx, int32_t dy) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  if (dx == 0 && dy == 0) return true;
  for (Hwnd c : r->children) {
    // Children travel with the content. They get no kWmMove, and their own update areas stay right
    // because those are relative to the child.
    if (Record* k = Find(c)) k->rect = k->rect.Offset(dx, dy);
  }
  const Rect client = ClientRectOf(*r);
  const int32_t w = client.Width();
  const int32_t h = client.Height();
  Point origin;
  const Record* top = TopLevelOf(*r, &origin);
  const Rect visible = VisibleRect(*r, true);
  // Shifting pixels works only if the whole client area is on the surface; otherwise pixels that
  // were clipped away would be missing after the move. In that case, or if the shift leaves
  // nothing to keep, everything is repainted.
  const bool whollyVisible = visible == client.Offset(origin.x, origin.y) && !visible.IsEmpty();
  if (top == nullptr || !top->surface || !whollyVisible || std::abs(dx) >= w || std::abs(dy) >= h) {
    r->update = Rect{};
    AddUpdate(hwnd, client, true, true);
    return true;
  }
  // Move the pixels that stay on screen; only the uncovered strips are painted.
  auto content = gdi::Image::Create(w, h);
  auto moved = gdi::Image::Create(w, h);
  if (content && moved) {
    // The client area is lifted out, shifted inside an image of its own size and put back. Pixels
    // pushed over an edge are thus cut off instead of landing on scroll bars or neighbouring
    // windows.
    content->Blit(*top->surface, -visible.left, -visible.top);
    moved->Blit(*content, dx, dy);
    top->surface->Blit(*moved, visible.left, visible.top);
  } else {
    AddUpdate(hwnd, client, true, true);
  }
  // An area still waiting for paint moved with the pixels: {0,50,100,60} scrolled by dy = -20
  // becomes {0,30,100,40}.
  if (!r->update.IsEmpty()) r->update = r->update.Offset(dx, dy).Intersect(client);
  // In a client area of 100 by 80, dy = -20 uncovers {0,60,100,80}. A diagonal scroll joins a
  // full-width and a full-height strip, and their bounding box is the whole client area.
  Rect uncovered;
  if (dy > 0) uncovered = Union(uncovered, Rect{0, 0, w, dy});
  if (dy < 0) uncovered = Union(uncovered, Rect{0, h + dy, w, h});
  if (dx > 0) uncovered = Union(uncovered, Rect{0, 0, dx, h});
  if (dx < 0) uncovered = Union(uncovered, Rect{w + dx, 0, w, h});
  AddUpdate(hwnd, uncovered, true, true);
  Presented(top->handle, visible);
  return true;
}

// --- scroll bars ----------------------------------------------------------------

int32_t ImageWindowServer::SetScrollInfo(Hwnd hwnd, int32_t bar, const ScrollInfo& info,
                                            bool redraw) {
  Record* r = Find(hwnd);
  if (r == nullptr || (bar != kSbVert && bar != kSbHorz)) return 0;
  Bar& b = r->bars[bar];
  // Only the parts named in the mask are replaced; the page and position are then fitted to the
  // range whichever part changed.
  if (info.mask & kSifRange) {
    b.min = info.min;
    b.max = std::max(info.max, info.min);
  }
  if (info.mask & kSifPage) b.page = info.page;
  if (info.mask & kSifPos) b.pos = info.pos;
  // Computed in 64 bits because the distance between two 32-bit limits may not fit in 32.
  const int64_t range = int64_t{b.max} - b.min + 1;
  if (b.page > range) b.page = static_cast<uint32_t>(range);
  // The last position is the one where the final page ends at the maximum: for 0 to 99 with a page
  // of 10 it is 90.
  const int64_t highest = std::max<int64_t>(b.min, int64_t{b.max} - (b.page ? b.page - 1 : 0));
  b.pos = static_cast<int32_t>(std::clamp<int64_t>(b.pos, b.min, highest));
  // A page that covers the whole range leaves nothing to scroll. A page of 0 means that no page
  // size is set, so the range alone decides.
  const bool needed = b.page == 0 ? b.max > b.min : b.page < range;
  bool visible = b.visible;
  if (needed) {
    visible = true;
  } else if ((info.mask & kSifDisableNoScroll) == 0) {
    visible = false;
  }
  // Copied now because showing or hiding the bar sends a size message, and its handler may destroy
  // the window.
  const int32_t pos = b.pos;
  if (visible != b.visible) {
    // This repaints the frame itself, so `redraw` matters only when the visibility stays the same.
    ShowScrollBar(hwnd, bar, visible);
  } else if (redraw) {
    DrawFrame(*r);
  }
  return pos;
}

bool ImageWindowServer::GetScrollInfo(Hwnd hwnd, int32_t bar, ScrollInfo* info) const {
  const Record* r = Find(hwnd);
  if (r == nullptr || info == nullptr || (bar != kSbVert && bar != kSbHorz)) return false;
  const Bar& b = r->bars[bar];
  // All fields are filled in whatever the mask in `info` says.
  info->min = b.min;
  info->max = b.max;
  info->page = b.page;
  info->pos = b.pos;
  info->trackPos = b.trackPos;
  return true;
}

bool ImageWindowServer::ShowScrollBar(Hwnd hwnd, int32_t bar, bool show) {
  Record* r = Find(hwnd);
  if (r == nullptr) return false;
  const Rect oldClient = ClientRectOf(*r);
  bool changed = false;
  // Keeps the bar flag and the style bit in step. With kSbBoth the two bars change together, so
  // the client size is compared once and at most one size message is sent.
  auto apply = [&](int32_t which, uint32_t style) {
    if (r->bars[which].visible == show) return;
    r->bars[which].visible = show;
    r->style = show ? (r->style | style) : (r->style & ~style);
    changed = true;
  };
  if (bar == kSbVert || bar == kSbBoth) apply(kSbVert, kWsVScroll);
  if (bar == kSbHorz || bar == kSbBoth) apply(kSbHorz, kWsHScroll);
  if (changed) ClientSizeChanged(hwnd, oldClient);
  return true;
}

bool ImageWindowServer::DragThumb(Hwnd hwnd, int32_t bar, int32_t pos) {
  Record* r = Find(hwnd);
  if (r == nullptr || (bar != kSbVert && bar != kSbHorz) || !r->bars[bar].visible) return false;
  Bar& b = r->bars[bar];
  const int64_t highest = std::max<int64_t>(b.min, int64_t{b.max} - (b.page ? b.page - 1 : 0));
  // Only the tracking position is set. Moving `pos` is left to the window procedure, which can
  // read `trackPos` through GetScrollInfo.
  b.trackPos = static_cast<int32_t>(std::clamp<int64_t>(pos, b.min, highest));
  // Copied because the first message may destroy the record; the later calls then simply return 0.
  const int32_t track = b.trackPos;
  const uint32_t message = bar == kSbVert ? kWmVScroll : kWmHScroll;
  Call(hwnd, message, MakeWParam(kSbThumbTrack, static_cast<uint32_t>(track)), 0);
  Call(hwnd, message, MakeWParam(kSbThumbPosition, static_cast<uint32_t>(track)), 0);
  Call(hwnd, message, MakeWParam(kSbEndScroll, 0), 0);
  return true;
}

void ImageWindowServer::DrawFrames(Hwnd hwnd) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return;
  DrawFrame(*r);
  for (Hwnd c : r->children) DrawFrames(c);
}

ImageWindowServer::Geometry ImageWindowServer::BarGeometry(const Record& r, int32_t bar) const {
  const Rect client = ClientRectOf(r);
  const bool isVertical = bar == kSbVert;
  // The bar lies just outside the client rectangle, in the strip that ClientRectOf took off.
  const Rect area = isVertical
                        ? Rect{client.right, 0, client.right + kScrollBarSize, client.bottom}
                        : Rect{0, client.bottom, client.right, client.bottom + kScrollBarSize};
  const int32_t length = isVertical ? area.Height() : area.Width();
  // An arrow box takes at most half the bar, so the two cannot overlap in a short one.
  const int32_t box = std::min(kScrollBarSize, length / 2);
  Geometry g;
  g.area = area;
  g.first = isVertical ? Rect{area.left, area.top, area.right, area.top + box}
                       : Rect{area.left, area.top, area.left + box, area.bottom};
  g.second = isVertical ? Rect{area.left, area.bottom - box, area.right, area.bottom}
                        : Rect{area.right - box, area.top, area.right, area.bottom};
  g.track = isVertical ? Rect{area.left, g.first.bottom, area.right, g.second.top}
                       : Rect{g.first.right, area.top, g.second.left, area.bottom};
  const Bar& b = r.bars[bar];
  const int64_t range = int64_t{b.max} - b.min + 1;
  g.enabled = b.page == 0 ? b.max > b.min : b.page < range;
  const int32_t trackLength = isVertical ? g.track.Height() : g.track.Width();
  // Without a thumb the start and end keep their defaults, and DrawFrame draws only the track and
  // arrows.
  if (!g.enabled || trackLength < 8) return g;
  // The thumb covers the same share of the track as the page does of the range, but at least 8
  // pixels. A track of 100 with range 0 to 99 and page 20 gives a thumb of 20.
  int64_t thumb = b.page == 0 ? 8 : trackLength * int64_t{b.page} / range;
  thumb = std::clamp<int64_t>(thumb, 8, trackLength);
  const int64_t highest = int64_t{b.max} - (b.page ? b.page - 1 : 0);
  const int64_t span = highest - b.min;
  // Continuing that example, positions run from 0 to 80 and the thumb has 80 free pixels, so
  // position 40 puts it at 40 to 60. A span of 0 would divide by zero, so the offset is then 0.
  const int64_t offset = span > 0 ? (trackLength - thumb) * (int64_t{b.pos} - b.min) / span : 0;
  g.thumbStart = static_cast<int32_t>(offset);
  g.thumbEnd = static_cast<int32_t>(offset + thumb);
  g.span = span;
  g.free = static_cast<int32_t>(trackLength - thumb);
  return g;
}

void ImageWindowServer::DrawFrame(const Record& r) {
  const bool vertical = r.bars[kSbVert].visible;
  const bool horizontal = r.bars[kSbHorz].visible;
  if (!vertical && !horizontal) return;
  const Rect visible = VisibleRect(r, false);
  if (visible.IsEmpty()) return;
  Point origin;
  const Record* top = TopLevelOf(r, &origin);
  if (top == nullptr || !top->surface) return;
  // The context takes the window's origin, so bars are drawn in window coordinates while the clip
  // stays in surface coordinates.
  auto dc = gdi::CreateImageDC(*top->surface, frameOptions_, origin, visible);
  if (!dc) return;
  const Rect client = ClientRectOf(r);

  auto drawBar = [&](int32_t bar) {
    const bool isVertical = bar == kSbVert;
    const Geometry g = BarGeometry(r, bar);
    Fill(*dc, g.track, kColorScrollTrack);
    const ColorRef arrow = g.enabled ? kColorWindowText : kColorButtonShadow;
    RaisedBox(*dc, g.first);
    RaisedBox(*dc, g.second);
    Arrow(*dc, g.first, isVertical ? 0 : -1, isVertical ? -1 : 0, arrow);
    Arrow(*dc, g.second, isVertical ? 0 : 1, isVertical ? 1 : 0, arrow);
    if (g.thumbEnd <= g.thumbStart) return;
    const Rect& track = g.track;
    RaisedBox(*dc, isVertical ? Rect{track.left, track.top + g.thumbStart, track.right,
                                     track.top + g.thumbEnd}
                              : Rect{track.left + g.thumbStart, track.top,
                                     track.left + g.thumbEnd, track.bottom});
  };
  if (vertical) drawBar(kSbVert);
  if (horizontal) drawBar(kSbHorz);
  // The square where the two bars meet belongs to neither, so it is filled separately.
  if (vertical && horizontal) {
    Fill(*dc,
         Rect{client.right, client.bottom, client.right + kScrollBarSize,
              client.bottom + kScrollBarSize},
         kColorButtonFace);
  }
  // The drawing context is released before the surface is reported as changed.
  dc.reset();
  Presented(top->handle, visible);
}

// --- messages ------------------------------------------------------------------

bool ImageWindowServer::PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // Handle 0 posts a message that belongs to no window; PeekMessage returns it when no filter is
  // set.
  if (hwnd != 0 && Find(hwnd) == nullptr) return false;
  try {
    queue_.push_back(Msg{hwnd, message, wParam, lParam, GetTickCount()});
  } catch (const std::bad_alloc&) {
    return false;
  }
  Wake();
  return true;
}

LResult ImageWindowServer::SendMessage(Hwnd hwnd, uint32_t message, WParam wParam,
                                          LParam lParam) {
  // The procedure runs at once, ahead of anything still in the queue.
  return Call(hwnd, message, wParam, lParam);
}

bool ImageWindowServer::NeedsPaint(Hwnd hwnd, Hwnd filter, Hwnd* found) const {
  const Record* r = Find(hwnd);
  // Testing the window's own bit is enough, because the search starts at the top-level windows and
  // does not go below a hidden one.
  if (r == nullptr || (r->style & kWsVisible) == 0) return false;
  // A parent that does not match the filter is still searched, as the wanted window may be below
  // it.
  if (!r->update.IsEmpty() && (filter == 0 || filter == hwnd)) {
    *found = hwnd;
    return true;
  }
  for (Hwnd c : r->children) {
    if (NeedsPaint(c, filter, found)) return true;
  }
  return false;
}

bool ImageWindowServer::PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) {
  if (!polling_) {
    // What the poll does may look at the queue itself.
    polling_ = true;
    Poll();
    polling_ = false;
  }
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (filter != 0 && it->hwnd != filter) continue;
    if (msg) *msg = *it;
    // Erasing invalidates the iterator, so the function must return right after it.
    if (flags & kPmRemove) queue_.erase(it);
    return true;
  }
  // Painting comes when nothing was posted, parents before their children.
  for (Hwnd top : topLevel_) {
    Hwnd found = 0;
    if (NeedsPaint(top, filter, &found)) {
      // This message is made on the spot and is not in the queue, so kPmRemove has no effect on
      // it. It comes back on each call until BeginPaint or ValidateRect empties the update area.
      if (msg) *msg = Msg{found, kWmPaint, 0, 0, GetTickCount()};
      return true;
    }
  }
  return false;
}

LResult ImageWindowServer::DispatchMessage(const Msg& msg) {
  // A message without a window has no procedure to go to. One whose window has been destroyed
  // since gets 0 from Call.
  if (msg.hwnd == 0) return 0;
  return Call(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// --- screenshots ----------------------------------------------------------------

std::unique_ptr<gdi::Image> ImageWindowServer::CaptureWindow(Hwnd hwnd) const {
  const Record* r = Find(hwnd);
  if (r == nullptr) return nullptr;
  Point origin;
  const Record* top = TopLevelOf(*r, &origin);
  // Nothing is painted for the capture: the image shows what the surface holds now, and pending
  // updates are not in it.
  if (top == nullptr || !top->surface || r->rect.IsEmpty()) return nullptr;
  auto image = gdi::Image::Create(r->rect.Width(), r->rect.Height());
  if (!image) return nullptr;
  // The negative shift brings the window's top left corner to (0,0) of the new image, with its
  // scroll bars included.
  image->Blit(*top->surface, -origin.x, -origin.y);
  return image;
}

bool ImageWindowServer::WriteWindowPng(Hwnd hwnd, const std::string& path) const {
  const auto image = CaptureWindow(hwnd);
  // False means either that there was no picture to take or that writing it failed.
  return image && image->WritePng(path);
}

}  // namespace qsx::ui
