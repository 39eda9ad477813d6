#include "player/figure_player.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>

#include "player/figure_play.h"
#include "player/format1_player.h"
#include "player/format2_player.h"

namespace qsx::player {

namespace {

// Attaches a work budget to a device context for one play, so that the
// figure's drawing calls are charged to it (on the memory device contexts made
// from it too), and puts back the one it had.
class AttachedWork {
 public:
  AttachedWork(gdi::DeviceContext& dc, gdi::WorkBudget* budget)
      : dc_(dc), previous_(dc.GetWorkBudget()) {
    if (budget != nullptr) dc.SetWorkBudget(budget);
  }
  ~AttachedWork() { dc_.SetWorkBudget(previous_); }
  AttachedWork(const AttachedWork&) = delete;
  AttachedWork& operator=(const AttachedWork&) = delete;

 private:
  gdi::DeviceContext& dc_;
  gdi::WorkBudget* previous_;
};

}  // namespace

FigurePlayer::FigurePlayer() = default;

// The palette objects and the background bitmap are owned members and go with
// the player.
FigurePlayer::~FigurePlayer() = default;

uint16_t FigurePlayer::Draw(gdi::DeviceContext* context, const gdi::Rect& rect, uint32_t format,
                            gdi::Size* /*extent*/) {
  const auto recordGeneration = static_cast<int32_t>(format);
  if (context == nullptr) {
    return recordGeneration == kFormat1 || recordGeneration == kFormat2 ? kPlayed
                                                                        : kUnknownGeneration;
  }
  return Play(*context, rect, lastRecords_, recordGeneration, PlayOptions{});
}

void FigurePlayer::GetExtent(gdi::DeviceContext* /*dc*/, gdi::Size* size) {
  if (size != nullptr) *size = gdi::Size{0, 0};
}

uint16_t FigurePlayer::Play(gdi::DeviceContext& dc, const gdi::Rect& rect,
                            std::span<const uint8_t> records, int32_t generation,
                            const PlayOptions& options) {
  // A figure's length is a 32-bit value; nothing beyond it is read.
  records = records.first(
      std::min<size_t>(records.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  lastRecords_ = records;
  if (generation != kFormat1 && generation != kFormat2) return kUnknownGeneration;

  BitmapBudget ownBudget;
  const text::PrintScale page = options.page != nullptr ? *options.page : text::PrintScale::Of(dc);
  const AttachedWork work(dc, options.workBudget);
  const PlaySetup setup{dc,
                        rect,
                        records,
                        generation,
                        options,
                        options.bitmapBudget != nullptr ? *options.bitmapBudget : ownBudget,
                        dc.GetWorkBudget(),
                        options.backgrounds != nullptr ? *options.backgrounds : backgroundCache_,
                        page,
                        carry_};
  if (generation == kFormat2) {
    Format2Player(setup).Play();
  } else {
    Format1Player(setup).Play();
  }
  return kPlayed;
}

}  // namespace qsx::player
