#include "plugin/file_location.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "support/case_name.h"

namespace qsx {
namespace {

struct LocationCase {
  const char* location;
  std::string decoded;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << '"' << c.location << '"'; }

// Locations live in heap buffers of exactly their size, so that the address
// sanitizer sees any read past the NUL.
std::unique_ptr<char[]> Buffer(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer;
}

class DecodeFileLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(DecodeFileLocationTest, DecodesAndRewritesTheLocation) {
  const LocationCase& c = GetParam();
  auto location = Buffer(c.location);
  const auto result = DecodeFileLocation(location.get());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, c.decoded);
  EXPECT_EQ(std::string(location.get()), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, DecodeFileLocationTest,
    ::testing::Values(LocationCase{"C|/My%20Shows/demo.qsx", "C:/My Shows/demo.qsx"},
                      LocationCase{"C|/shows/demo.qsx", "C|/shows/demo.qsx"},  // no "%": bar kept
                      LocationCase{"/tmp/plain.qsx", "/tmp/plain.qsx"}, LocationCase{"", ""},
                      LocationCase{"a%2541b", "aAb"},  // the decoded "%" starts the next escape
                      LocationCase{"%2525", ""},       // "%25", then "%", then a bare "%" vanishes
                      LocationCase{"a%zzb", "ab"},     // no digit: value 0, the escape vanishes
                      LocationCase{"a%00b", "ab"},
                      LocationCase{"a%4zb", std::string("a\x04"
                                                        "b")},  // one digit read
                      LocationCase{"C|/x|y%20z", "C:/x|y z"},   // only the first bar
                      LocationCase{"%00", ""}, LocationCase{"%41%42%43", "ABC"},
                      LocationCase{"%4a%4A", "JJ"}, LocationCase{"%ff", "\xff"},
                      LocationCase{"C%7C/x", "C:/x"},  // a decoded bar is replaced too
                      LocationCase{"a% 4b", std::string("a\x04"
                                                        "b")},  // white space before the digits
                      LocationCase{"a%  b", "ab"},
                      // Fewer than two bytes after the "%": the digits that are there.
                      LocationCase{"ab%", "ab"}, LocationCase{"ab%4", std::string("ab\x04")},
                      LocationCase{"ab%25", "ab"},  // decodes to a trailing "%", which vanishes
                      // A sign is not a digit.
                      LocationCase{"a%+4b", "ab"}, LocationCase{"a%-1b", "ab"},
                      // Decoded "%" signs chain through the escapes after them.
                      LocationCase{"%252541", "A"},
                      LocationCase{"x%25%2541y%25", "x541y"}),  // "%%2" reads no digit and vanishes
    [](const ::testing::TestParamInfo<LocationCase>& info) {
      return test::CaseName(info.param.location);
    });

TEST(DecodeFileLocation, NeverReadsPastTheTerminator) {
  // Bytes after the NUL must not come into the result.
  char buffer[] = {'a', '%', '\0', 'X', 'Y', 'Z', '\0'};
  const auto result = DecodeFileLocation(buffer);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "a");
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(buffer[3], 'X');
}

TEST(DecodeFileLocation, DecodesLongLocationsWhole) {
  // Many escapes, and a chain of decoded "%" signs as long as the text allows.
  std::string escapes;
  for (int i = 0; i < 200000; ++i) escapes += "%41";
  auto location = Buffer(escapes);
  auto result = DecodeFileLocation(location.get());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::string(200000, 'A'));

  std::string chain = "%25";
  for (int i = 0; i < 200000; ++i) chain += "25";
  chain += "41|";
  location = Buffer(chain);
  result = DecodeFileLocation(location.get());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "A:");
  EXPECT_STREQ(location.get(), "A:");
}

TEST(DecodeFileLocation, NullLocationGivesNothing) {
  EXPECT_FALSE(DecodeFileLocation(nullptr).has_value());
}

}  // namespace
}  // namespace qsx
