// Figures played by the figure player, for the player's tests: a trace device,
// the player, the options given to every play, what the plays lost, the
// records of the last one; and the format-2 records that the cases are built
// from. A case asserts what reaches the device (the trace) and what the player
// reports (its warnings):
//
//   TEST_F(Format2Test, PenColourIsKept) {
//     Format2Figure f = Figure();
//     f.Add(PenColor(kRed)).Add(Square());
//     Play(f);
//     EXPECT_EQ(SquareObjects(), "pen 0 1 #ff0000 brush #000000");
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "support/record_builder.h"

namespace qsx::test {

// Scale 1 in both generations: a figure of 1000 x 1000 in a target of
// 1100 x 1100 (a tenth of the height is margin), so that the figure point
// (x, y) lands on the device point (x, 1100 - y).
inline constexpr Box kUnitBox{0, 0, 1000, 1000};
inline constexpr gdi::Rect kUnitTarget{0, 0, 1100, 1100};

inline constexpr gdi::ColorRef kRed = 0x0000FF;
inline constexpr gdi::ColorRef kGreen = 0x00FF00;
inline constexpr gdi::ColorRef kBlue = 0xFF0000;
inline constexpr gdi::ColorRef kBlack = 0x000000;

// --- format-2 records -------------------------------------------------------
Rec PenColor(gdi::ColorRef color);
// A solid fill of the shapes.
Rec FillColor(gdi::ColorRef color);
// Record 57 with its flags (ImageFlagBits); it draws the background.
Rec ImageState(uint32_t flags = 0);
// A text object in a frame (record 29): its frame shows where its transform
// put it.
Rec TextInFrame(int16_t ax, int16_t ay, int16_t bx, int16_t by, const Obj& header = Obj());
// A short line from (0, 0) to (1, 1), traced as kMarkerLine at scale 1: the
// records before it did not end the figure when it is drawn.
Rec Marker();
inline constexpr const char* kMarkerLine = "Polyline 2 0,1100 1,1099 |";
// A closed square (0, 0) to (10, 10): traced as a Polygon with the pen and the
// brush in force (SquareObjects).
Rec Square();

// A figure player on a trace device of 2000 x 2000 pixels at 96 dpi.
class PlayerTest : public ::testing::Test {
 protected:
  // Plays `records` of `generation` into `rect` of the trace device with
  // `options`; `log` then holds the calls of this play alone, `data` the
  // records and `status` the answer.
  void PlayRecords(std::vector<uint8_t> records, int32_t generation,
                   const gdi::Rect& rect = kUnitTarget);
  // The same on another device context (an image, a printer); the log is left
  // as it is.
  void PlayRecordsOn(gdi::DeviceContext& device, std::vector<uint8_t> records, int32_t generation,
                     const gdi::Rect& rect = kUnitTarget);

  // Integer arguments of the traced calls named `call`; the names of all calls.
  std::vector<std::vector<int64_t>> Args(const std::string& call) const;
  std::vector<std::string> CallNames() const;
  // Whether the marker was drawn (see Marker).
  bool MarkerDrawn() const;
  // The objects in force of the last square drawn ("pen 0 1 #000000 brush
  // #ffffff"); empty when none was.
  std::string SquareObjects() const;
  // The points (x, y, x, y ...) of the last call named `call`; empty when
  // there was none.
  std::vector<int64_t> LastArgs(const std::string& call) const;
  // The kinds of what the plays since the last PlayRecords lost, in order.
  std::vector<player::WarningKind> WarningKinds() const;

  gdi::TraceLog log;
  std::unique_ptr<gdi::DeviceContext> dc =
      gdi::CreateTraceDC(log, {2000, 2000, 96, gdi::kRcStretchBlt});
  player::FigurePlayer player;
  // What the plays lost; every play of the fixture reports here.
  player::WarningList warnings;
  // Given to every play of the fixture (with `warnings`).
  player::PlayOptions options{.warnings = &warnings};
  std::vector<uint8_t> data;
  uint16_t status = 0xFFFF;
};

// Format-2 figures, of kUnitBox unless a case says otherwise.
class Format2Test : public PlayerTest {
 protected:
  static Format2Figure Figure(Box box = kUnitBox);
  void PlayBytes(std::vector<uint8_t> records, const gdi::Rect& rect = kUnitTarget) {
    PlayRecords(std::move(records), player::kFormat2, rect);
  }
  void Play(const Format2Figure& figure, const gdi::Rect& rect = kUnitTarget) {
    PlayBytes(figure.Records(), rect);
  }
};

// Format-1 figures, of an extent of 1000 x 1000 unless a case says otherwise.
class Format1Test : public PlayerTest {
 protected:
  static constexpr gdi::Rect kTarget = kUnitTarget;
  static Format1Figure Figure();
  void PlayBytes(std::vector<uint8_t> records, const gdi::Rect& rect = kTarget) {
    PlayRecords(std::move(records), player::kFormat1, rect);
  }
  void Play(const Format1Figure& figure, const gdi::Rect& rect = kTarget) {
    PlayBytes(figure.Records(), rect);
  }
};

}  // namespace qsx::test
