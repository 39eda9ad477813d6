// One loaded show as the views and the print run hold it (the ViewerDocument
// they talk to): the container it was read from, the parsed show
// (document/parsed_show.h) and the slide renderer that draws it for them
// (document/slide_renderer.h), with one player for every slide as the plug-in
// keeps it. A SlideDrawer (document/slide_drawer.h) draws the same parsed show
// on another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/figure_entry.h"
#include "document/file_prefix.h"
#include "document/parsed_show.h"
#include "document/show_stream.h"
#include "document/slide_renderer.h"
#include "document/viewer_document.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"
#include "player/play_warning.h"
#include "text/text_sink.h"

namespace qsx {

class ShowDocument final : public ViewerDocument {
 public:
  ShowDocument();
  ~ShowDocument();

  // Loads the show at `path`: a plain file or a compound file's show stream.
  uint16_t Load(const std::string& path) override;
  // Loads from `size` bytes at `source`, which stay the caller's.
  uint16_t LoadFromMemory(const uint8_t* source, size_t size);
  // Releases everything that a load built.
  void Clear();
  // The number of slides.
  int32_t GetPageCount(gdi::DeviceContext* dc) override;

  // --- drawing ----------------------------------------------------------------
  // Draws the slides that lie in the region being painted of `dc`, one below
  // the other, slide 0 in `firstSlide` and slide k a k-th of its height lower
  // (a view passes its client area: view/slide_layout.h). 0, or 2 when there
  // is no player or a slide is missing.
  uint16_t DrawSlides(gdi::DeviceContext& dc, const gdi::Rect& firstSlide);
  // Draws slide `page` (1 to the page count) over the printable area of `dc`.
  // 0, or 2 when there is no player or no such slide.
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page) override;
  // Draws slide `index` (from 0) alone into `rect`, as DrawSlides draws each
  // slide. 0, or 2 when there is no player or no such slide.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect);
  // The same with `work` as the slide's work budget instead of one of the
  // document's: the caller sees what the slide took.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                     gdi::WorkBudget& work);
  // The text of slide `index` (from 0): the slide is played as DrawSlide plays
  // it into a slide of `size` on a screen, on a device that only measures, and
  // the lines of its text records go to `sink`. 0, or 2 when there is no player
  // or no such slide.
  uint16_t CollectSlideText(int32_t index, gdi::Size size, text::TextSink& sink);
  // Forgets what drawing kept (the player, the background bitmap, the
  // named-figure flags), as when a view meets a device context without a
  // window.
  void ForgetDrawing();

  // --- the parsed show --------------------------------------------------------
  // The show as loaded, for drawers of their own (empty when nothing is
  // loaded); it stays as it is when the document loads another.
  const std::shared_ptr<const ParsedShow>& Show() const { return show_; }
  bool IsLoaded() const { return !show_->Data().empty(); }
  std::span<const uint8_t> Data() const { return show_->Data(); }
  const std::vector<SlideRecord>& Slides() const { return show_->Slides(); }
  const FigureList* Figures(ShowTableId table) const { return show_->Figures(table); }
  const FigureEntry* FigureAt(ShowTableId table, int32_t position) const {
    return show_->FigureAt(table, position);
  }
  const ShowTable& Table(ShowTableId table) const { return show_->Table(table); }
  std::vector<std::string> FigureNames() const { return show_->FigureNames(); }
  bool HasIndex() const { return show_->HasIndex(); }
  const std::vector<ShowProblem>& Problems() const { return show_->Problems(); }
  uint64_t ProblemsNotKept() const { return show_->ProblemsNotKept(); }
  std::optional<gdi::Size> SlideExtent(int32_t index) const { return show_->SlideExtent(index); }
  // The container the last Load opened, and why it failed.
  const ShowStream& Stream() const { return showStream; }

  // --- prefix tests -----------------------------------------------------------
  // The prefix most recently tested: the show's after a load or
  // CheckFilePrefix, a figure's after CheckFigurePrefix.
  const FilePrefix& Prefix() const { return prefix; }
  // 0 valid, 1 not a show, 4 encrypted, for the loaded show data.
  uint16_t CheckFilePrefix();
  // 0 valid, 1 not a figure (also: absent, or shorter than its prefix and the
  // 10 bytes after it), 4 encrypted. Leaves the figure's prefix in Prefix().
  uint16_t CheckFigurePrefix(const FigureEntry& figure);
  static uint16_t CheckFigurePrefix(const FigureEntry& figure, FilePrefix& figurePrefix) {
    return ParsedShow::CheckFigurePrefix(figure, figurePrefix);
  }

  // --- budgets and what drawing lost -----------------------------------------
  // The largest show data a load takes; larger data fails with status 5.
  void SetDataBudget(uint64_t bytes) { dataBudget = bytes; }
  uint64_t DataBudget() const { return dataBudget; }
  // The pixels that the bitmaps of one slide may take together
  // (SlideRenderer::SetBitmapBudget).
  void SetBitmapBudget(int64_t pixels);
  int64_t BitmapBudgetPixels() const { return bitmapBudget; }
  // The work units that drawing one slide may take.
  void SetWorkBudget(int64_t units);
  int64_t WorkBudgetUnits() const { return workBudget; }
  // Where what the document's drawing loses is reported; null: nowhere.
  void SetWarnings(player::WarningSink* sink);
  // The slides whose last drawing ran out of work, by slide; a slide drawn
  // again within its budget leaves the list.
  const std::vector<WorkOverrun>& Overruns() const;
  // The overrun of the last drawing of slide `index` (from 0); null when it
  // stayed within its budget or was not drawn.
  const WorkOverrun* Overrun(int32_t index) const;

 private:
  uint16_t ReadShow(const std::string& path);
  uint16_t AllocateData(uint64_t size, std::unique_ptr<uint8_t[]>& data);
  uint16_t IndexShowData(std::unique_ptr<uint8_t[]> data, uint32_t size);
  // The document's renderer, made by the first drawing; null when memory for
  // it cannot be had.
  SlideRenderer* Renderer();

  ShowStream showStream;
  std::shared_ptr<const ParsedShow> show_;
  FilePrefix prefix;
  std::unique_ptr<SlideRenderer> renderer_;
  uint64_t dataBudget = kDefaultDataBudget;
  int64_t bitmapBudget = gdi::kPixelBudget;
  int64_t workBudget = gdi::kSlideWorkUnits;
  player::WarningSink* warnings_ = nullptr;
};

}  // namespace qsx
