// The loader behind the libraries that only some commands need (libgsf for
// compound files, CUPS for printing), tested here beside its first user, and
// the plug-in library loader of the browser host, which stands on it.
#include "platform/native/loading/shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/npapi/browser_host.h"
#include "platform/npapi/plugin_library.h"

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

TEST(PluginLibraryLoader, LoadsByPathAndRefusesWhatIsNoPlugIn) {
  struct Case {
    const char* name;
    const char* path;
    bool loads;         // the loader opens it
    const char* error;  // what the browser host's refusal must mention
  };
  const Case cases[] = {
      {"no such file", "/nonexistent/libqsx-none.so", false, "/nonexistent/libqsx-none.so"},
      {"a library without the entry points", "libc.so.6", true, "not a plug-in library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto library = npapi::LoadPluginLibrary(c.path, &error);
    EXPECT_EQ(library != nullptr, c.loads) << error;
    if (library != nullptr) {
      EXPECT_NE(library->EntryPoint("strlen"), nullptr);
      EXPECT_EQ(library->EntryPoint("NP_GetEntryPoints"), nullptr);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string refusal;
    EXPECT_EQ(npapi::BrowserHost::Load(c.path, &refusal), nullptr);
    EXPECT_NE(refusal.find(c.error), std::string::npos) << refusal;
  }
}

TEST(PluginLibraryLoader, UnloadsTheLibraryWhenItGoes) {
  // A library of the system that nothing here links.
  const char* path = "libcrypt.so.1";
  ASSERT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), nullptr);
  std::string error;
  auto library = npapi::LoadPluginLibrary(path, &error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->EntryPoint("crypt"), nullptr);
  library.reset();
  EXPECT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace qsx::loading
