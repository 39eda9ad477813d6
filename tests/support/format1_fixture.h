// A format-1 figure played on a trace device at scale 1: an extent of
// 1000 x 1000 in a target of 1100 x 1100, so that the figure point (x, y) lands
// on the device point (x, 1100 - y).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/record_builder.h"

namespace qsx::player {

class Format1Test : public ::testing::Test {
 protected:
  static constexpr gdi::Rect kTarget{0, 0, 1100, 1100};

  static test::Format1Figure Figure() {
    test::Format1Figure f;
    f.Extent(1000, 1000);
    return f;
  }
  void PlayBytes(std::vector<uint8_t> bytes, gdi::Rect rect = kTarget) {
    data = std::move(bytes);
    player.SetFigure(data.data(), static_cast<int32_t>(data.size()));
    status = player.Play(dc.get(), rect, kFormat1);
  }
  void Play(const test::Format1Figure& fig, gdi::Rect rect = kTarget) {
    PlayBytes(fig.Records(), rect);
  }
  // Integer arguments of the traced calls named `call`.
  std::vector<std::vector<int64_t>> Args(const std::string& call) const {
    std::vector<std::vector<int64_t>> out;
    for (const auto& r : log.Calls(call)) out.push_back(r.args);
    return out;
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> out;
    for (const auto& r : log.Records()) out.push_back(r.call);
    return out;
  }

  gdi::TraceLog log;
  std::unique_ptr<gdi::DeviceContext> dc =
      gdi::CreateTraceDC(log, {2000, 2000, 96, gdi::kRcStretchBlt});
  FigurePlayer player;
  std::vector<uint8_t> data;
  uint16_t status = 0xFFFF;
};

}  // namespace qsx::player
