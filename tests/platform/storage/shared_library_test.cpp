// The loader behind the libraries that only some commands need (libgsf for
// compound files, CUPS for printing); tested here, beside its first user.
#include "platform/native/loading/shared_library.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qsx::loading {
namespace {

TEST(SharedLibraryTest, FindsFunctionsAndSaysWhatIsMissing) {
  struct Case {
    const char* name;
    const char* soname;
    const char* function;
    bool found;
    const char* errorNames;  // what the error must mention
  };
  const Case cases[] = {
      {"present", "libc.so.6", "strlen", true, ""},
      {"no such library", "libqsx-no-such-library.so.1", "strlen", false,
       "libqsx-no-such-library.so.1"},
      {"no such function", "libc.so.6", "qsx_no_such_function", false, "qsx_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedLibrary library(c.soname);
    size_t (*length)(const char*) = nullptr;
    library.Find(length, c.function);
    EXPECT_EQ(library.Ok(), c.found);
    EXPECT_EQ(length != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(length("four"), 4u);
      EXPECT_TRUE(library.Error().empty());
    } else {
      EXPECT_NE(library.Error().find(c.errorNames), std::string::npos) << library.Error();
    }
  }
}

TEST(SharedLibraryTest, TheFirstMissingFunctionIsTheOneReported) {
  SharedLibrary library("libc.so.6");
  size_t (*function)(const char*) = nullptr;
  library.Find(function, "qsx_first_missing");
  library.Find(function, "qsx_second_missing");
  library.Find(function, "strlen");  // found, and Ok() stays false
  EXPECT_NE(function, nullptr);
  EXPECT_FALSE(library.Ok());
  EXPECT_NE(library.Error().find("qsx_first_missing"), std::string::npos) << library.Error();
}

}  // namespace
}  // namespace qsx::loading
