// A user's pointer, wheel and keys over the windows of an ImageWindowServer:
// what the window system does with them before any window sees them (the
// scroll bars are its own), and the messages that reach the windows.
#include <algorithm>

#include "platform/ui/image_window_server.h"

namespace qsx::ui {

namespace {

// Right and bottom are outside: a rectangle from 0 to 10 holds 0 to 9, so two that touch never
// both claim a point.
bool Inside(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// Walks down from the top-level window to the deepest visible child under the point. A disabled
// child is still found, so that PointerDown drops the click instead of passing it to what lies
// beneath.
Hwnd ImageWindowServer::WindowAt(Hwnd topLevel, Point p, Point* inWindow) const {
  const Record* r = Find(topLevel);
  if (r == nullptr || r->child || !IsShown(*r) || !Inside(r->rect, p)) return 0;
  Point local = p;
  // Children lie in their parent's client area; the last made is on top.
  while (true) {
    const Rect client = ClientRectOf(*r);
    const Record* hit = nullptr;
    // Over a scroll bar the point is outside the client area; no child is looked for, and the
    // window owning the bar is the answer.
    if (Inside(client, local)) {
      for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) {
        const Record* k = Find(*it);
        if (k != nullptr && (k->style & kWsVisible) != 0 && Inside(k->rect, local)) {
          hit = k;
          break;
        }
      }
    }
    if (hit == nullptr) break;
    // From here on the point counts from the child's corner: (50, 40) in a child at (10, 20)
    // becomes (40, 20).
    local = Point{local.x - hit->rect.left, local.y - hit->rect.top};
    r = hit;
  }
  if (inWindow) *inWindow = local;
  return r->handle;
}

// Writes `bar` only when the point lies on a visible scroll bar, so a caller's -1 survives for the
// client area. A disabled bar is reported through `bar`, yet its part is kNone.
ImageWindowServer::Part ImageWindowServer::PartAt(const Record& r, Point inWindow,
                                                  int32_t* bar) const {
  if (Inside(ClientRectOf(r), inWindow)) return Part::kClient;
  for (const int32_t which : {kSbVert, kSbHorz}) {
    if (!r.bars[which].visible) continue;
    const Geometry g = BarGeometry(r, which);
    if (!Inside(g.area, inWindow)) continue;
    *bar = which;
    if (!g.enabled) return Part::kNone;
    if (Inside(g.first, inWindow)) return Part::kLineUp;
    if (Inside(g.second, inWindow)) return Part::kLineDown;
    const bool vertical = which == kSbVert;
    const int32_t along =
        vertical ? inWindow.y - g.track.top : inWindow.x - g.track.left;
    // The thumb includes its start but not its end: with a thumb from 20 to 35, 19 pages up, 34
    // holds the thumb and 35 pages down.
    if (along < g.thumbStart) return Part::kPageUp;
    if (along >= g.thumbEnd) return Part::kPageDown;
    return Part::kThumb;
  }
  return Part::kNone;
}

void ImageWindowServer::PointerDown(Hwnd topLevel, Point p) {
  Point local;
  const Hwnd hwnd = WindowAt(topLevel, p, &local);
  Record* r = Find(hwnd);
  if (r == nullptr || !IsEnabled(*r)) return;
  int32_t bar = -1;
  const Part part = PartAt(*r, local, &bar);
  const uint32_t message = bar == kSbHorz ? kWmHScroll : kWmVScroll;
  // One press makes one scroll step, followed at once by the end of scrolling. The calls run
  // window code that may destroy the window, so `r` is not used after them.
  auto request = [&](uint32_t code) {
    Call(hwnd, message, MakeWParam(code, 0), 0);
    Call(hwnd, message, MakeWParam(kSbEndScroll, 0), 0);
  };
  switch (part) {
    case Part::kClient:
      SetFocus(hwnd);
      // Taking the focus may run handlers that destroy the window, so it is looked up again before
      // the press is noted.
      if (Find(hwnd) == nullptr) return;
      // Bar -1 marks a press in the client area; PointerUp sends the release to this same window.
      press_ = Press{hwnd, -1, 0};
      PostMessage(hwnd, kWmLButtonDown, 0, MakeLParam(local.x, local.y));
      return;
    case Part::kLineUp:
      request(kSbLineUp);
      return;
    case Part::kLineDown:
      request(kSbLineDown);
      return;
    case Part::kPageUp:
      request(kSbPageUp);
      return;
    case Part::kPageDown:
      request(kSbPageDown);
      return;
    case Part::kThumb: {
      const Geometry g = BarGeometry(*r, bar);
      const int32_t along = bar == kSbVert ? local.y - g.track.top : local.x - g.track.left;
      // Keeps where within the thumb it was taken, so it does not jump to the pointer: a thumb
      // starting at 20 and taken at 26 gives 6.
      press_ = Press{hwnd, bar, along - g.thumbStart};
      // Let go where it was taken, the thumb stays.
      r->bars[bar].trackPos = r->bars[bar].pos;
      return;
    }
    case Part::kNone:
      return;
  }
}

void ImageWindowServer::PointerMove(Hwnd topLevel, Point p) {
  // Only a thumb being dragged reacts; without a press, or after one in the client area, moves
  // send nothing.
  Record* r = Find(press_.hwnd);
  if (r == nullptr || press_.bar < 0) return;
  // The thumb follows the pointer along its track.
  Point origin;
  const Record* top = TopLevelOf(*r, &origin);
  if (top == nullptr || top->handle != topLevel) return;
  const Geometry g = BarGeometry(*r, press_.bar);
  const bool vertical = press_.bar == kSbVert;
  const int32_t along =
      (vertical ? p.y - origin.y - g.track.top : p.x - origin.x - g.track.left) - press_.grab;
  const Bar& b = r->bars[press_.bar];
  // A pointer dragged past either end of the track holds the thumb at that end.
  const int64_t offset = std::clamp<int64_t>(along, 0, g.free);
  // Scales the free track to the scroll range, rounding to nearest: min 0, span 200, free 80 and
  // offset 33 give 6640 / 80 = 83. The 64-bit offset keeps the product from overflowing, and a
  // thumb without room to move stays at the minimum.
  const int64_t pos = g.free > 0 ? b.min + (offset * g.span + g.free / 2) / g.free : b.min;
  const uint32_t message = vertical ? kWmVScroll : kWmHScroll;
  // Stored before the call, so the handler can already read it and PointerUp can report it. The
  // message has only 16 bits for the position; this field keeps 32.
  r->bars[press_.bar].trackPos = static_cast<int32_t>(pos);
  Call(press_.hwnd, message, MakeWParam(kSbThumbTrack, static_cast<uint32_t>(pos)), 0);
}

void ImageWindowServer::PointerUp(Hwnd topLevel, Point p) {
  const Press press = press_;
  // Cleared before any window code runs, so a handler that leads back here finds no press in
  // progress.
  press_ = Press{};
  const Record* r = Find(press.hwnd);
  if (r == nullptr) return;
  if (press.bar >= 0) {
    const uint32_t message = press.bar == kSbVert ? kWmVScroll : kWmHScroll;
    const int32_t track = r->bars[press.bar].trackPos;
    Call(press.hwnd, message, MakeWParam(kSbThumbPosition, static_cast<uint32_t>(track)), 0);
    Call(press.hwnd, message, MakeWParam(kSbEndScroll, 0), 0);
    return;
  }
  // The release is given in the pressed window's coordinates, negative if the pointer has moved
  // off above or to the left.
  Point origin;
  TopLevelOf(*r, &origin);
  (void)topLevel;
  PostMessage(press.hwnd, kWmLButtonUp, 0, MakeLParam(p.x - origin.x, p.y - origin.y));
}

const ImageWindowServer::Record* ImageWindowServer::InputTarget(Hwnd topLevel) const {
  // The focus when it lies in this top-level window, else the window itself.
  if (const Record* focused = Find(focus_)) {
    const Record* top = TopLevelOf(*focused, nullptr);
    if (top != nullptr && top->handle == topLevel) return focused;
  }
  return Find(topLevel);
}

void ImageWindowServer::Wheel(Hwnd topLevel, Point p, int32_t delta) {
  const Record* target = InputTarget(topLevel);
  if (target == nullptr || !IsEnabled(*target)) return;
  // Clamped before narrowing, so 40000 becomes 32767 and does not wrap to -25536. Passing through
  // uint16_t keeps a negative turn within its 16 bits: -120 travels as 65416.
  const auto turn = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(
      std::clamp<int32_t>(delta, INT16_MIN, INT16_MAX))));
  PostMessage(target->handle, kWmMouseWheel, MakeWParam(0, turn), MakeLParam(p.x, p.y));
}

void ImageWindowServer::KeyDown(Hwnd topLevel, uint32_t virtualKey) {
  const Record* target = InputTarget(topLevel);
  if (target == nullptr || !IsEnabled(*target)) return;
  // Posted, not called, so that a modal loop can offer the key to IsDialogMessage before the
  // target window sees it.
  PostMessage(target->handle, kWmKeyDown, virtualKey, 0);
}

}  // namespace qsx::ui
