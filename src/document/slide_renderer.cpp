// The slide driver: draws slides by walking their entry lists and playing the
// figures they name with the document's one figure player.
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "document/show_document.h"
#include "document/slide_entries.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/devices.h"
#include "platform/ui/window_server.h"
#include "player/figure_player.h"

namespace qsx {

namespace {

// Status of the drawing operations.
constexpr uint16_t kDrawn = 0;
constexpr uint16_t kNotDrawn = 2;

// Named figures: the item every linking figure shares, and the figure numbers
// whose own figure is left out when they link to it.
constexpr int16_t kLinkToFirstItem = 1;
constexpr int32_t kFirstOwnFigureLeftOut = 1;  // list positions 1 to 6: figure numbers 2 to 7
constexpr int32_t kLastOwnFigureLeftOut = 6;

// The linked items of a named entry are played without their text, as the
// entry's own figure is from the first named entry on. Taking the flags from
// namedFlags, which changes once the first named entry has played, would draw
// the first paint of a slide differently from every later one.
constexpr int32_t kLinkedItemFlags = player::kPlayNoText;

// Text is collected from a slide as a screen of this resolution shows it.
constexpr int32_t kTextScreenDpi = 96;

// The client rectangle of the window `dc` draws into; false when it draws
// into none.
bool WindowClientRect(gdi::DeviceContext& dc, gdi::Rect* rect) {
  if (dc.Window() == 0) return false;
  return ui::GetClientRect(static_cast<ui::Hwnd>(dc.Window()), rect);
}

}  // namespace

bool ShowDocument::EnsurePlayer() {
  if (player) return true;
  try {
    player = std::make_unique<player::FigurePlayer>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint16_t ShowDocument::DrawSlides(gdi::DeviceContext& dc) {
  if (!EnsurePlayer()) return kNotDrawn;
  gdi::Rect slide;
  if (dc.IsPrinting()) {
    // A printer has no window: each slide is as large as the printable area.
    slide = gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)};
  } else if (!WindowClientRect(dc, &slide)) {
    player.reset();
    return kNotDrawn;
  }
  const int64_t height = static_cast<int64_t>(slide.bottom) - slide.top;
  for (size_t k = 0; k < slides.size(); ++k) {
    if (!slides[k].present) return kNotDrawn;
    // Slides far below the first cannot be on any device.
    const int64_t top = slide.top + static_cast<int64_t>(k) * height;
    if (top + height > std::numeric_limits<int32_t>::max()) continue;
    const gdi::Rect rect{slide.left, static_cast<int32_t>(top), slide.right,
                         static_cast<int32_t>(top + height)};
    if (!dc.RectVisible(rect)) continue;  // outside the region being painted
    figureDrawn = 0;
    DrawEntries(dc, slides[k].bytes, rect, nullptr);
  }
  return kDrawn;
}

uint16_t ShowDocument::PrintPage(gdi::DeviceContext& dc, int32_t page) {
  const int32_t width = dc.GetDeviceCaps(gdi::kHorzRes);
  const int32_t height = dc.GetDeviceCaps(gdi::kVertRes);
  if (!EnsurePlayer()) return kNotDrawn;
  figureDrawn = 0;
  if (page < 1 || static_cast<size_t>(page) > slides.size()) return kNotDrawn;
  const SlideRecord& slide = slides[static_cast<size_t>(page) - 1];
  if (!slide.present) return kNotDrawn;
  DrawEntries(dc, slide.bytes, gdi::Rect{0, 0, width, height}, nullptr);
  return kDrawn;
}

uint16_t ShowDocument::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect) {
  return DrawOneSlide(dc, index, rect, nullptr);
}

uint16_t ShowDocument::CollectSlideText(int32_t index, gdi::Size size, text::TextSink& sink) {
  // Shapes and bitmaps are played as usual, on a device that only measures:
  // text is laid out as it would be on a screen of that size.
  const std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateMeasuringDC(
      gdi::DeviceCaps{size.cx, size.cy, kTextScreenDpi, kTextScreenDpi, gdi::kRcStretchBlt});
  if (!dc) return kNotDrawn;
  return DrawOneSlide(*dc, index, gdi::Rect{0, 0, size.cx, size.cy}, &sink);
}

uint16_t ShowDocument::DrawOneSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                    text::TextSink* textSink) {
  if (!EnsurePlayer()) return kNotDrawn;
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return kNotDrawn;
  const SlideRecord& slide = slides[static_cast<size_t>(index)];
  if (!slide.present) return kNotDrawn;
  figureDrawn = 0;
  DrawEntries(dc, slide.bytes, rect, textSink);
  return kDrawn;
}

// What the figures of one slide share: where and how large the slide is drawn,
// one bitmap budget (a slide costs at most one bitmap of the largest size,
// whatever its figures ask for) and where its text goes.
struct ShowDocument::SlidePass {
  gdi::DeviceContext& dc;
  const gdi::Rect& rect;
  player::BitmapBudget bitmaps;
  text::TextSink* textSink = nullptr;
};

void ShowDocument::DrawEntries(gdi::DeviceContext& dc, std::span<const uint8_t> slide,
                               const gdi::Rect& rect, text::TextSink* textSink) {
  SlidePass pass{dc, rect, player::BitmapBudget(bitmapBudget), textSink};
  SlideEntryWalk walk(slide);
  for (SlideEntry entry; walk.Next(entry);) {
    ShowTableId table;
    if (!EntryFigureTable(entry.kind, &table)) continue;
    if (table == ShowTableId::kNamedFigures) {
      DrawNamedEntry(pass, int32_t{entry.figureNumber} - 1);
    } else {
      DrawTableFigure(pass, table, entry.figureNumber);
    }
    figureDrawn = 1;
  }
}

void ShowDocument::DrawTableFigure(SlidePass& pass, ShowTableId table, int32_t number) {
  const FigureEntry* figure = FigureAt(table, number);
  if (figure == nullptr || CheckFigurePrefix(*figure) != kStatusLoaded) return;
  PlayFigure(pass, *figure, 0);
}

void ShowDocument::DrawNamedEntry(SlidePass& pass, int32_t position) {
  const FigureEntry* figure = FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr) return;
  const int16_t link = figure->link;
  if (link == kLinkToFirstItem) {
    DrawNamedFigure(pass, 0);
    if (position >= kFirstOwnFigureLeftOut && position <= kLastOwnFigureLeftOut) return;
    figureDrawn = 1;
  }
  if (CheckFigurePrefix(*figure) != kStatusLoaded) return;
  namedFlags = static_cast<int16_t>(namedFlags | player::kPlayNoText);
  PlayFigure(pass, *figure, namedFlags);
  if (link > kLinkToFirstItem) DrawNamedFigure(pass, int32_t{link} - 1);
}

void ShowDocument::DrawNamedFigure(SlidePass& pass, int32_t position) {
  const FigureEntry* figure = FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr || CheckFigurePrefix(*figure) != kStatusLoaded) return;
  PlayFigure(pass, *figure, kLinkedItemFlags);
}

void ShowDocument::PlayFigure(SlidePass& pass, const FigureEntry& figure, int32_t flags) {
  // The records follow the prefix and ten further bytes; they must lie inside
  // the show data, which is all the player will read.
  const std::span<const uint8_t> data = Data();
  const std::span<const uint8_t> bytes = figure.Bytes();
  if (bytes.size() < kFigureRecordsOffset || data.empty() || bytes.data() < data.data() ||
      bytes.data() + bytes.size() > data.data() + data.size()) {
    return;
  }
  const size_t length = bytes.size() - kFigureRecordsOffset;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
  player::PlayOptions options;
  options.skipBackground = figureDrawn != 0;
  options.playFlags = flags;
  options.textSink = pass.textSink;
  options.bitmapBudget = &pass.bitmaps;
  player->Play(pass.dc, pass.rect, bytes.subspan(kFigureRecordsOffset, length), prefix.majorVersion,
               options);
}

}  // namespace qsx
