// The work budget on the device context: calls are charged by what a device
// pays for them, only for what can be seen, as on the reference slide; a spent
// budget lets no call through.
#include "platform/gdi/work_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// A trace device of the reference slide's size with a budget attached.
struct Charged {
  explicit Charged(int64_t units = kUnlimited, Size size = kReferenceSlide)
      : work(units, size), dc(CreateTraceDC(log, {size.cx, size.cy, 96, kRcStretchBlt})) {
    dc->SetWorkBudget(&work);
  }
  TraceLog log;
  WorkBudget work;
  std::unique_ptr<DeviceContext> dc;
};

// The star polygon {n/k} with k just below n/2: every edge meets almost every
// other, centred at (cx, cy).
std::vector<Point> Star(int n, double cx, double cy, double radius) {
  std::vector<Point> points;
  const int k = n / 2 - 1;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) * k / n;
    points.push_back(Point{static_cast<int32_t>(std::lround(cx + radius * std::cos(a))),
                           static_cast<int32_t>(std::lround(cy + radius * std::sin(a)))});
  }
  return points;
}

double PolygonUnits(std::span<const Point> points, Size size = kReferenceSlide) {
  Charged c(kUnlimited, size);
  SelectionGuard<Pen> pen(*c.dc, std::make_unique<Pen>(kPsNull, 1, 0));
  c.dc->Polygon(points);
  return c.work.Used();
}

TEST(WorkBudget, ASpentBudgetLetsNoCallThrough) {
  Charged c;
  const Point line[] = {{0, 0}, {100, 100}};
  ASSERT_TRUE(c.dc->Polyline(line));
  const double one = c.work.Used();

  Charged small(static_cast<int64_t>(2.5 * one));
  EXPECT_TRUE(small.dc->Polyline(line));
  EXPECT_TRUE(small.dc->Polyline(line));
  EXPECT_FALSE(small.dc->Polyline(line));
  EXPECT_TRUE(small.work.Spent());
  // Even a call cheaper than what is left: the budget stays spent.
  EXPECT_FALSE(small.dc->FillRect(Rect{0, 0, 1, 1}, Brush(0)));
  EXPECT_EQ(small.dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, DibView{}, kDibRgbColors, kSrcCopy), 0);
  EXPECT_FALSE(small.dc->TextOut(0, 0, "refused"));
  EXPECT_EQ(small.dc->GetTextExtent("refused"), Size{});
  EXPECT_EQ(small.log.Calls("Polyline").size(), 2u);
  EXPECT_EQ(small.log.Calls("FillRect").size(), 0u);
  EXPECT_EQ(small.log.Calls("TextOut").size(), 0u);
  // Settings and selections still change.
  small.dc->SetTextColor(0x123456);
  EXPECT_EQ(small.dc->GetTextColor(), 0x123456u);
  // What was taken is what the two calls cost; the third is the refusal.
  EXPECT_DOUBLE_EQ(small.work.Used(), 2 * one);
  EXPECT_EQ(small.work.Taken().calls, 2);
  EXPECT_EQ(small.work.Refused().calls, 1);
}

// Rows painted together cost and reach the device as a FillRect of each row
// would: the rows before the refused one are painted, none after it.
TEST(WorkBudget, RowsTogetherAreChargedRowByRow) {
  std::vector<ColorRef> colors;
  for (uint32_t i = 0; i < 40; ++i) colors.push_back(Rgb(static_cast<uint8_t>(i * 6), 9, 200));
  constexpr Point kMoved{-15, 230};
  constexpr int32_t kLeft = -30, kRight = 500, kTop = -20;
  Charged one;
  one.dc->SetViewportOrg(kMoved);
  for (size_t i = 0; i < colors.size(); ++i) {
    const int32_t y = kTop + static_cast<int32_t>(i);
    ASSERT_TRUE(one.dc->FillRect(Rect{kLeft, y, kRight, y + 1}, Brush(colors[i])));
  }
  Charged together;
  together.dc->SetViewportOrg(kMoved);
  EXPECT_EQ(together.dc->FillRows(kLeft, kRight, kTop, colors), colors.size());
  EXPECT_DOUBLE_EQ(together.work.Used(), one.work.Used());
  EXPECT_EQ(together.log.Lines(), one.log.Lines());

  // A budget for 17 and a half rows paints 17 of them.
  const double row = one.work.Used() / static_cast<double>(colors.size());
  Charged cut(static_cast<int64_t>(std::ceil(17.5 * row)));
  cut.dc->SetViewportOrg(kMoved);
  EXPECT_EQ(cut.dc->FillRows(kLeft, kRight, kTop, colors), 17u);
  const std::vector<std::string> all = one.log.Lines();
  EXPECT_EQ(cut.log.Lines(), std::vector<std::string>(all.begin(), all.begin() + 17));
  EXPECT_EQ(cut.work.Taken().calls, 17);
  EXPECT_EQ(cut.work.Refused().calls, 1);
  EXPECT_EQ(cut.dc->FillRows(kLeft, kRight, kTop, colors), 0u);
}

TEST(WorkBudget, MemoryDeviceContextsChargeTheSameBudget) {
  Charged c;
  auto memory = c.dc->CreateCompatibleDC();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->GetWorkBudget(), &c.work);
  auto bitmap = memory->CreateCompatibleBitmap(200, 100);
  ASSERT_NE(bitmap, nullptr);
  memory->SelectBitmap(bitmap.get());
  const double before = c.work.Used();
  memory->FillRect(Rect{0, 0, 200, 1}, Brush(0));
  EXPECT_GT(c.work.Used(), before);
  memory->SelectBitmap(nullptr);
}

// Only what lies in the visible part costs more than the call: a shape far
// off the device costs no rows and no pixels, and a line thrown millions of
// pixels away costs the dashes of its visible part.
TEST(WorkBudget, OnlyWhatCanBeSeenIsPaidFor) {
  const Point inside[] = {{100, 100}, {900, 100}, {900, 700}, {100, 700}};
  const Point above[] = {{100, -900}, {900, -900}, {900, -100}, {100, -100}};
  Charged on, off;
  on.dc->Polygon(inside);
  off.dc->Polygon(above);
  EXPECT_GT(on.work.Taken().edgeRows, 0);
  EXPECT_GT(on.work.Taken().pixels, 0);
  EXPECT_EQ(off.work.Taken().edgeRows, 0);
  EXPECT_EQ(off.work.Taken().pixels, 0);
  EXPECT_LT(off.work.Used(), on.work.Used() / 10);

  // A dotted line from the middle to just past the right edge, and one that
  // goes on for four million pixels.
  auto dotted = [](int32_t reach) {
    Charged c;
    SelectionGuard<Pen> pen(*c.dc, std::make_unique<Pen>(kPsDot, 1, 0));
    const Point line[] = {{512, 384}, {512 + reach, 384}};
    c.dc->Polyline(line);
    return c.work.Taken().dashes;
  };
  const double near = dotted(600);
  EXPECT_GT(near, 0);
  EXPECT_NEAR(dotted(4'000'000), near, near * 0.05);
}

// An ordered rasteriser pays for every pair of edges on a row, so stars whose
// edges all meet cost the square of their points; beyond the crowded bound a
// device fills them row by row, and they cost their edges and rows.
TEST(WorkBudget, OutlinesCostAsTheirRasteriserPays) {
  const std::vector<Point> star100 = Star(100, 512, 384, 300);
  const std::vector<Point> star200 = Star(200, 512, 384, 300);
  EXPECT_GT(PolygonUnits(star200) / PolygonUnits(star100), 3.0);

  const std::vector<Point> star2000 = Star(2000, 512, 384, 300);
  const std::vector<Point> star4000 = Star(4000, 512, 384, 300);
  const double ratio = PolygonUnits(star4000) / PolygonUnits(star2000);
  EXPECT_GT(ratio, 1.0);
  EXPECT_LT(ratio, 2.5);
}

// Rows and pixels count as on the reference slide: the same drawing on a
// device twice as large costs about the same.
TEST(WorkBudget, ASlideCostsTheSameAtEverySize) {
  struct Case {
    const char* name;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"a rectangle", {{100, 100}, {900, 100}, {900, 700}, {100, 700}}},
      {"a sparse star", Star(100, 512, 384, 300)},
      {"a crowded star", Star(2000, 512, 384, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point> doubled;
    for (const Point& p : c.points) doubled.push_back(Point{2 * p.x, 2 * p.y});
    const double reference = PolygonUnits(c.points);
    EXPECT_NEAR(PolygonUnits(doubled, Size{2048, 1536}), reference, reference * 0.1);
  }
}

}  // namespace
}  // namespace qsx::gdi
