// What `qsx print` hands the print run on every platform.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cli/progress.h"
#include "document/show_document.h"

namespace qsx::cli {

// The slides -p names, as the print run sees a document: its page k is the
// k-th slide named. Each page drawn moves the progress line on.
class SlideSelection final : public ViewerDocument {
 public:
  SlideSelection(ShowDocument& show, std::vector<int32_t> slides, Progress& progress)
      : show_(show), slides_(std::move(slides)), progress_(progress) {}

  int32_t GetPageCount(gdi::DeviceContext*) override {
    return static_cast<int32_t>(slides_.size());
  }
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page) override {
    if (page < 1 || page > GetPageCount(nullptr)) return kStatusNoData;
    progress_.Show(page);
    return show_.PrintPage(dc, slides_[static_cast<size_t>(page - 1)]);
  }

 private:
  ShowDocument& show_;
  std::vector<int32_t> slides_;
  Progress& progress_;
};

}  // namespace qsx::cli
