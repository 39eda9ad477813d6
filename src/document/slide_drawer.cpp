/*
 * Draws single slides through a renderer that starts each one afresh, under budgets taken from the
 * document at construction.
 */
#include "document/slide_drawer.h"

namespace qsx {

SlideDrawer::SlideDrawer(const ShowDocument& show)
    : renderer_(show.Show(), SlideRenderer::Continuity::kSlideAlone) {
  renderer_.SetBitmapBudget(show.BitmapBudgetPixels());
  renderer_.SetWorkBudget(show.WorkBudgetUnits());
}

uint16_t SlideDrawer::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect) {
  return renderer_.DrawSlide(dc, index, rect);
}

uint16_t SlideDrawer::PrintPage(gdi::DeviceContext& dc, int32_t page) {
  // Pages count from 1: page 1 is slide 0, and page 0 becomes index -1, which the renderer answers
  // with 2.
  return DrawSlide(
      dc, page - 1,
      gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)});
}

}  // namespace qsx
