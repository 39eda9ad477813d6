// Identification of the module by a view-manager host, and the application
// objects behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "module/generic_viewer_app.h"
#include "module/viewer_module_app.h"
#include "platform/ui/headless_window_server.h"
#include "resources/string_table.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx::test {
namespace {

// A value that appears in no expected field, so a byte that still reads 0xCC after Identify was
// not written.
constexpr uint8_t kUntouched = 0xCC;

// A name shorter than 16 bytes gets its NUL from the zeroed block; one of 16 or more would fill
// the field and leave none.
Bytes Request(const std::string& name, uint16_t version) {
  Bytes request(ModuleRequest::kSize, 0);
  std::memcpy(request.data(), name.data(), std::min<size_t>(name.size(), 16));
  SetU16(request, ModuleRequest::kVersion, version);
  SetU32(request, ModuleRequest::kHostValue, 0x12345678);
  return request;
}

// Reads up to the first NUL, so use it only on a block that Identify has filled: in one still full
// of kUntouched there is no NUL to stop at.
std::string NameAt(const Bytes& info, size_t offset) {
  return std::string(reinterpret_cast<const char*>(info.data() + offset));
}

// The application is held as a function and not as a pointer to an object, so it is looked up when
// the test runs and not while the suite's parameters are being set up.
struct IdentityCase {
  const char* label;
  GenericViewerApp* (*app)();
  const char* product;
  const char* company;
  uint16_t codes[2];
};

GenericViewerApp* LibraryApp() { return CurrentApplication(); }
// The static object is made on the first call and lasts until the program ends. Making it does not
// change what CurrentApplication returns.
GenericViewerApp* GenericApp() {
  static GenericViewerApp app;
  return &app;
}

class IdentifyTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentifyTest, FillsNamesWordAndFormatCodes) {
  const IdentityCase& c = GetParam();
  const Bytes request = Request("ViewMgr 3", 3);
  // Eight spare bytes follow the reply, so that a write past its end shows at offset 96 instead of
  // leaving the block.
  Bytes info(ModuleInfo::SizeFor(2) + 8, kUntouched);
  ASSERT_EQ(c.app()->Identify(request.data(), info.data()), kIdentified);
  EXPECT_EQ(NameAt(info, 0), c.product);
  EXPECT_EQ(NameAt(info, 40), c.company);
  // lstrcpyn writes the name and its NUL and nothing after them.
  EXPECT_EQ(info[std::strlen(c.product) + 1], kUntouched);
  // After the two 40-byte names the fields are packed without padding: a word at 80, a 32-bit
  // value at 82 and a word at 86. From 88 on each format takes four bytes, its code and then the
  // word 2, so the second code is at 88 + 4 = 92 and the last word ends at 96.
  EXPECT_EQ(GetU16(info, 80), 1);
  EXPECT_EQ(GetU32(info, 82), 0u);
  EXPECT_EQ(GetU16(info, 86), 2);
  EXPECT_EQ(GetU16(info, 88), c.codes[0]);
  EXPECT_EQ(GetU16(info, 90), 2);
  EXPECT_EQ(GetU16(info, 92), c.codes[1]);
  EXPECT_EQ(GetU16(info, 94), 2);
  EXPECT_EQ(info[96], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Apps, IdentifyTest,
    ::testing::Values(
        IdentityCase{
            "library", LibraryApp, "Slidewright Show Viewer", "Ondrix Corp.", {0x060E, 0x0613}},
        IdentityCase{"generic", GenericApp, "Generic Viewer", "Ondrix Corp.", {0x0710, 0x0713}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Identify, RefusesOtherInterfacesAndVersionsWithoutWriting) {
  std::vector<std::pair<std::string, Bytes>> requests;
  const std::string name = "ViewMgr 3";
  // One character is spoilt at a time, from "_iewMgr 3" to "ViewMgr _", so a comparison that skips
  // any position, the final digit included, would let one of these requests through.
  for (size_t k = 0; k < name.size(); ++k) {
    std::string other = name;
    other[k] = '_';
    requests.emplace_back("'" + other + "'", Request(other, 3));
  }
  requests.emplace_back("lower case", Request("viewmgr 3", 3));
  requests.emplace_back("longer", Request("ViewMgr 3 ", 3));
  requests.emplace_back("shorter", Request("ViewMgr ", 3));
  requests.emplace_back("empty", Request("", 3));
  requests.emplace_back("version 4", Request(name, 4));
  requests.emplace_back("version 2", Request(name, 2));
  // The low byte of 0x0103 is 3, so this one catches a check that looks at less than the whole
  // version word.
  requests.emplace_back("version 0x0103", Request(name, 0x0103));
  // A name that fills the field without its NUL matches nothing.
  Bytes unterminated = Request("ViewMgr 3", 3);
  // Nine characters of name and seven of 'x' make up all 16 bytes, overwriting the zeros that
  // ended the name.
  std::memset(unterminated.data() + 9, 'x', 7);
  requests.emplace_back("no NUL in the field", unterminated);

  for (const auto& [label, request] : requests) {
    SCOPED_TRACE(label);
    Bytes info(ModuleInfo::SizeFor(2), kUntouched);
    EXPECT_EQ(CurrentApplication()->Identify(request.data(), info.data()), kNotIdentified);
    EXPECT_EQ(info, Bytes(ModuleInfo::SizeFor(2), kUntouched));
  }
}

TEST(Identify, MissingRequestOrInfoIsRefused) {
  const Bytes request = Request("ViewMgr 3", 3);
  Bytes info(ModuleInfo::SizeFor(2), kUntouched);
  EXPECT_EQ(CurrentApplication()->Identify(nullptr, info.data()), kNotIdentified);
  EXPECT_EQ(CurrentApplication()->Identify(request.data(), nullptr), kNotIdentified);
  EXPECT_EQ(info, Bytes(ModuleInfo::SizeFor(2), kUntouched));
}

// Both names are too long for their 40-byte fields: the product name has 50 characters, the
// company name 40, which is just one more than fits beside the NUL.
class LongNamedApp : public ViewerModuleApp {
 public:
  void GetProductName(std::string& name) override {
    name = std::string(25, 'a') + std::string(25, 'b');
  }
  void GetCompanyName(std::string& name) override { name = std::string(40, 'c'); }
};

TEST(Identify, NamesAreCutTo39CharactersAndANul) {
  LongNamedApp app;
  const Bytes request = Request("ViewMgr 3", 3);
  Bytes info(ModuleInfo::SizeFor(2), kUntouched);
  ASSERT_EQ(app.Identify(request.data(), info.data()), kIdentified);
  // 39 characters remain of the 50: all 25 of 'a' and the first 14 of 'b'.
  EXPECT_EQ(NameAt(info, 0), std::string(25, 'a') + std::string(14, 'b'));
  EXPECT_EQ(info[39], 0);
  EXPECT_EQ(NameAt(info, 40), std::string(39, 'c'));
  EXPECT_EQ(info[79], 0);
  EXPECT_EQ(GetU16(info, 80), 1);  // the word after the names is intact
}

TEST(Application, TheLibrarysObjectIsMadeAtLoadAndIsCurrent) {
  // Read before anything in this test makes or asks for the object: static
  // initialisation made it and registered it as the first application.
  ui::Application* const current = ui::Application::Current();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current, CurrentApplication());
  // Checks the type of the object itself, since a plain GenericViewerApp would pass the two checks
  // above as well.
  EXPECT_NE(dynamic_cast<ViewerModuleApp*>(current), nullptr);
  EXPECT_EQ(current->Name(), "");

  // Another application object does not take over.
  GenericViewerApp other;
  EXPECT_EQ(ui::Application::Current(), current);
}

#if !defined(_WIN32)
// (The Windows library's exports are checked by its test browser, tests/win32.)
TEST(Application, PluginLibraryCarriesTheObjectAndExportsNothingNew) {
  const std::string library = QSX_BINARY_DIR "/libnpqsx.so";
  // Without -D, nm reads the full symbol table, which also holds symbols that are not exported. A
  // stripped library would have none to find.
  const CommandResult all = RunCommand("/usr/bin/nm", {"-C", library});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.out.find("vtable for qsx::ViewerModuleApp"), std::string::npos);
  EXPECT_NE(all.out.find("qsx::CurrentApplication()::application"), std::string::npos);
  EXPECT_NE(all.out.find("vtable for qsx::ViewerView"), std::string::npos);

  // Only the dynamic symbols that the library itself defines are listed, which leaves out those it
  // imports.
  const CommandResult exported = RunCommand("/usr/bin/nm", {"-D", "--defined-only", library});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  std::vector<std::string> names;
  std::istringstream lines(exported.out);
  for (std::string line; std::getline(lines, line);) {
    // The name follows the last space of a line such as "0000 T NP_Shutdown". With no space, rfind
    // gives npos, and npos + 1 is 0, so the whole line is taken.
    names.push_back(line.substr(line.rfind(' ') + 1));
  }
  // Sorting by byte value keeps the comparison independent of the order in which nm prints.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NP_GetEntryPoints", "NP_GetMIMEDescription",
                                             "NP_GetValue", "NP_Initialize", "NP_Shutdown"}));
}
#endif

TEST(MessageHelper, ShowsTheStringAsATaskModalError) {
  ui::HeadlessWindowServer server;
  ui::UseServer(&server);
  MessageHelper helper;
  helper.ShowMessage(resources::kModuleProductName);
  helper.ShowMessage(999);  // no such string: an empty text
  // Only the use of the server ends here; the object lives on to the end of the test, so its
  // records can still be read.
  ui::UseServer(nullptr);

  ASSERT_EQ(server.MessageBoxes().size(), 2u);
  const ui::MessageBoxRecord& shown = server.MessageBoxes()[0];
  EXPECT_EQ(shown.owner, 0u);
  EXPECT_EQ(shown.text, "Slidewright Show Viewer");
  EXPECT_EQ(shown.caption, "");
  // 0x2000 for task modal and 0x0010 for the error icon, as in the Win32 MessageBox styles.
  EXPECT_EQ(shown.style, 0x2010u);
  EXPECT_EQ(server.MessageBoxes()[1].text, "");
  EXPECT_EQ(helper.text, "");
}

}  // namespace
}  // namespace qsx::test
