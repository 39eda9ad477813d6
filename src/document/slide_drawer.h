// Slides of a loaded show drawn by drivers of their own, so that several
// threads can draw the slides of one show at once: the show's data, lists and
// tables are only read, and each drawer keeps its own player and walk state.
#pragma once

#include <cstdint>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"

namespace qsx {

class SlideDrawer {
 public:
  // `show` must stay loaded, and unchanged, while the drawer draws.
  explicit SlideDrawer(const ShowDocument& show) : show_(show) {}

  // As ShowDocument::DrawSlide and PrintPage, except that every slide starts
  // from a new player: what one figure leaves to the next (the image box, the
  // row order of bitmaps, the text angle, the older generation's palette)
  // never reaches from one slide into another, so a slide comes out the same
  // whichever slides were drawn before it, on whichever thread.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect);
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page);

  // The slides this drawer drew last that ran out of their work budget, by
  // slide (the document's own drawing keeps its list in the document).
  const std::vector<WorkOverrun>& Overruns() const { return overruns_; }
  // The overrun of this drawer's last drawing of slide `index` (from 0); null
  // when it stayed within its budget or was not drawn.
  const WorkOverrun* Overrun(int32_t index) const;

 private:
  const ShowDocument& show_;
  std::vector<WorkOverrun> overruns_;
};

}  // namespace qsx
