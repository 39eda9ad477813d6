// The instance operations and the instance's view, through the built library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/plugin_fixture.h"

namespace qsx::test {
namespace {

using namespace npapi;

TEST_F(PluginTest, NullInstanceIsAnsweredAndTouchesNothing) {
  Start();
  NPPluginFuncs& t = host->PluginTable();
  char mime[] = "application/x-QSX-viewer";
  // Starts at 0 so that the check after newstream can tell that the refused call did not write a
  // stream type.
  uint16_t type = 0;
  NPWindow window;
  NPStream stream;
  NPSavedData* saved = nullptr;
  // The calls go straight through the function table, because the host's helpers work on an
  // instance and here there is none.
  EXPECT_EQ(t.newp(mime, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(t.destroy(nullptr, &saved), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(t.setwindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(t.newstream(nullptr, mime, &stream, 0, &type), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(t.destroystream(nullptr, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
  // Returns nothing, so the test is that the call comes back at all.
  t.asfile(nullptr, &stream, "/tmp/x.qsx");
  EXPECT_EQ(host->Count().memAllocCalls, 0);
}

TEST_F(PluginTest, InstanceWithoutItsRecordIsRefusedAndGetsNoView) {
  StartWithInstance();
  ASSERT_EQ(host->Destroy(instance), NPERR_NO_ERROR);
  // An instance whose record is gone (or whose NPP_New failed).
  instance = host->NewInstance();
  // Kept aside and put back at the end: while pdata is null, nothing leads from the instance to
  // its block, and a later destroy could not release it.
  void* record = instance->npp.pdata;
  instance->npp.pdata = nullptr;
  const std::string path = WriteShow("a.qsx", 2);
  EXPECT_EQ(host->SetWindow(*instance, browser), NPERR_INVALID_INSTANCE_ERROR);
  // This call has no status to check; that no view appears in the browser window is the evidence
  // that it was refused.
  host->StreamAsFile(*instance, LocationOf(path).c_str());
  EXPECT_EQ(ViewIn(browser), 0u);
  NPSavedData* saved = nullptr;
  EXPECT_EQ(host->PluginTable().destroy(&instance->npp, &saved), NPERR_INVALID_INSTANCE_ERROR);
  instance->npp.pdata = record;
}

TEST_F(PluginTest, NewAllocatesTheRecordWithTheBrowsersAllocator) {
  Start();
  for (const uint16_t mode : {uint16_t{NP_EMBED}, uint16_t{NP_FULL}}) {
    // Starts as an error, so that NPERR_NO_ERROR has to come from the call.
    NPError status = NPERR_GENERIC_ERROR;
    Instance* i = host->NewInstance(mode, &status);
    ASSERT_EQ(status, NPERR_NO_ERROR);
    ASSERT_NE(i->npp.pdata, nullptr);
    // A new record is empty apart from the mode, which is the one argument of the creation that
    // shows in it at this stage.
    const RecordFields record = Record(i);
    EXPECT_EQ(record.window, nullptr);
    EXPECT_EQ(record.windowHandle, 0u);
    EXPECT_EQ(record.fileName, nullptr);
    EXPECT_EQ(record.view, nullptr);
    EXPECT_EQ(record.mode, mode);
  }
  EXPECT_EQ(host->Count().memAllocCalls, 2);
  // Both instances are still alive, with one block each.
  EXPECT_EQ(host->Count().liveBlocks, 2);
}

TEST_F(PluginTest, NewWithoutMemoryAnswersOutOfMemory) {
  Start();
  // Set after Start, so the limit strikes the allocation of the record and not the start-up.
  host->LimitAllocations(0);
  NPError status = NPERR_NO_ERROR;
  Instance* i = host->NewInstance(NP_EMBED, &status);
  EXPECT_EQ(status, NPERR_OUT_OF_MEMORY_ERROR);
  EXPECT_EQ(i->npp.pdata, nullptr);
}

TEST_F(PluginTest, DestroyReleasesFileNameViewAndRecord) {
  StartWithInstance();
  host->SetWindow(*instance, browser);
  host->DeliverFile(*instance, WriteShow("a.qsx", 2));
  ASSERT_NE(ViewIn(browser), 0u);
  // A file name and a view exist by now, yet the browser counts one block: the record alone comes
  // from its allocator. For the same reason destroying the instance below gives a single memFree
  // call, and the release of the view is checked by its window instead.
  ASSERT_EQ(host->Count().liveBlocks, 1);

  // Its address is planted in saved, so the check below can tell that destroy left the pointer
  // alone, neither filling nor clearing it.
  NPSavedData sentinel;
  NPSavedData* saved = &sentinel;
  EXPECT_EQ(host->PluginTable().destroy(&instance->npp, &saved), NPERR_NO_ERROR);
  EXPECT_EQ(saved, &sentinel);  // no saved data
  EXPECT_EQ(instance->npp.pdata, nullptr);
  EXPECT_EQ(ViewIn(browser), 0u);
  EXPECT_EQ(host->Count().liveBlocks, 0);
  EXPECT_EQ(host->Count().memFreeCalls, 1);
}

TEST_F(PluginTest, StreamsAreTakenAsFilesAndTheirBytesDropped) {
  StartWithInstance();
  for (const char* type : {"application/x-QSX-viewer", "text/plain", ""}) {
    for (const NPBool seekable : {NPBool{0}, NPBool{1}}) {
      // NP_NORMAL is the wrong answer, so NP_ASFILE must have been written by the call, whatever
      // the type and whether or not the stream is seekable.
      uint16_t streamType = NP_NORMAL;
      // newstream takes the type as a writable char array, so the literal is copied into a buffer
      // first.
      char mime[64];
      std::snprintf(mime, sizeof mime, "%s", type);
      EXPECT_EQ(host->PluginTable().newstream(&instance->npp, mime, &instance->stream, seekable,
                                              &streamType),
                NPERR_NO_ERROR);
      EXPECT_EQ(streamType, NP_ASFILE) << type;
    }
  }
  // About 268 million bytes, so the browser need not hold data back while waiting for the plug-in.
  EXPECT_EQ(host->WriteReady(*instance), 0x0FFFFFFF);
  const std::vector<uint8_t> bytes(4096, 0xAB);
  for (const size_t n : {size_t{0}, size_t{1}, size_t{17}, size_t{4096}}) {
    // The answer has to equal the length offered, 0 included. By the plug-in interface a smaller
    // count means that the rest was not taken, and a negative one is an error that ends the
    // stream.
    EXPECT_EQ(host->Write(*instance, 0, std::span(bytes.data(), n)), static_cast<int32_t>(n));
  }
  for (const NPReason reason :
       {NPReason{NPRES_DONE}, NPReason{NPRES_NETWORK_ERR}, NPReason{NPRES_USER_BREAK}}) {
    EXPECT_EQ(host->DestroyStream(*instance, reason), NPERR_NO_ERROR);
  }
  // Nothing of it made a view: the show comes with the file.
  EXPECT_EQ(Record(instance).fileName, nullptr);
}

TEST_F(PluginTest, WindowBeforeFileMakesTheViewWhenTheFileComes) {
  StartWithInstance();
  host->SetWindow(*instance, browser);
  // The window is noted at once, but without a file name there is nothing to show, so no view is
  // made yet.
  EXPECT_EQ(Record(instance).windowHandle, browser);
  EXPECT_EQ(Record(instance).view, nullptr);
  EXPECT_EQ(ViewIn(browser), 0u);

  const std::string path = WriteShow("a.qsx", 3);
  host->DeliverFile(*instance, path);
  EXPECT_STREQ(Record(instance).fileName, path.c_str());
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(PixelAt(view, 10, 10), SlideColour(0));
}

TEST_F(PluginTest, FileBeforeWindowLeavesAViewWithoutWindowUntilTheWindowComes) {
  StartWithInstance();
  const std::string path = WriteShow("a.qsx", 3);
  host->DeliverFile(*instance, path);
  EXPECT_STREQ(Record(instance).fileName, path.c_str());
  EXPECT_NE(Record(instance).view, nullptr);  // made, but without a parent
  EXPECT_EQ(Windows().WindowCount(), 1u);     // only the browser window

  // The file name kept in the record is enough to make the view now; the file is not delivered a
  // second time.
  host->SetWindow(*instance, browser);
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(PixelAt(view, 10, 10), SlideColour(0));
}

TEST_F(PluginTest, SecondFileRemakesTheViewFromTheNewFile) {
  StartWithInstance();
  host->SetWindow(*instance, browser);
  host->DeliverFile(*instance, WriteShow("a.qsx", 2, 0));
  const ui::Hwnd first = ViewIn(browser);
  ASSERT_NE(first, 0u);

  // The last argument shifts the colours: the first slide of this show has colour 3, where that of
  // a.qsx has colour 0, so one pixel tells which file is shown.
  const std::string second = WriteShow("b.qsx", 2, 3);
  host->DeliverFile(*instance, second);
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  // The old view is not reused for the new file. Its window is destroyed and another one takes its
  // place under the same parent.
  EXPECT_NE(view, first);
  EXPECT_FALSE(Windows().IsWindow(first));
  EXPECT_STREQ(Record(instance).fileName, second.c_str());
  EXPECT_EQ(PixelAt(view, 10, 10), SlideColour(3));
}

TEST_F(PluginTest, NullLocationChangesNothing) {
  StartWithInstance();
  host->SetWindow(*instance, browser);
  const std::string path = WriteShow("a.qsx", 2);
  host->DeliverFile(*instance, path);
  const ui::Hwnd view = ViewIn(browser);
  // The pointer is kept, not the text. The comparison below is by address, so replacing the name
  // with an equal copy is meant to fail too.
  const char* fileName = Record(instance).fileName;
  host->StreamAsFile(*instance, nullptr);  // the download failed
  EXPECT_EQ(Record(instance).fileName, fileName);
  EXPECT_EQ(ViewIn(browser), view);
}

TEST_F(PluginTest, LocationInFileUrlFormIsDecodedToThePath) {
  StartWithInstance();
  // "C|/My%20Shows/demo.qsx" decodes to "C:/My Shows/demo.qsx", a path relative
  // to the current directory here.
  const std::filesystem::path home = std::filesystem::current_path();
  // On Linux "C:" is an ordinary directory name, so the decoded location can exist as a relative
  // path.
  std::filesystem::create_directories(dir->Path() + "/C:/My Shows");
  dir->Write("C:/My Shows/demo.qsx", ColourShow(2, 1));
  // The current directory belongs to the whole process. It is put back before the first assertion
  // that could leave the test early, or later tests would run inside this test's directory.
  std::filesystem::current_path(dir->Path());
  host->SetWindow(*instance, browser);
  // The show has to be read during this call, since the directory its relative path depends on is
  // left right afterwards.
  host->StreamAsFile(*instance, "C|/My%20Shows/demo.qsx");
  std::filesystem::current_path(home);
  EXPECT_STREQ(Record(instance).fileName, "C:/My Shows/demo.qsx");
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(PixelAt(view, 10, 10), SlideColour(1));
}

TEST_F(PluginTest, OddLocationsLeaveAnEmptyView) {
  StartWithInstance();
  host->SetWindow(*instance, browser);
  const std::string longLocation(100000, 'a');
  // These locations decode to something that names no show. For example "a%2541b%25" becomes
  // "aAb": "%25" gives a "%" that starts the escape "%41", and the "%" decoded at the end
  // vanishes.
  for (const std::string& location :
       {std::string(""), std::string("%"), std::string("%%%%"), std::string("%2"),
        std::string("C|"), std::string("a%2541b%25"), longLocation}) {
    // Cut to 20 characters, so that the long location does not flood a failure message.
    SCOPED_TRACE(location.substr(0, 20));
    host->StreamAsFile(*instance, location.c_str());
    // An empty location still sets a file name, unlike a null one, which leaves the record as it
    // was.
    ASSERT_NE(Record(instance).fileName, nullptr);
    const ui::Hwnd view = ViewIn(browser);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(PixelAt(view, 10, 10), ui::kColorWindow);
  }
}

// --- NPP_SetWindow, row by row ---------------------------------------------------

class SetWindowTest : public PluginTest {
 protected:
  // Brings each test to the same point: window set, file delivered, first slide showing. The
  // view's handle is kept so that a test can tell the same view from a new one. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    PluginTest::SetUp();
    StartWithInstance();
    path = WriteShow("a.qsx", 4);
    host->SetWindow(*instance, browser);
    host->DeliverFile(*instance, path);
    view = ViewIn(browser);
    ASSERT_NE(view, 0u);
  }
  std::string path;
  ui::Hwnd view = 0;
};

TEST_F(SetWindowTest, SameHandleOnlyMovesAndRepaintsTheView) {
  EXPECT_EQ(PixelAt(browser, 10, 10), SlideColour(0));
  // Were the show loaded again, it could not be: its file is gone.
  std::filesystem::remove(path);
  // A named variable, because the record keeps the address of the NPWindow, as checked below, and
  // not just its contents. The rectangle is left, top, right, bottom: the view becomes 400 by 250,
  // with its corner at (20, 10). So (5, 5) lies outside it and (30, 20) inside.
  NPWindow moved = host->WindowFor(browser, ui::Rect{20, 10, 420, 260});
  EXPECT_EQ(host->SetWindow(*instance, &moved), NPERR_NO_ERROR);
  EXPECT_EQ(ViewIn(browser), view);
  EXPECT_EQ(Record(instance).window, &moved);
  ui::Rect r;
  Windows().GetWindowRect(view, &r);
  EXPECT_EQ(r, (ui::Rect{20, 10, 420, 260}));
  EXPECT_EQ(PixelAt(browser, 5, 5), BrowserHost::kPageColor);  // uncovered, repainted
  EXPECT_EQ(PixelAt(browser, 30, 20), SlideColour(0));         // the view, repainted there
}

TEST_F(SetWindowTest, OtherHandleRemakesTheViewThereAndLoadsAgain) {
  const ui::Hwnd other = host->CreateBrowserWindow(400, 200);
  EXPECT_EQ(host->SetWindow(*instance, other), NPERR_NO_ERROR);
  EXPECT_EQ(Record(instance).windowHandle, other);
  EXPECT_EQ(ViewIn(browser), 0u);
  EXPECT_FALSE(Windows().IsWindow(view));
  const ui::Hwnd remade = ViewIn(other);
  ASSERT_NE(remade, 0u);
  ui::Rect r;
  Windows().GetWindowRect(remade, &r);
  EXPECT_EQ(r, (ui::Rect{0, 0, 400, 200}));
  EXPECT_EQ(PixelAt(remade, 10, 10), SlideColour(0));

  // A fresh load: without its file the new view stays empty.
  std::filesystem::remove(path);
  // The instance now belongs to the other window, so going back to the first one is a change of
  // handle again and loads from the file name once more.
  EXPECT_EQ(host->SetWindow(*instance, browser), NPERR_NO_ERROR);
  const ui::Hwnd empty = ViewIn(browser);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(PixelAt(empty, 10, 10), ui::kColorWindow);
}

TEST_F(SetWindowTest, UnusableWindowDeletesTheViewAndKeepsTheFile) {
  struct Case {
    const char* name;
    bool nullPointer;
  };
  // Two ways to have no window: no NPWindow at all, or one whose handle is null. The record keeps
  // whichever pointer it was given, but its handle becomes 0 in both cases.
  for (const Case c : {Case{"null window", true}, Case{"null handle", false}}) {
    SCOPED_TRACE(c.name);
    NPWindow handleless = host->WindowFor(browser);
    handleless.window = nullptr;
    EXPECT_EQ(host->SetWindow(*instance, c.nullPointer ? nullptr : &handleless), NPERR_NO_ERROR);
    EXPECT_EQ(ViewIn(browser), 0u);
    EXPECT_EQ(Record(instance).view, nullptr);
    EXPECT_EQ(Record(instance).windowHandle, 0u);
    EXPECT_EQ(Record(instance).window, c.nullPointer ? nullptr : &handleless);
    EXPECT_STREQ(Record(instance).fileName, path.c_str());
    // The page colour shows that the place the view had covered was repainted, not just that its
    // window is gone.
    EXPECT_EQ(PixelAt(browser, 10, 10), BrowserHost::kPageColor);

    // A usable window brings the show back from the kept file name; after an
    // unusable window given by pointer, even the same handle makes a new view.
    EXPECT_EQ(host->SetWindow(*instance, browser), NPERR_NO_ERROR);
    const ui::Hwnd back = ViewIn(browser);
    ASSERT_NE(back, 0u);
    EXPECT_NE(back, view);
    EXPECT_EQ(PixelAt(back, 10, 10), SlideColour(0));
    // The next round has to compare with the view that exists now, not with the one from SetUp.
    view = back;
  }
}

}  // namespace
}  // namespace qsx::test

namespace qsx::test {
namespace {

// A browser that is not qsx show's host hands over its windows with display
// information of its own (an X browser: a Display*, a Visual*), which the
// library must never take for anything of its own: the view is made without
// touching it (it used to be called as the library's window manager, and the
// library crashed).
TEST_F(PluginTest, ADisplayOfTheBrowsersIsNeverReadAsTheLibrarysOwn) {
  StartWithInstance();
  host->AnswerWindowServer(false);
  // Bytes that crash whoever reads them as an object with a table of calls.
  std::vector<uint64_t> foreign(64, 0xABABABABABABABABu);
  NPSetWindowCallbackStruct& info = host->DisplayInfo();
  // Both pointers lead into the same filler, the visual 64 bytes further on, so following either
  // one yields an address that cannot be used. The buffer has to outlive the calls that may see
  // these pointers.
  info.display = foreign.data();
  info.visual = foreign.data() + 8;
  info.colormap = ~0ul;
  info.depth = 24;
  EXPECT_EQ(host->SetWindow(*instance, browser), NPERR_NO_ERROR);
  host->DeliverFile(*instance, WriteShow("x.qsx", 2));
  host->PumpMessages();
  // The browser embeds nothing, so the view lives in the library's own
  // window manager: none of the host's windows is the library's.
  const RecordFields record = Record(instance);
  // The view exists although no host window belongs to it; the two checks together separate a view
  // made elsewhere from no view at all.
  ASSERT_NE(record.view, nullptr);
  EXPECT_EQ(ViewIn(browser), 0u);
  // A read that follows the filler shows itself by crashing; this comparison covers the other
  // case, a write into the browser's data.
  EXPECT_TRUE(std::all_of(foreign.begin(), foreign.end(),
                          [](uint64_t v) { return v == 0xABABABABABABABABu; }));
  // Destroyed here, while the filler is still alive, because the display information points into
  // this local buffer.
  EXPECT_EQ(host->Destroy(instance), NPERR_NO_ERROR);
  instance = nullptr;
}

}  // namespace
}  // namespace qsx::test
