#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/format1_fixture.h"

namespace qsx::player {
namespace {

using test::Format1Figure;

TEST_F(Format1Test, Dump) {
  Format1Figure f = Figure();
  f.ColorMap(16, {{255, 0, 0}, {0, 255, 0}});
  f.Fill(0, 16).LineColor(17);
  f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
  f.Rectangle({100, 100}, {200, 200});
  f.Ellipse({500, 500}, {100, 50}, 0, 180);
  f.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});
  const uint8_t text[] = {'H', 'i', 0x0D, 'x'};
  f.Text({100, 900}, {900, 100}, text);
  Play(f);
  for (auto& l : log.Lines()) std::printf("%s\n", l.c_str());
}

}  // namespace
}  // namespace qsx::player
