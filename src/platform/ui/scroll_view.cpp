/*
 * Moves a drawing larger than the client area under it, with the position held in the window's two
 * scroll bars. Requests from the bars, the keys and the wheel become a target position in OnScroll
 * and then a clamped step in OnScrollBy, which shifts the pixels and stores the new position.
 * Painting reads that position back as the viewport origin, so no second copy has to be kept in
 * step. Until SetScrollSizes has given a non-zero mapping mode, a resize leaves the bars alone.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <limits>

namespace qsx::ui {

void ScrollView::SetScrollSizes(int32_t mapMode, Size total, Size page, Size line) {
  const int32_t oldMode = mapMode_;
  mapMode_ = mapMode;
  total_ = Size{std::max(total.cx, 0), std::max(total.cy, 0)};
  page_ = page;
  if (page_.cx == 0) page_.cx = total_.cx / 10;
  if (page_.cy == 0) page_.cy = total_.cy / 10;
  line_ = line;
  if (line_.cx == 0) line_.cx = page_.cx / 10;
  if (line_.cy == 0) line_.cy = page_.cy / 10;
  if (Handle() == 0) return;
  UpdateBars();
  if (oldMode != mapMode_) Invalidate(true);
}

Point ScrollView::GetScrollPosition() const {
  const uint32_t style = GetStyle();
  return Point{(style & kWsHScroll) ? GetScrollPos(kSbHorz) : 0,
               (style & kWsVScroll) ? GetScrollPos(kSbVert) : 0};
}

// The largest position that still fills the client area. UpdateBars stores max as the total less
// one, so a total of 1000 with a page of 300 gives 999 - 300 + 1 = 700. A range shorter than the
// page gives 0.
int32_t ScrollView::ScrollLimit(int32_t bar) const {
  ScrollInfo info;
  if (!GetScrollInfo(bar, &info)) return 0;
  const int64_t limit = int64_t{info.max} - std::max<int64_t>(info.page, 1) + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(limit, 0, std::numeric_limits<int32_t>::max()));
}

void ScrollView::ScrollToPosition(Point position) {
  const Point current = GetScrollPosition();
  OnScrollBy(Size{position.x - current.x, position.y - current.y}, true);
}

void ScrollView::UpdateBars() {
  // A WM_SIZE sent while the bars are being set would come back here through OnSize; the flag
  // makes that nested call return at once.
  if (insideUpdate_ || Handle() == 0) return;
  insideUpdate_ = true;
  const uint32_t style = GetStyle();
  const Rect client = GetClientRect();
  // The client area as it would be without bars.
  const int32_t fullWidth = client.right + ((style & kWsVScroll) ? kScrollBarSize : 0);
  const int32_t fullHeight = client.bottom + ((style & kWsHScroll) ? kScrollBarSize : 0);
  // With 300 by 300 available and a total of 290 by 400, only the height is too large at first.
  // The vertical bar then leaves 284 across, less than 290, so both bars are needed.
  bool needV = total_.cy > fullHeight;
  bool needH = total_.cx > fullWidth;
  // A bar takes room from the other direction.
  if (needV && !needH && total_.cx > fullWidth - kScrollBarSize) needH = true;
  if (needH && !needV && total_.cy > fullHeight - kScrollBarSize) needV = true;
  const int32_t width = std::max(fullWidth - (needV ? kScrollBarSize : 0), 0);
  const int32_t height = std::max(fullHeight - (needH ? kScrollBarSize : 0), 0);

  const Point current = GetScrollPosition();
  Point position = current;
  position.x = needH ? std::clamp(position.x, 0, std::max(total_.cx - width, 0)) : 0;
  position.y = needV ? std::clamp(position.y, 0, std::max(total_.cy - height, 0)) : 0;
  if (position.x != current.x || position.y != current.y) {
    // The contents move against the position: one clamped from 100 to 40 shifts them 60 down.
    ScrollWindow(current.x - position.x, current.y - position.y);
  }

  auto apply = [&](int32_t bar, bool need, int32_t totalSize, int32_t pageSize, int32_t pos) {
    ScrollInfo info;
    info.mask = kSifRange | kSifPage | kSifPos;
    // A bar that is not needed gets 0 for range, page and position, so no old range is left to
    // scroll in.
    if (need) {
      info.max = totalSize - 1;
      info.page = static_cast<uint32_t>(pageSize);
      info.pos = pos;
    }
    SetScrollInfo(bar, info, true);
  };
  apply(kSbVert, needV, total_.cy, height, position.y);
  apply(kSbHorz, needH, total_.cx, width, position.x);
  insideUpdate_ = false;
}

bool ScrollView::OnScroll(int32_t bar, uint32_t code, bool doScroll) {
  const bool vertical = bar == kSbVert;
  const Point position = GetScrollPosition();
  const int64_t current = vertical ? position.y : position.x;
  const int64_t line = vertical ? line_.cy : line_.cx;
  const int64_t page = vertical ? page_.cy : page_.cx;
  int64_t target = current;
  switch (code) {
    case kSbTop:
      target = 0;
      break;
    case kSbBottom:
      // Deliberately past the end: OnScrollBy cuts it back to the scroll limit.
      target = std::numeric_limits<int32_t>::max();
      break;
    case kSbLineUp:
      target = current - line;
      break;
    case kSbLineDown:
      target = current + line;
      break;
    case kSbPageUp:
      target = current - page;
      break;
    case kSbPageDown:
      target = current + page;
      break;
    case kSbThumbTrack:
    case kSbThumbPosition: {
      ScrollInfo info;
      if (!GetScrollInfo(bar, &info)) return false;
      // The position comes from the bar because the message carries only 16 bits of it, too few
      // for a long drawing.
      target = info.trackPos;
      break;
    }
    default:
      return false;
  }
  const int64_t delta64 = std::clamp<int64_t>(target - current, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
  const int32_t delta = static_cast<int32_t>(delta64);
  return OnScrollBy(vertical ? Size{0, delta} : Size{delta, 0}, doScroll);
}

// A direction whose bar is not in the style does not move. At position 680 with a limit of 700, a
// step of 50 ends at 700 and shifts the pixels by -20. With doScroll false nothing changes and the
// answer tells whether the view would move.
bool ScrollView::OnScrollBy(Size delta, bool doScroll) {
  const uint32_t style = GetStyle();
  if ((style & kWsVScroll) == 0) delta.cy = 0;
  if ((style & kWsHScroll) == 0) delta.cx = 0;
  const Point origin = GetScrollPosition();
  const int32_t x = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{origin.x} + delta.cx, 0, ScrollLimit(kSbHorz)));
  const int32_t y = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{origin.y} + delta.cy, 0, ScrollLimit(kSbVert)));
  if (x == origin.x && y == origin.y) return false;
  if (doScroll) {
    ScrollWindow(origin.x - x, origin.y - y);
    ScrollInfo info;
    // Only the position is marked as valid, so the zero range and page in this structure do not
    // count.
    info.mask = kSifPos;
    if (x != origin.x) {
      info.pos = x;
      SetScrollInfo(kSbHorz, info, true);
    }
    if (y != origin.y) {
      info.pos = y;
      SetScrollInfo(kSbVert, info, true);
    }
  }
  return true;
}

void ScrollView::OnPrepareDC(gdi::DeviceContext& dc, PrintInfo* info) {
  (void)info;
  dc.SetMapMode(gdi::kMmText);
  Point origin;
  // A printed page starts at the drawing's origin wherever the view is scrolled. On screen,
  // position 40 gives an origin of -40, which puts the drawing's point 40 at the client's edge.
  if (!dc.IsPrinting()) {
    const Point position = GetScrollPosition();
    origin = Point{-position.x, -position.y};
  }
  dc.SetViewportOrg(origin);
}

void ScrollView::OnPaint() {
  PaintDC paint(GetServer(), Handle());
  if (gdi::DeviceContext* dc = paint.Get()) {
    OnPrepareDC(*dc, nullptr);
    OnDraw(*dc);
  }
}

void ScrollView::OnSize(uint32_t kind, int32_t cx, int32_t cy) {
  Window::OnSize(kind, cx, cy);
  if (mapMode_ != 0) UpdateBars();
}

void ScrollView::OnVScroll(uint32_t code, uint32_t pos) {
  (void)pos;
  OnScroll(kSbVert, code, true);
}

void ScrollView::OnHScroll(uint32_t code, uint32_t pos) {
  (void)pos;
  OnScroll(kSbHorz, code, true);
}

LResult ScrollView::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmKeyDown) {
    uint32_t code = 0;
    switch (wParam) {
      case kVkPrior:
        code = kSbPageUp;
        break;
      case kVkNext:
        code = kSbPageDown;
        break;
      case kVkUp:
        code = kSbLineUp;
        break;
      case kVkDown:
        code = kSbLineDown;
        break;
      case kVkHome:
        code = kSbTop;
        break;
      case kVkEnd:
        code = kSbBottom;
        break;
      default:
        return Window::WindowProc(message, wParam, lParam);
    }
    // Sent as a message instead of calling OnScroll, so that a subclass's OnVScroll sees keys and
    // wheel as it sees the bar.
    SendMessage(kWmVScroll, MakeWParam(code, 0), 0);
    return 0;
  }
  if (message == kWmMouseWheel) {
    // Forwards (away from the user) scrolls up.
    const auto turn = static_cast<int16_t>(HiWord(wParam));
    // A turn the other way starts afresh.
    if ((turn > 0 && wheelRest_ < 0) || (turn < 0 && wheelRest_ > 0)) wheelRest_ = 0;
    // Three turns of 50 add up to 150: one line up is sent and 30 stays for the next turn.
    wheelRest_ += turn;
    while (wheelRest_ >= kWheelDelta) {
      wheelRest_ -= kWheelDelta;
      SendMessage(kWmVScroll, MakeWParam(kSbLineUp, 0), 0);
    }
    while (wheelRest_ <= -kWheelDelta) {
      wheelRest_ += kWheelDelta;
      SendMessage(kWmVScroll, MakeWParam(kSbLineDown, 0), 0);
    }
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

}  // namespace qsx::ui
