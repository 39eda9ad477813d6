/*
 * Builds small format-2 records, plays figures on a device context and picks answers out of the
 * trace log. The plays of a test share one player, log and warning list, so a query sees whatever
 * has gathered since PlayRecords last cleared the log and the warnings. The player itself is not
 * reset here between plays.
 */
#include "support/player_fixture.h"

#include <utility>

#include "player/transform.h"

namespace qsx::test {

Rec PenColor(gdi::ColorRef color) { return Rec(player::kRecPenColor).Color(color); }

Rec FillColor(gdi::ColorRef color) { return Rec(player::kRecFill).U8(0).Color(color); }

Rec ImageState(uint32_t flags) { return Rec(player::kRecImageState).U8(0).U32(flags); }

Rec TextInFrame(int16_t ax, int16_t ay, int16_t bx, int16_t by, const Obj& header) {
  return Rec(player::kRecTextInFrame).Object(header).Point(ax, ay).Point(bx, by);
}

Rec Marker() { return Polyline(Obj(), {{0, 0}, {1, 1}}); }

Rec Square() { return Polyline(Obj(player::kObjectClosed), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}); }

void PlayerTest::PlayRecords(std::vector<uint8_t> records, int32_t generation,
                             const gdi::Rect& rect) {
  // Cleared here and not in PlayRecordsOn, so plays called there directly add their warnings to
  // those of the last PlayRecords.
  log.Clear();
  warnings.Clear();
  PlayRecordsOn(*dc, std::move(records), generation, rect);
}

void PlayerTest::PlayRecordsOn(gdi::DeviceContext& device, std::vector<uint8_t> records,
                               int32_t generation, const gdi::Rect& rect) {
  data = std::move(records);
  status = player.Play(device, rect, data, generation, options);
}

std::vector<std::vector<int64_t>> PlayerTest::Args(const std::string& call) const {
  std::vector<std::vector<int64_t>> out;
  for (const auto& r : log.Calls(call)) out.push_back(r.args);
  return out;
}

std::vector<std::string> PlayerTest::CallNames() const {
  std::vector<std::string> out;
  for (const auto& r : log.Records()) out.push_back(r.call);
  return out;
}

bool PlayerTest::MarkerDrawn() const {
  for (const auto& r : log.Records()) {
    // Only the start is compared, because the traced line goes on after the bar with the objects
    // in force.
    if (r.line.rfind(kMarkerLine, 0) == 0) return true;
  }
  return false;
}

std::string PlayerTest::SquareObjects() const {
  const auto polygons = log.Calls("Polygon");
  if (polygons.empty()) return "";
  const std::string& line = polygons.back().line;
  const size_t bar = line.find(" | ");
  // Skips the three characters of the separator: a line ending in " | pen 0 1 #ff0000 brush
  // #000000" gives "pen 0 1 #ff0000 brush #000000".
  return bar == std::string::npos ? "" : line.substr(bar + 3);
}

std::vector<int64_t> PlayerTest::LastArgs(const std::string& call) const {
  const auto calls = log.Calls(call);
  // The empty list is answered first, since back() on it would be undefined.
  return calls.empty() ? std::vector<int64_t>{} : calls.back().args;
}

std::vector<player::WarningKind> PlayerTest::WarningKinds() const {
  std::vector<player::WarningKind> kinds;
  for (const player::PlayWarning& w : warnings.Warnings()) kinds.push_back(w.kind);
  return kinds;
}

Format2Figure Format2Test::Figure(Box box) {
  Format2Figure f;
  f.Header(box);
  return f;
}

Format1Figure Format1Test::Figure() {
  Format1Figure f;
  f.Extent(1000, 1000);
  return f;
}

}  // namespace qsx::test
