#include "document/show_document.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "platform/gdi/devices.h"

namespace qsx {

namespace {

// Status of the drawing operations.
constexpr uint16_t kDrawn = 0;
constexpr uint16_t kNotDrawn = 2;

// Text is collected from a slide as a screen of this resolution shows it.
constexpr int32_t kTextScreenDpi = 96;

// The show of a document that holds none.
const std::shared_ptr<const ParsedShow>& NoShow() {
  static const std::shared_ptr<const ParsedShow> none = std::make_shared<const ParsedShow>();
  return none;
}

const std::vector<WorkOverrun>& NoOverruns() {
  static const std::vector<WorkOverrun> none;
  return none;
}

}  // namespace

ShowDocument::ShowDocument() : show_(NoShow()) {}

ShowDocument::~ShowDocument() { Clear(); }

uint16_t ShowDocument::Load(const std::string& path) {
  Clear();
  const uint16_t status = ReadShow(path);
  // The stream is closed on every way out: nothing after the read needs it,
  // and a failed load should not keep the file open.
  showStream.Close();
  return status;
}

uint16_t ShowDocument::ReadShow(const std::string& path) {
  if (showStream.Open(path.c_str(), kShowStreamName) == 0) return kStatusCannotOpen;
  uint64_t size = 0;
  if (showStream.GetSize(&size) == 0 || size < kMinimumShowSize) return kStatusNotAShow;
  std::unique_ptr<uint8_t[]> data;
  if (const uint16_t status = AllocateData(size, data); status != kStatusLoaded) return status;
  // A read that fails or delivers fewer bytes than the size leaves bytes of the
  // buffer that were never written: the show cannot be read.
  const auto length = static_cast<uint32_t>(size);
  uint32_t delivered = 0;
  const int32_t read = showStream.Read(data.get(), length, &delivered);
  if (read == 0 || delivered != length) return kStatusCannotOpen;
  return IndexShowData(std::move(data), length);
}

uint16_t ShowDocument::LoadFromMemory(const uint8_t* source, size_t size) {
  Clear();
  if (source == nullptr) return kStatusNoData;
  if (size < kMinimumShowSize) return kStatusNotAShow;
  std::unique_ptr<uint8_t[]> data;
  if (const uint16_t status = AllocateData(size, data); status != kStatusLoaded) return status;
  std::copy(source, source + size, data.get());
  return IndexShowData(std::move(data), static_cast<uint32_t>(size));
}

uint16_t ShowDocument::AllocateData(uint64_t size, std::unique_ptr<uint8_t[]>& data) {
  if (size > dataBudget || size > std::numeric_limits<uint32_t>::max()) return kStatusNoMemory;
  try {
    // Left uninitialised: the read fills it. (A plain new[]: not every
    // standard library the system is built with has make_unique_for_overwrite.)
    data.reset(new uint8_t[static_cast<size_t>(size)]);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  return kStatusLoaded;
}

uint16_t ShowDocument::IndexShowData(std::unique_ptr<uint8_t[]> data, uint32_t size) {
  prefix = FilePrefix::Parse(std::span<const uint8_t>(data.get(), size));
  std::shared_ptr<const ParsedShow> parsed;
  const uint16_t status = ParsedShow::Parse(std::move(data), size, parsed);
  if (status != kStatusLoaded) return status;
  show_ = std::move(parsed);
  return kStatusLoaded;
}

void ShowDocument::Clear() {
  renderer_.reset();
  show_ = NoShow();
}

int32_t ShowDocument::GetPageCount(gdi::DeviceContext* dc) {
  (void)dc;
  return static_cast<int32_t>(show_->Slides().size());
}

SlideRenderer* ShowDocument::Renderer() {
  if (renderer_) return renderer_.get();
  try {
    renderer_ = std::make_unique<SlideRenderer>(show_, SlideRenderer::Continuity::kShowWide);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  renderer_->SetBitmapBudget(bitmapBudget);
  renderer_->SetWorkBudget(workBudget);
  renderer_->SetWarnings(warnings_);
  return renderer_.get();
}

void ShowDocument::SetBitmapBudget(int64_t pixels) {
  bitmapBudget = std::min(pixels, gdi::kPixelBudget);
  if (renderer_) renderer_->SetBitmapBudget(bitmapBudget);
}

void ShowDocument::SetWorkBudget(int64_t units) {
  workBudget = units;
  if (renderer_) renderer_->SetWorkBudget(units);
}

void ShowDocument::SetWarnings(player::WarningSink* sink) {
  warnings_ = sink;
  if (renderer_) renderer_->SetWarnings(sink);
}

const std::vector<WorkOverrun>& ShowDocument::Overruns() const {
  return renderer_ ? renderer_->Overruns() : NoOverruns();
}

const WorkOverrun* ShowDocument::Overrun(int32_t index) const {
  return renderer_ ? renderer_->Overrun(index) : nullptr;
}

void ShowDocument::ForgetDrawing() {
  if (renderer_) renderer_->Reset();
}

uint16_t ShowDocument::DrawSlides(gdi::DeviceContext& dc, const gdi::Rect& firstSlide) {
  SlideRenderer* renderer = Renderer();
  if (renderer == nullptr) return kNotDrawn;
  const std::vector<SlideRecord>& slides = show_->Slides();
  const int64_t height = static_cast<int64_t>(firstSlide.bottom) - firstSlide.top;
  for (size_t k = 0; k < slides.size(); ++k) {
    if (!slides[k].present) return kNotDrawn;
    // Slides far below the first cannot be on any device.
    const int64_t top = firstSlide.top + static_cast<int64_t>(k) * height;
    if (top + height > std::numeric_limits<int32_t>::max()) continue;
    const gdi::Rect rect{firstSlide.left, static_cast<int32_t>(top), firstSlide.right,
                         static_cast<int32_t>(top + height)};
    if (!dc.RectVisible(rect)) continue;  // outside the region being painted
    renderer->DrawSlide(dc, static_cast<int32_t>(k), rect);
  }
  return kDrawn;
}

uint16_t ShowDocument::PrintPage(gdi::DeviceContext& dc, int32_t page) {
  const int32_t width = dc.GetDeviceCaps(gdi::kHorzRes);
  const int32_t height = dc.GetDeviceCaps(gdi::kVertRes);
  SlideRenderer* renderer = Renderer();
  if (renderer == nullptr) return kNotDrawn;
  if (page < 1 || static_cast<size_t>(page) > show_->Slides().size()) return kNotDrawn;
  return renderer->DrawSlide(dc, page - 1, gdi::Rect{0, 0, width, height});
}

uint16_t ShowDocument::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect) {
  SlideRenderer* renderer = Renderer();
  return renderer != nullptr ? renderer->DrawSlide(dc, index, rect) : kNotDrawn;
}

uint16_t ShowDocument::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                 gdi::WorkBudget& work) {
  SlideRenderer* renderer = Renderer();
  return renderer != nullptr ? renderer->DrawSlide(dc, index, rect, SlidePass{.work = &work})
                             : kNotDrawn;
}

uint16_t ShowDocument::CollectSlideText(int32_t index, gdi::Size size, text::TextSink& sink) {
  // Shapes and bitmaps are played as usual, on a device that only measures:
  // text is laid out as it would be on a screen of that size.
  const std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateMeasuringDC(
      gdi::DeviceCaps{size.cx, size.cy, kTextScreenDpi, kTextScreenDpi, gdi::kRcStretchBlt});
  if (!dc) return kNotDrawn;
  SlideRenderer* renderer = Renderer();
  if (renderer == nullptr) return kNotDrawn;
  return renderer->DrawSlide(*dc, index, gdi::Rect{0, 0, size.cx, size.cy},
                             SlidePass{.textSink = &sink, .skipBitmapPixels = true});
}

uint16_t ShowDocument::CheckFilePrefix() {
  const std::span<const uint8_t> data = show_->Data();
  prefix = FilePrefix::Parse(data);
  // A loaded show passed the test; nothing else is loaded.
  return data.empty() ? kStatusNotAShow : kStatusLoaded;
}

uint16_t ShowDocument::CheckFigurePrefix(const FigureEntry& figure) {
  return ParsedShow::CheckFigurePrefix(figure, prefix);
}

}  // namespace qsx
