// What the font layer keeps is not reported by a leak check made while the
// process runs (libFuzzer makes one after an input that kept memory).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/leak_checks.h"

namespace qsx::gdi {
namespace {

#if QSX_LEAK_CHECKS
TEST(FontLeaks, ACheckAfterTextIsMeasuredFindsNothing) {
  // The system configuration and a pattern of its own, so that the
  // configuration surely holds a pattern (fontconfig keeps a pattern's elements
  // at an offset, which the leak checker cannot follow). Run alone, as ctest
  // runs it, this test makes the first look-up, which loads this configuration;
  // after other tests the system one is loaded already.
  // A folder of this run's own: a fixed name in the shared temporary folder
  // could be another run's, or another user's.
  std::string folder = testing::TempDir() + "qsx-fonts-leak-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string conf = folder + "/fonts.conf";
  {
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig>\n"
           "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
           "  <selectfont><rejectfont><pattern>\n"
           "    <patelt name=\"scalable\"><bool>false</bool></patelt>\n"
           "  </pattern></rejectfont></selectfont>\n"
           "</fontconfig>\n";
  }
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  LogFont logFont;
  logFont.faceName = "Times New Roman";
  logFont.height = -20;
  const Font font(logFont);
  EXPECT_GT(MeasureText(&font, "Hello").cx, 0);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace qsx::gdi
