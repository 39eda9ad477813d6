// The class library's scrolling view: a window whose drawing is larger than its
// client area and is moved under it by the window's scroll bars. Sizes are in
// the device units of MM_TEXT, the one mapping mode the system uses. Each paint
// prepares the device context (OnPrepareDC, which applies the scroll position as
// the viewport origin) and then draws (OnDraw). The keys and the wheel scroll it
// as its vertical bar would: Page Up and Page Down by a page, the arrows up and
// down by a line, Home and End to the top and the bottom, the wheel a line for
// each notch (the small turns of a touchpad add up to a notch first).
#pragma once

#include "platform/ui/window.h"

namespace qsx::ui {

// What a print run hands to OnPrepareDC; null when drawing on screen.
struct PrintInfo {
  int32_t currentPage = 0;
};

class ScrollView : public Window {
 public:
  ScrollView() = default;

  // A page size of 0 takes a tenth of the total size, a line size of 0 a tenth
  // of the page size. Updates the scroll bars: a bar is shown while the total
  // size exceeds the client area in its direction, and the position is kept
  // within the new range.
  void SetScrollSizes(int32_t mapMode, Size total, Size page = {}, Size line = {});
  int32_t GetMapMode() const { return mapMode_; }
  Size GetTotalSize() const { return total_; }
  Size GetPageSize() const { return page_; }
  Size GetLineSize() const { return line_; }
  // The device point of the drawing at the client area's top-left corner.
  Point GetScrollPosition() const;
  void ScrollToPosition(Point position);

  // What a scroll bar request does (`bar` kSbVert or kSbHorz, `code` a
  // ScrollCode; the thumb codes take the bar's track position). Answers whether
  // the view moved.
  bool OnScroll(int32_t bar, uint32_t code, bool doScroll = true);
  // Moves the view by `delta` within the scroll range.
  virtual bool OnScrollBy(Size delta, bool doScroll = true);

 protected:
  virtual void OnPrepareDC(gdi::DeviceContext& dc, PrintInfo* info);
  virtual void OnDraw(gdi::DeviceContext& dc) = 0;

  void OnPaint() override;
  void OnSize(uint32_t kind, int32_t cx, int32_t cy) override;
  void OnVScroll(uint32_t code, uint32_t pos) override;
  void OnHScroll(uint32_t code, uint32_t pos) override;
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;
  void UpdateBars();

 private:
  int32_t ScrollLimit(int32_t bar) const;

  int32_t mapMode_ = 0;  // 0 until the sizes are set
  Size total_;
  Size page_;
  Size line_;
  bool insideUpdate_ = false;
  int32_t wheelRest_ = 0;  // the wheel's turn not yet taken, below a notch
};

}  // namespace qsx::ui
