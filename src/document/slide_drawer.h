// Slides of a loaded show drawn by renderers of their own, so that several
// threads can draw the slides of one show at once: the parsed show is only
// read, and each drawer keeps its own player and walk state.
#pragma once

#include <cstdint>
#include <vector>

#include "document/show_document.h"
#include "document/slide_renderer.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"
#include "player/play_warning.h"

namespace qsx {

class SlideDrawer {
 public:
  // Draws the show `show` holds now, with its budgets; `show` may load
  // another (or go) while the drawer draws.
  explicit SlideDrawer(const ShowDocument& show);

  // As ShowDocument::DrawSlide and PrintPage, except that every slide starts
  // from a new player: what one figure leaves to the next (the image box, the
  // row order of bitmaps, the text angle, the older generation's palette)
  // never reaches from one slide into another, so a slide comes out the same
  // whichever slides were drawn before it, on whichever thread.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect);
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page);

  // Where what this drawer's slides lose is reported; null: nowhere.
  void SetWarnings(player::WarningSink* sink) { renderer_.SetWarnings(sink); }
  // The slides this drawer drew last that ran out of their work budget, by
  // slide (the document's own drawing keeps its list in the document).
  const std::vector<WorkOverrun>& Overruns() const { return renderer_.Overruns(); }
  // The overrun of this drawer's last drawing of slide `index` (from 0); null
  // when it stayed within its budget or was not drawn.
  const WorkOverrun* Overrun(int32_t index) const { return renderer_.Overrun(index); }

 private:
  SlideRenderer renderer_;
};

}  // namespace qsx
