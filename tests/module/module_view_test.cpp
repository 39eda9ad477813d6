// Module views as a view-manager host drives them: made by OpenView in a host
// window, sent the private messages with their blocks, loading shows from paths
// and readers, drawing them and going away with their windows.
#include <gtest/gtest.h>

#include <memory>

#include "module_host.h"

namespace qsx::test {
namespace {

using ViewTest = ModuleHostTest;

// A view that notes when it is deleted and what reaches its slots. Views live
// as long as their windows, which may outlive the application that made them.
class ProbeView : public ViewerView {
 public:
  // The count is shared and not owned by the application, so a view deleted after its application
  // still has a valid counter to raise.
  explicit ProbeView(std::shared_ptr<int32_t> deletions) : deletions_(std::move(deletions)) {}
  ~ProbeView() override { ++*deletions_; }

  void Slot71() override { ++slot71Calls; }
  bool GetDocumentStrings(std::string& first, uint32_t& number, std::string& second) override {
    if (!strings) return false;
    // 300 characters are more than the 260-byte field of the reply holds, which puts the cut to
    // the test.
    first = std::string(300, 'f');
    number = 0x01020304;
    second = "second";
    return true;
  }
  uint32_t GetViewWords(uint16_t& first, uint16_t& second, uint16_t& third) override {
    first = 0x1111;
    second = 0x2222;
    third = 0x3333;
    return 7;
  }
  // Loads answer the status set here, or load for real when there is none.
  uint16_t LoadShowFromFile(const char* path) override {
    // Building a std::string from a null pointer is undefined, so a null path is noted as a text
    // of its own.
    loadedPath = path ? path : "(null)";
    return status >= 0 ? static_cast<uint16_t>(status) : ViewerView::LoadShowFromFile(path);
  }
  uint16_t LoadShowFromMemory(const uint8_t* data, size_t size) override {
    loadedBytes.assign(data, data + size);
    return status >= 0 ? static_cast<uint16_t>(status) : ViewerView::LoadShowFromMemory(data, size);
  }

  int32_t slot71Calls = 0;
  bool strings = false;
  // Wider than the 16-bit status so that -1 can mean "load for real" while 0xFFFF, kept as 65535,
  // is still a status to answer.
  int32_t status = -1;
  std::string loadedPath;
  Bytes loadedBytes;

 private:
  std::shared_ptr<int32_t> deletions_;
};

// Makes probe views and remembers the latest. `last` does not own the view, which deletes itself
// with its window, so do not use it after that window is gone.
class ProbeApp : public ViewerModuleApp {
 public:
  GenericViewerView* CreateView() override {
    if (refuse) return nullptr;
    last = new ProbeView(deletionCount);
    return last;
  }
  int32_t Deletions() const { return *deletionCount; }
  ProbeView* last = nullptr;
  std::shared_ptr<int32_t> deletionCount = std::make_shared<int32_t>(0);
  bool refuse = false;
};

TEST_F(ViewTest, PlacementGivesTheWindowItsRectangleAsAHiddenChild) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app, 10, 20, 100, 50);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(app.last->Handle(), view);
  ui::Rect rect;
  ASSERT_TRUE(server.GetWindowRect(view, &rect));
  // The far edges are one less than the sum of position and size: 10 + 100 - 1 = 109 and 20 + 50 -
  // 1 = 69.
  EXPECT_EQ(rect, (ui::Rect{10, 20, 109, 69}));
  EXPECT_EQ(server.GetParent(view), host.Handle());
  EXPECT_EQ(server.GetStyle(view), uint32_t{ui::kWsChild});
  EXPECT_FALSE(server.IsWindowVisible(view));
  EXPECT_EQ(server.GetId(view), 100u);
  EXPECT_EQ(server.GetClassName(view), "");
  EXPECT_EQ(server.GetWindowText(view), "");
}

TEST_F(ViewTest, NoViewWithoutAParentWindowAndNoneLeftBehind) {
  ProbeApp app;
  // Counted with the host window already there, so any difference later is a window that a failed
  // OpenView left behind.
  const size_t windows = server.WindowCount();
  for (ui::Hwnd parent : {ui::Hwnd{0}, ui::Hwnd{0x7777}}) {
    const Bytes placement = PlacementOf(0, 0, 100, 50, parent);
    EXPECT_EQ(app.OpenView(placement.data()), 0u);
  }
  EXPECT_EQ(app.OpenView(nullptr), 0u);
  // A rectangle beyond the coordinate range is no window either.
  const Bytes huge = PlacementOf(0x7FFFFFF0, 0, 0x7FFFFFF0, 50, host.Handle());
  EXPECT_EQ(app.OpenView(huge.data()), 0u);
  EXPECT_EQ(server.WindowCount(), windows);
  // The views that got no window were deleted, not left to leak.
  EXPECT_EQ(app.Deletions(), 4);
  // From here CreateView returns null, and OpenView has to answer 0 without a view to work with.
  app.refuse = true;
  EXPECT_EQ(OpenView(app), 0u);
}

TEST_F(ViewTest, ViewDeletesItselfWithItsWindow) {
  ProbeApp app;
  const ui::Hwnd first = OpenView(app);
  const ui::Hwnd second = OpenView(app);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // With a loaded show, which goes with the view.
  ASSERT_EQ(OpenPath(first, dir.Write("two.qsx", ColourShow(2))), 0);
  // The window is destroyed through the server and not through the view object, so the deletion
  // has to follow from the window's end alone.
  server.DestroyWindow(first);
  EXPECT_EQ(app.Deletions(), 1);
  // Destroying the host window takes the other view with it.
  host.DestroyWindow();
  EXPECT_EQ(app.Deletions(), 2);
}

TEST_F(ViewTest, ViewFlagsOfBothViews) {
  struct Case {
    const char* label;
    std::unique_ptr<GenericViewerApp> app;
    uint32_t flags;
  };
  Case cases[] = {{"viewer", std::make_unique<ViewerModuleApp>(), 0x88},
                  {"generic", std::make_unique<GenericViewerApp>(), 0}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ui::Hwnd view = OpenView(*c.app);
    ASSERT_NE(view, 0u);
    // Eight bytes: four that must stay as they are and the four that receive the flags.
    Bytes block(8, 0xEE);
    EXPECT_EQ(Send(view, kViewFlagsMessage, block), 0);
    EXPECT_EQ(GetU32(block, 4), c.flags);
    EXPECT_EQ(GetU32(block, 0), 0xEEEEEEEEu);  // no size field: nothing is read there
  }
}

// Every message with a block answers 15 to a block of another size and
// touches nothing of it.
TEST_F(ViewTest, SizeFieldIsCheckedFirst) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  ASSERT_NE(view, 0u);
  // With strings to give, the view would fill the reply if the size were not checked before it is
  // asked.
  app.last->strings = true;
  struct Case {
    uint32_t message;
    uint32_t size;
  };
  const Case cases[] = {{kViewWordsMessage, 10},
                        {kDocumentStringsMessage, 608},
                        {kPrintRequestMessage, 528},
                        {kOpenDocumentMessage, 296}};
  for (const Case& c : cases) {
    // For the view words, whose size is 10, this tries 9, 11, 0 and 4294967295.
    for (uint32_t size : {c.size - 1, c.size + 1, 0u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(::testing::Message() << "message " << c.message << " size " << size);
      // The block is really eight bytes longer than the right size, so even a handler that
      // believed size + 1 would stay within it, and the 0xEE bytes would show what it wrote.
      Bytes block = Block(c.size + 8, 0xEE);
      SetU32(block, 0, size);
      if (c.message == kOpenDocumentMessage) {
        // The kind and the source are valid, which leaves the size as the only reason to refuse. A
        // load that was tried all the same would leave "missing.qsx" in loadedPath.
        SetU32(block, OpenDocumentRequest::kKind, kSourcePath);
        PutAddress(block, OpenDocumentRequest::kSource, "missing.qsx");
      }
      // Copied after the wrong size and the source are in place, so the comparison covers the
      // whole block as sent.
      const Bytes before = block;
      EXPECT_EQ(Send(view, c.message, block), kWrongBlockSize);
      EXPECT_EQ(block, before);
    }
    SCOPED_TRACE(::testing::Message() << "message " << c.message << " without a block");
    EXPECT_EQ(ui::SendMessage(view, c.message, 0, 0), kWrongBlockSize);
  }
  // Nothing was loaded.
  EXPECT_EQ(app.last->loadedPath, "");
  EXPECT_FALSE(app.last->show);
}

TEST_F(ViewTest, ViewWordsAreZeroUnlessTheViewGivesThem) {
  GenericViewerApp generic;
  ProbeApp probe;
  const ui::Hwnd plain = OpenView(generic);
  const ui::Hwnd words = OpenView(probe);
  // The fill makes sure that the zeros expected next were written by the view and were not there
  // before.
  Bytes block = Block(ViewWordsReply::kSize, 0xEE);
  EXPECT_EQ(Send(plain, kViewWordsMessage, block), 0);
  // Ten bytes are the 32-bit size, which stays, and three words. The words are little-endian,
  // though 0x1111 and its like read the same either way.
  EXPECT_EQ(block, (Bytes{10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The view's own answer (7) is not the message's.
  EXPECT_EQ(Send(words, kViewWordsMessage, block), 0);
  EXPECT_EQ(block, (Bytes{10, 0, 0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));
}

TEST_F(ViewTest, Slot71MessageReachesTheView) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  EXPECT_EQ(ui::SendMessage(view, kViewSlot71Message, 0, 0), 0);
  EXPECT_EQ(app.last->slot71Calls, 1);
}

TEST_F(ViewTest, DocumentStrings) {
  ViewerModuleApp viewer;
  GenericViewerApp generic;
  // The cast gives both pointers one type, which the braced list needs.
  for (GenericViewerApp* app : {static_cast<GenericViewerApp*>(&viewer), &generic}) {
    const ui::Hwnd view = OpenView(*app);
    Bytes block = Block(DocumentStringsReply::kSize, 0xEE);
    const Bytes before = block;
    EXPECT_EQ(Send(view, kDocumentStringsMessage, block), kNoDocumentStrings);
    EXPECT_EQ(block, before);
  }

  // A view that has strings: strncpy into each field, the number between.
  ProbeApp probe;
  const ui::Hwnd view = OpenView(probe);
  probe.last->strings = true;
  Bytes block = Block(DocumentStringsReply::kSize, 0xEE);
  EXPECT_EQ(Send(view, kDocumentStringsMessage, block), 0);
  // The first field runs from 4 to 264. As strncpy does with a longer source, it is filled to its
  // last byte and gets no NUL, so a reader must stop at 260 characters.
  EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 264), std::string(260, 'f'));
  EXPECT_EQ(GetU32(block, 264), 0x01020304u);
  EXPECT_EQ(std::string(block.begin() + 268, block.begin() + 274), "second");
  // strncpy pads a shorter string with zeros to the end of its field: 6 characters and 74 zeros
  // make the 80 bytes from 268 to 348.
  EXPECT_EQ(Bytes(block.begin() + 274, block.begin() + 348), Bytes(74, 0));
  // The first byte after the second string still has the fill, so the padding ends with the field.
  EXPECT_EQ(block[348], 0xEE);
}

TEST_F(ViewTest, OpenFromPathLoadsDrawsAndRepaintsTheParent) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app, 10, 20, 100, 50);
  // Paints still due from creating the windows are done now, so that they are not counted as the
  // load's.
  ui::PumpPendingMessages();
  const int32_t paintsBefore = host.paints;
  ASSERT_EQ(OpenPath(view, dir.Write("three.qsx", ColourShow(3))), 0);
  // At once, not when the queue gets to it.
  EXPECT_EQ(host.paints, paintsBefore + 1);
  ASSERT_TRUE(app.last->show);
  EXPECT_EQ(app.last->show->GetPageCount(nullptr), 3);

  // OpenView leaves the view hidden, and a hidden view would not appear in the host's image.
  server.ShowWindow(view, true);
  // The point (15, 25) lies five pixels inside the view's corner at (10, 20).
  EXPECT_EQ(HostPixel(15, 25), kSlideColours[0]);
  const ui::Rect client = app.last->GetClientRect();
  EXPECT_EQ(app.last->GetTotalSize().cy, 3 * client.bottom);
  EXPECT_EQ(app.last->GetPageSize().cy, client.bottom);
  EXPECT_EQ(app.last->GetLineSize().cy, client.bottom);
  // One line is as tall as the client area, and so is one slide; a single line down therefore
  // brings up slide 1 at the same point.
  ui::SendMessage(view, ui::kWmVScroll, ui::kSbLineDown, 0);
  EXPECT_EQ(HostPixel(15, 25), kSlideColours[1]);

  // A later load reuses the show.
  ShowDocument* const show = app.last->show.get();
  ASSERT_EQ(OpenPath(view, dir.Write("one.qsx", ColourShow(1))), 0);
  // The same address shows that the document object was kept, and the page count below that its
  // contents were replaced.
  EXPECT_EQ(app.last->show.get(), show);
  EXPECT_EQ(show->GetPageCount(nullptr), 1);
}

TEST_F(ViewTest, OpenFailuresOfRealShows) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  ui::PumpPendingMessages();
  const int32_t paintsBefore = host.paints;
  EXPECT_EQ(OpenPath(view, dir.File("missing.qsx")), kOpenCannotOpen);
  EXPECT_EQ(OpenPath(view, dir.Write("junk.qsx", Bytes(64, 0x41))), kOpenFailed);
  // A null path is expected to give the same answer as a file that is not there.
  EXPECT_EQ(Open(view, kSourcePath, nullptr), kOpenCannotOpen);
  MemoryReader junk(Bytes(64, 0x41));
  EXPECT_EQ(Open(view, kSourceReader, junk.Address()), kOpenFailed);
  // None of the four failures may repaint the host; only a load that succeeds does.
  EXPECT_EQ(host.paints, paintsBefore);
}

TEST_F(ViewTest, OpenMapsLoadStatusesForBothKinds) {
  struct Case {
    uint16_t status;
    ui::LResult result;
  };
  // Status 0 gives 0, 2 gives 9 and 3 gives 11; the others listed, up to the largest 16-bit value,
  // give 8.
  const Case cases[] = {{0, 0}, {2, 9}, {3, 11}, {1, 8}, {4, 8}, {5, 8}, {7, 8}, {0xFFFF, 8}};
  // The probe answers with the status under test and never parses the data, so neither this show
  // nor the reader's three bytes need to suit it.
  const std::string path = dir.Write("any.qsx", ColourShow(1));
  for (const uint32_t kind : {uint32_t{kSourcePath}, uint32_t{kSourceReader}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " status " << c.status);
      // A new view for each case, so that loadedPath and loadedBytes cannot hold what an earlier
      // case left.
      ProbeApp app;
      const ui::Hwnd view = OpenView(app);
      app.last->status = c.status;
      MemoryReader reader(Bytes{1, 2, 3});
      const int32_t paintsBefore = host.paints;
      const ui::LResult result =
          kind == kSourcePath ? OpenPath(view, path) : Open(view, kSourceReader, reader.Address());
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(host.paints, paintsBefore + (c.result == 0 ? 1 : 0));
      if (kind == kSourcePath) {
        EXPECT_EQ(app.last->loadedPath, path);
      } else {
        EXPECT_EQ(app.last->loadedBytes, (Bytes{1, 2, 3}));
      }
    }
  }
}

TEST_F(ViewTest, OpenOfOtherKindsIs101) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  const std::string path = dir.Write("any.qsx", ColourShow(1));
  for (uint32_t kind : {0u, 1u, 3u, 12u, 14u, 101u}) {
    // The path is a good one each time, so the kind alone causes the refusal, and loadedPath stays
    // empty because no load is tried.
    EXPECT_EQ(Open(view, kind, path.c_str()), kOpenUnknownKind) << kind;
  }
  EXPECT_EQ(app.last->loadedPath, "");
}

TEST_F(ViewTest, OpenFromReaderLoadsTheWholeShow) {
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  const Bytes show = ColourShow(2);
  MemoryReader reader(show);
  ASSERT_EQ(Open(view, kSourceReader, reader.Address()), 0);
  ASSERT_TRUE(app.last->show);
  EXPECT_EQ(app.last->show->GetPageCount(nullptr), 2);
  // The size is learnt by seeking to the end (origin 2) and asking for the position; after the
  // return to the start, one read takes the whole show and the reader is closed.
  EXPECT_EQ(reader.calls,
            (std::vector<std::string>{"seek 2 0", "tell", "seek 0 0",
                                      "read " + std::to_string(show.size()), "close"}));
}

TEST_F(ViewTest, ReaderFailures) {
  const Bytes show = ColourShow(1);
  const std::string readAll = "read " + std::to_string(show.size());
  struct Case {
    const char* label;
    void (*setUp)(MemoryReader&);
    std::vector<std::string> calls;
  };
  // Each list ends at the step that fails. A close is expected only once both seeks and the tell
  // have succeeded, so of these cases just the failed read has one.
  const Case cases[] = {
      {"seek to the end fails", [](MemoryReader& r) { r.failSeekToEnd = true; }, {"seek 2 0"}},
      {"tell fails", [](MemoryReader& r) { r.failTell = true; }, {"seek 2 0", "tell"}},
      {"seek to the start fails",
       [](MemoryReader& r) { r.failSeekToStart = true; },
       {"seek 2 0", "tell", "seek 0 0"}},
      {"read fails",
       [](MemoryReader& r) { r.failRead = true; },
       {"seek 2 0", "tell", "seek 0 0", readAll, "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProbeApp app;
    const ui::Hwnd view = OpenView(app);
    MemoryReader reader(show);
    c.setUp(reader);
    EXPECT_EQ(Open(view, kSourceReader, reader.Address()), kOpenFailed);
    EXPECT_EQ(reader.calls, c.calls);
    // Checked because a load from a buffer that was never filled would also end in kOpenFailed if
    // its bytes were junk.
    EXPECT_TRUE(app.last->loadedBytes.empty());
  }

  // A reader without operations, or none at all.
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  DocumentReader empty;
  EXPECT_EQ(Open(view, kSourceReader, &empty), kOpenFailed);
  EXPECT_EQ(Open(view, kSourceReader, nullptr), kOpenFailed);
}

TEST_F(ViewTest, ReaderSizeBeyondTheBudgetIsRefusedBeforeReading) {
  const Bytes show = ColourShow(1);
  ProbeApp app;
  const ui::Hwnd view = OpenView(app);
  // One byte short of the show, the closest budget that must refuse it.
  app.last->SetDataBudget(show.size() - 1);
  MemoryReader reader(show);
  EXPECT_EQ(Open(view, kSourceReader, reader.Address()), kOpenFailed);
  // There is no read: the size is held against the budget first, and the reader is still closed.
  EXPECT_EQ(reader.calls, (std::vector<std::string>{"seek 2 0", "tell", "seek 0 0", "close"}));

  // The largest size a reader can report, with the default budget.
  ProbeApp other;
  const ui::Hwnd second = OpenView(other);
  MemoryReader huge(show);
  // Only the reported size is huge, the bytes stay few; 0xFFFFFFFF is the most that tell can pass
  // through its 32-bit result.
  huge.reportedSize = 0xFFFFFFFF;
  EXPECT_EQ(Open(second, kSourceReader, huge.Address()), kOpenFailed);
  EXPECT_EQ(huge.calls, (std::vector<std::string>{"seek 2 0", "tell", "seek 0 0", "close"}));

  // At the budget it loads.
  app.last->SetDataBudget(show.size());
  // A new reader, since the first one's log and position are used up. A show of exactly the
  // budget's size is accepted, so the limit is inclusive.
  MemoryReader fits(show);
  EXPECT_EQ(Open(view, kSourceReader, fits.Address()), 0);
}

}  // namespace
}  // namespace qsx::test
