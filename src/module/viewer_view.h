// The module view that shows shows: it loads a show on the host's request and
// draws it one slide per client-area height, as the plug-in's view does.
#pragma once

#include <memory>

#include "module/generic_viewer_view.h"

namespace qsx {

class ViewerView : public GenericViewerView {
 public:
  // What the host learns from the view-flags message.
  static constexpr uint32_t kViewFlags = 0x88;

  ViewerView();
  ~ViewerView() override;

  // Both make the show on first use and reuse it afterwards; the status is the
  // show's.
  uint16_t LoadShowFromMemory(const uint8_t* data, size_t size) override;
  uint16_t LoadShowFromFile(const char* path) override;
  uint32_t GetViewFlags() override { return kViewFlags; }
  // Prints every slide of the show on `dc` through the print run; 0.
  uint32_t PrintOnDc(printing::PrinterDC& dc) override;

  // None until the first load.
  std::unique_ptr<ShowDocument> show;

 protected:
  // Sets the scroll sizes from the client area and the number of slides, then
  // applies the scroll position.
  void OnPrepareDC(gdi::DeviceContext& dc, ui::PrintInfo* info) override;
  void OnDraw(gdi::DeviceContext& dc) override;

 private:
  // False without memory for a show.
  bool EnsureShow();
};

}  // namespace qsx
