// The library's exports and the two function tables, through the built library.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string_view>

#include "resources/version_info.h"
#include "support/plugin_fixture.h"
#include "support/run_command.h"

namespace qsx::test {
namespace {

using namespace npapi;

// The sentinels are recognisable values planted in table slots before a call, so that a slot the
// library leaves alone can be told from one it writes, even if it writes null. This one has an
// empty body, so the call through the slot in the version test does no harm should the check
// before it fail.
void SentinelNotify(NPP, const char*, NPReason, void*) {}
// Compared as a bare value and not dereferenced here, so it need not point at a real object.
jref const kSentinelClass = reinterpret_cast<jref>(0x5EC1);
NPP_HandleEventProcPtr const kSentinelEvent = [](NPP, void*) -> int16_t { return 1; };
NPP_GetValueProcPtr const kSentinelGetValue = [](NPP, int32_t, void*) -> NPError { return 77; };

TEST(PluginLibrary, ExportsExactlyTheEntryPoints) {
  // -D lists the dynamic symbol table and --defined-only drops the imports, which leaves the names
  // the library offers to whoever loads it.
  const CommandResult nm =
      RunCommand("/usr/bin/nm", {"-D", "--defined-only", QSX_BINARY_DIR "/libnpqsx.so"});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  // A defined symbol takes three words of nm's output: address, kind and name. Only the name is
  // kept.
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.insert(name);
  // Comparing whole sets catches a missing export and an extra one that leaked out alike, and
  // makes nm's order irrelevant.
  EXPECT_EQ(names, (std::set<std::string>{"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown",
                                          "NP_GetMIMEDescription", "NP_GetValue"}));
}

TEST_F(PluginTest, NullTablesAreRefused) {
  EXPECT_EQ(host->GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  // The cast names the overload that takes a browser table; other tests here call Initialize with
  // a version number.
  EXPECT_EQ(host->Initialize(static_cast<NPNetscapeFuncs*>(nullptr)),
            NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST_F(PluginTest, EntryPointsFillVersionAndSlotsFromNewToEvent) {
  NPPluginFuncs& table = host->PluginTable();
  // Cleared first, so that a slot found non-null below was written by GetEntryPoints. The
  // sentinels have to follow, since clearing would wipe them.
  table = NPPluginFuncs{};
  table.size = 1234;  // the browser's business: left as it is
  // The slot is expected to end up null, so it starts non-null; in a cleared table, written with
  // null and not written would look the same.
  table.event = kSentinelEvent;
  table.urlnotify = &SentinelNotify;
  table.javaClass = kSentinelClass;
  table.getvalue = kSentinelGetValue;
  ASSERT_EQ(host->GetEntryPoints(&table), NPERR_NO_ERROR);
  EXPECT_EQ(table.size, 1234);
  // The version carries the major in the high byte and the minor in the low one, so 9 is major 0,
  // minor 9.
  EXPECT_EQ(table.version, 9);
  EXPECT_NE(table.newp, nullptr);
  EXPECT_NE(table.destroy, nullptr);
  EXPECT_NE(table.setwindow, nullptr);
  EXPECT_NE(table.newstream, nullptr);
  EXPECT_NE(table.destroystream, nullptr);
  EXPECT_NE(table.asfile, nullptr);
  EXPECT_NE(table.writeready, nullptr);
  EXPECT_NE(table.write, nullptr);
  EXPECT_NE(table.print, nullptr);
  EXPECT_EQ(table.event, nullptr);
  // Written only by NP_Initialize; behind the Java-class slot nothing ever.
  EXPECT_EQ(table.urlnotify, &SentinelNotify);
  EXPECT_EQ(table.javaClass, kSentinelClass);
  EXPECT_EQ(table.getvalue, kSentinelGetValue);
}

// One browser version and what Initialize makes of it. The result and the slots are separate
// answers: minor 8 is accepted with NPERR_NO_ERROR and still gets no late slots. In slotsWritten,
// "slots" means urlnotify and javaClass.
struct VersionCase {
  const char* name;
  uint16_t version;
  NPError result;
  bool slotsWritten;
};

class InitializeVersionTest : public PluginTest,
                              public ::testing::WithParamInterface<VersionCase> {};

TEST_P(InitializeVersionTest, ChecksTheMajorAndWritesTheLateSlotsFromMinor9) {
  const VersionCase& c = GetParam();
  // GetEntryPoints comes first because it tells the library which plug-in table Initialize is to
  // complete. The sentinels are planted between the two calls, so the checks below see the work of
  // Initialize alone.
  ASSERT_EQ(host->GetEntryPoints(), NPERR_NO_ERROR);
  NPPluginFuncs& table = host->PluginTable();
  table.urlnotify = &SentinelNotify;
  table.javaClass = kSentinelClass;
  table.getvalue = kSentinelGetValue;

  EXPECT_EQ(host->Initialize(c.version), c.result);
  if (c.slotsWritten) {
    EXPECT_NE(table.urlnotify, nullptr);
    EXPECT_NE(table.urlnotify, &SentinelNotify);
    EXPECT_EQ(table.javaClass, nullptr);                         // the library has no Java class
    table.urlnotify(nullptr, "http://x/", NPRES_DONE, nullptr);  // does nothing
  } else {
    EXPECT_EQ(table.urlnotify, &SentinelNotify);
    EXPECT_EQ(table.javaClass, kSentinelClass);
  }
  // Holds for each version, accepted or not. The value slot is filled when the browser passes the
  // plug-in table to NP_Initialize itself, as a later test shows.
  EXPECT_EQ(table.getvalue, kSentinelGetValue);
  EXPECT_EQ(host->Count().javaEnvCalls, 0);

  // The browser table is kept even when its version is refused: instances
  // still get their records from its allocator.
  Instance* instance = host->NewInstance();
  EXPECT_NE(instance->npp.pdata, nullptr);
  // One instance takes one block from the browser, its record.
  EXPECT_EQ(host->Count().memAllocCalls, 1);
}

// Minors 8 and 9 sit on either side of the limit for the late slots. 0x010B is major 1 with minor
// 11: a high minor does not make up for the wrong major. The names use underscores because they
// become part of the test names, where gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, InitializeVersionTest,
                         ::testing::Values(VersionCase{"major_1", 0x0100,
                                                       NPERR_INCOMPATIBLE_VERSION_ERROR, false},
                                           VersionCase{"major_1_minor_11", 0x010B,
                                                       NPERR_INCOMPATIBLE_VERSION_ERROR, false},
                                           VersionCase{"minor_8", 8, NPERR_NO_ERROR, false},
                                           VersionCase{"minor_9", 9, NPERR_NO_ERROR, true},
                                           VersionCase{"minor_11", 11, NPERR_NO_ERROR, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, InitializeWithoutEntryPointsKeepsTheBrowserTableAndWritesNoSlot) {
  // The usual order reversed. At this point the library knows no plug-in table, so it has nowhere
  // to write the late slots, and the GetEntryPoints call further down does not catch up on them.
  ASSERT_EQ(host->Initialize(11), NPERR_NO_ERROR);
  NPPluginFuncs& table = host->PluginTable();
  table = NPPluginFuncs{};
  table.size = sizeof table;
  table.urlnotify = &SentinelNotify;
  table.javaClass = kSentinelClass;
  ASSERT_EQ(host->GetEntryPoints(&table), NPERR_NO_ERROR);
  EXPECT_EQ(table.urlnotify, &SentinelNotify);
  EXPECT_EQ(table.javaClass, kSentinelClass);
  host->NewInstance();
  // The allocation proves that the browser table from the early Initialize is still in use.
  EXPECT_EQ(host->Count().memAllocCalls, 1);
}

TEST_F(PluginTest, ShutdownForgetsBothTables) {
  Start();
  EXPECT_EQ(host->Shutdown(), NPERR_NO_ERROR);
  NPError status = NPERR_NO_ERROR;
  Instance* instance = host->NewInstance(NP_EMBED, &status);
  // With the browser table forgotten there is no allocator to ask, which is reported as a lack of
  // memory; pdata stays null and the browser's allocator is not reached.
  EXPECT_EQ(status, NPERR_OUT_OF_MEMORY_ERROR);
  EXPECT_EQ(instance->npp.pdata, nullptr);
  EXPECT_EQ(host->Count().memAllocCalls, 0);

  // Started again without NP_GetEntryPoints: the plug-in table of the first
  // start, which the browser may have freed, is not written.
  NPPluginFuncs& table = host->PluginTable();
  // Planted after the shutdown, so a write through a remembered table pointer would show up as a
  // lost sentinel.
  table.urlnotify = &SentinelNotify;
  table.javaClass = kSentinelClass;
  ASSERT_EQ(host->Initialize(11), NPERR_NO_ERROR);
  EXPECT_EQ(table.urlnotify, &SentinelNotify);
  EXPECT_EQ(table.javaClass, kSentinelClass);
}

TEST_F(PluginTest, ShortBrowserTableIsTakenAsWithoutAnAllocator) {
  ASSERT_EQ(host->GetEntryPoints(), NPERR_NO_ERROR);
  NPNetscapeFuncs& table = host->BrowserTable();
  ASSERT_EQ(host->Initialize(11), NPERR_NO_ERROR);
  // The size is cut after Initialize has accepted the table, so the library has to look at the
  // size when it needs the allocator. The offset of memalloc as a size covers the slots before it
  // and no byte of memalloc itself, although the pointer is still there in memory.
  table.size = offsetof(NPNetscapeFuncs, memalloc);  // ends before NPN_MemAlloc
  NPError status = NPERR_NO_ERROR;
  host->NewInstance(NP_EMBED, &status);
  EXPECT_EQ(status, NPERR_OUT_OF_MEMORY_ERROR);
  EXPECT_EQ(host->Count().memAllocCalls, 0);
}

// As a browser of the X window system starts a plug-in: NP_Initialize with
// both tables and no NP_GetEntryPoints before.
TEST_F(PluginTest, InitializeWithThePluginTableFillsItAsTheseBrowsersExpect) {
  ASSERT_EQ(host->InitializeWithTable(11), NPERR_NO_ERROR);
  const NPPluginFuncs& table = host->PluginTable();
  EXPECT_EQ(table.version, 9);
  // The slots have different function types, so they are cast to plain pointers to go through one
  // loop. The event slot is left out, because it is expected to be null.
  for (const auto* slot :
       {reinterpret_cast<const void*>(table.newp), reinterpret_cast<const void*>(table.destroy),
        reinterpret_cast<const void*>(table.setwindow),
        reinterpret_cast<const void*>(table.newstream),
        reinterpret_cast<const void*>(table.destroystream),
        reinterpret_cast<const void*>(table.asfile),
        reinterpret_cast<const void*>(table.writeready), reinterpret_cast<const void*>(table.write),
        reinterpret_cast<const void*>(table.print), reinterpret_cast<const void*>(table.urlnotify),
        reinterpret_cast<const void*>(table.getvalue)}) {
    EXPECT_NE(slot, nullptr);
  }
  EXPECT_EQ(table.event, nullptr);
  EXPECT_EQ(table.javaClass, nullptr);

  // The instance answers what it is and that it wants no X socket from a
  // browser that embeds none.
  Instance* instance = host->NewInstance();
  const char* name = nullptr;
  ASSERT_EQ(table.getvalue(&instance->npp, NPPVpluginNameString, &name), NPERR_NO_ERROR);
  EXPECT_STREQ(name, "Ondrix Slidewright Viewer Plugin");
  // Starts at 1, so that the 0 checked below must have been written by the call.
  NPBool wantsSocket = 1;
  ASSERT_EQ(table.getvalue(&instance->npp, NPPVpluginNeedsXEmbed, &wantsSocket), NPERR_NO_ERROR);
  EXPECT_EQ(wantsSocket, 0);

  // And it shows a show as the Windows sequence does.
  const ui::Hwnd window = host->CreateBrowserWindow(200, 100);
  host->SetWindow(*instance, window);
  const std::string path = dir->Write("one.qsx", ColourShow(2));
  host->DeliverFile(*instance, path);
  host->PumpMessages();
  const ui::Hwnd view = host->FindPluginWindow(window);
  ASSERT_NE(view, 0u);
  auto picture = host->Windows().CaptureWindow(view);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->PixelAt(50, 50), SlideColour(0));
}

TEST_F(PluginTest, InitializeFillsNoSlotBeyondThePluginTablesSize) {
  NPPluginFuncs& table = host->PluginTable();
  table = NPPluginFuncs{};
  table.size = offsetof(NPPluginFuncs, getvalue);  // a table that ends before the value slot
  table.getvalue = kSentinelGetValue;
  ASSERT_EQ(host->Initialize(11), NPERR_NO_ERROR);
  ASSERT_EQ(host->Initialize(&host->BrowserTable(), &table), NPERR_NO_ERROR);
  // Shows that the short table was filled as far as it reaches and not passed over as a whole.
  EXPECT_NE(table.newp, nullptr);
  EXPECT_EQ(table.getvalue, kSentinelGetValue);
}

TEST_F(PluginTest, BrowsersOnLinuxReadTheRegistrationStrings) {
  EXPECT_STREQ(host->MimeDescription(), "application/x-QSX-viewer:qsx:Ondrix Slidewright(*.qsx)");
  // Builds the description again from the three version strings, type, extension and name joined
  // by colons, so that the Linux answer and the registration data cannot drift apart unnoticed.
  const std::string fromRegistration = std::string(FindVersionString("MIMEType")) + ":" +
                                       std::string(FindVersionString("FileExtents")) + ":" +
                                       std::string(FindVersionString("FileOpenName"));
  EXPECT_EQ(host->MimeDescription(), fromRegistration);

  const char* text = nullptr;
  ASSERT_EQ(host->GetValue(NPPVpluginNameString, &text), NPERR_NO_ERROR);
  EXPECT_STREQ(text, "Ondrix Slidewright Viewer Plugin");
  ASSERT_EQ(host->GetValue(NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
  // The blank at the end belongs to the string; the comparison is exact and fails if it is
  // trimmed.
  EXPECT_STREQ(text, "Slidewright file viewer for Win32 ");
  // A variable the library does not answer and a null place for the result get the same error
  // code.
  EXPECT_EQ(host->GetValue(static_cast<NPPVariable>(3), &text), NPERR_INVALID_PARAM);
  EXPECT_EQ(host->GetValue(NPPVpluginNameString, nullptr), NPERR_INVALID_PARAM);
}

}  // namespace
}  // namespace qsx::test
