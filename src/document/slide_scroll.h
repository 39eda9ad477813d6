// The scroll layout of a view that shows a show's slides one below the other,
// each as tall as the view's client area, as DrawSlides draws them. The plug-in
// view and the module view both lay out their show this way.
#pragma once

#include <cstdint>

#include "platform/gdi/types.h"
#include "platform/ui/scroll_view.h"

namespace qsx {

// Sets the scroll sizes of `view` for `slideCount` slides: the whole height of
// the slides (at most the largest scroll range there is), and a page and a
// line of one slide.
void SetSlideScrollSizes(ui::ScrollView& view, int32_t slideCount);

}  // namespace qsx
