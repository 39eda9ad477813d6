// How a view shows a show's slides: one below the other, each as tall as the
// view's client area, drawn as the window paints. The plug-in view and the
// module view both lay out and draw their show this way; the document knows
// nothing of windows.
#pragma once

#include <cstdint>

#include "document/show_document.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/scroll_view.h"

namespace qsx {

// Sets the scroll sizes of `view` for `slideCount` slides: the whole height of
// the slides (at most the largest scroll range there is), and a page and a
// line of one slide.
void SetSlideScrollSizes(ui::ScrollView& view, int32_t slideCount);

// Draws the slides of `show` that lie in the region being painted of `dc`:
// slide 0 over the client area of the window `dc` draws into, each next one
// below it. A printed page has no window: there slide 0 is the printable area.
// 0, or 2 when the player cannot be had, `dc` draws into no window (what
// drawing kept is then forgotten) or a slide is missing.
uint16_t DrawSlides(ShowDocument& show, gdi::DeviceContext& dc);

}  // namespace qsx
