// The presentation of a show: one slide at a time over the whole window,
// fitted into it with the slide's proportions on black; the arrows, Page Up
// and Page Down, the space bar and a click go from slide to slide, Escape
// ends it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/window.h"

namespace qsx {

class ShowDocument;

class PresentationView : public ui::Window {
 public:
  // `show` stays the caller's; `ended` is called (once) when the user leaves.
  PresentationView(ShowDocument& show, int32_t slide, std::function<void(int32_t)> ended);

  int32_t Slide() const { return slide_; }
  // Goes to slide `slide` (from 0) when the show has it.
  void Show(int32_t slide);

  // Where slide `extent` goes, fitted into `area` and centred.
  static ui::Rect Fitted(ui::Rect area, ui::Size extent);

 protected:
  ui::LResult WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;
  void OnPaint() override;

 private:
  ShowDocument& show_;
  int32_t slide_;
  std::function<void(int32_t)> ended_;
};

}  // namespace qsx
