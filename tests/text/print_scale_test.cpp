// How a page shows the view: a screen at any resolution is the view itself; a
// printed page of D dots per inch is the view enlarged D / 96 times.
#include "text/print_scale.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gdi/devices.h"

namespace qsx::text {
namespace {

// The device's printing flag decides the kind of scale, not its resolution: 300 dpi without the
// flag is still a screen. The trace device has a single dpi, so both axes get the same value.
TEST(PrintScale, IsTakenFromTheDeviceContextOfThePage) {
  struct Case {
    gdi::TraceOptions device;
    PrintScale scale;
  };
  const Case cases[] = {
      {{1024, 768, 96}, PrintScale::Screen(96, 96)},
      {{1024, 768, 300}, PrintScale::Screen(300, 300)},
      {{2400, 3200, 300, gdi::kRcStretchBlt, true}, PrintScale::Printed(300, 300)},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    const auto dc = gdi::CreateTraceDC(log, c.device);
    EXPECT_EQ(PrintScale::Of(*dc), c.scale) << c.device.dpi;
  }
  EXPECT_EQ(PrintScale(), PrintScale::Screen(gdi::kViewDpi, gdi::kViewDpi));
}

TEST(PrintScale, APrintedPageEnlargesTheViewAScreenDoesNot) {
  struct Case {
    PrintScale scale;
    double pointSizeFactor;
    double inchesFactor;
    int32_t viewHeight;  // of 18 view units
    int32_t viewWidth;   // of 20,000
  };
  // Point size and height follow the vertical resolution, inches and width the horizontal one.
  // Printed(300, 600) turns 18 units into 18 x 600 / 96 = 112.5, rounded to 113, and 20,000 into
  // 20,000 x 300 / 96 = 62,500.
  const Case cases[] = {
      {PrintScale::Screen(96, 96), 1.0, 1.0, 18, 20000},
      {PrintScale::Screen(300, 600), 1.0, 1.0, 18, 20000},
      {PrintScale::Printed(96, 96), 1.0, 1.0, 18, 20000},
      {PrintScale::Printed(300, 600), 96.0 / 600, 96.0 / 300, 113, 62500},
      {PrintScale::Printed(72, 150), 96.0 / 150, 96.0 / 72, 28, 15000},
      // A page that reports no resolution is taken as the view.
      {PrintScale::Printed(0, 0), 1.0, 1.0, 18, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale.DpiX() << " x " << c.scale.DpiY()
                                      << (c.scale.Printing() ? " printed" : ""));
    EXPECT_DOUBLE_EQ(c.scale.PointSizeFactor(), c.pointSizeFactor);
    EXPECT_DOUBLE_EQ(c.scale.InchesFactor(), c.inchesFactor);
    EXPECT_EQ(c.scale.ViewHeight(18), c.viewHeight);
    EXPECT_EQ(c.scale.ViewWidth(20000), c.viewWidth);
  }
}

// A screen gives an inactive layout even at 300 dpi. On paper the height passed in is kept as it
// is, and the ratios carry the resolution: 300 / 96 = 3.125 across and 600 / 96 = 6.25 down.
TEST(PrintScale, FontsOnAPrintedPageAreLaidOutAsOnTheView) {
  EXPECT_FALSE(PrintScale::Screen(300, 300).FontLayout(-40).Active());
  const gdi::ViewLayout layout = PrintScale::Printed(300, 600).FontLayout(-40);
  EXPECT_TRUE(layout.Active());
  EXPECT_EQ(layout.height, -40);
  EXPECT_DOUBLE_EQ(layout.unitsPerPixelX, 300.0 / 96);
  EXPECT_DOUBLE_EQ(layout.unitsPerPixelY, 600.0 / 96);
}

// Only a printed scale forgives a tiny shortfall, in either sign; 19.99 is too far off and still
// becomes 19. A screen cuts plainly, and a value too large for 32 bits is held at INT32_MAX.
TEST(PrintScale, PrintedValuesAHairBelowAWholeNumberAreThatNumber) {
  EXPECT_EQ(PrintScale::Printed(300, 300).Truncate(19.9999999), 20);
  EXPECT_EQ(PrintScale::Printed(300, 300).Truncate(-19.9999999), -20);
  EXPECT_EQ(PrintScale::Printed(300, 300).Truncate(19.99), 19);
  EXPECT_EQ(PrintScale::Screen(300, 300).Truncate(19.9999999), 19);
  EXPECT_EQ(PrintScale::Screen(96, 96).Truncate(1e300), INT32_MAX);
}

}  // namespace
}  // namespace qsx::text
