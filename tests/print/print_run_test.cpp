#include "print/print_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "document/viewer_document.h"
#include "platform/gdi/objects.h"
#include "platform/printing/print_destinations.h"
#include "platform/ui/headless_window_server.h"
#include "print/print_status_dialog.h"
#include "resources/dialog_templates.h"
#include "support/example_show.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"
#include "support/record_builder.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

namespace fs = std::filesystem;
using test::PdfFillColor;
using test::ReadPdfPages;
using test::TempDir;
using test::TestPrinter;

struct Color {
  int r, g, b;
};
// Page n is filled with colour n - 1; their PDF operators are exact ("1 0 0 rg").
const Color kPageColors[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                             {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

const char* const kStatus1Of3 = " Now Printing Page 1 of 3";

// "The default destination" is never one of the machine's printers here.
const bool kOffTheScheduler = test::KeepOffThePrintScheduler();

// Stands in for the person at the screen: sees the status dialog whenever the
// thread looks at its messages, and acts on it.
class Watcher {
 public:
  explicit Watcher(ui::HeadlessWindowServer& server) : server_(server) {}

  ui::Hwnd Dialog() const {
    for (ui::Hwnd top : server_.GetChildren(0))
      if (server_.GetWindowText(top) == "Print Status") return top;
    return 0;
  }
  std::string StatusText() const {
    const ui::Hwnd d = Dialog();
    const ui::Hwnd item = d ? ui::GetDlgItem(d, resources::kPrintStatusText) : 0;
    return item ? server_.GetWindowText(item) : std::string();
  }

  void Poll() {
    const ui::Hwnd dialog = Dialog();
    if (dialog == 0) return;
    sawDialog = true;
    const std::string text = StatusText();
    if (text != lastText) {
      lastText = text;
      changedAt = server_.GetTickCount();
      statusLines.push_back(text);
    }
    if (action) action(dialog, server_.GetTickCount() - changedAt);
  }

  void Reset() {
    action = nullptr;
    sawDialog = false;
    lastText.clear();
    changedAt = 0;
    statusLines.clear();
  }

  // Called at every look with the dialog and the time since its status line
  // last changed.
  std::function<void(ui::Hwnd, uint32_t)> action;
  bool sawDialog = false;
  std::string lastText;
  uint32_t changedAt = 0;
  std::vector<std::string> statusLines;

 private:
  ui::HeadlessWindowServer& server_;
};

// A document whose pages fill the printable area with a colour of their own
// and note what the dialog showed when they were printed.
class ColorDocument final : public ViewerDocument {
 public:
  ColorDocument(int32_t pages, const Watcher& watcher) : pages_(pages), watcher_(watcher) {}

  struct Printed {
    int32_t page;
    std::string status;  // the dialog's status line at the time
    uint32_t waited;     // milliseconds since the status line changed
  };
  std::vector<Printed> printed;
  std::vector<int32_t> Pages() const {
    std::vector<int32_t> pages;
    for (const auto& p : printed) pages.push_back(p.page);
    return pages;
  }

  int32_t GetPageCount(gdi::DeviceContext*) override { return pages_; }
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page) override {
    printed.push_back({page, watcher_.StatusText(), ui::GetTickCount() - watcher_.changedAt});
    if (page < 1 || page > pages_ || page > static_cast<int32_t>(std::size(kPageColors))) return 2;
    const Color c = kPageColors[page - 1];
    dc.FillRect(gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)},
                gdi::Brush(gdi::Rgb(c.r, c.g, c.b)));
    return 0;
  }

 private:
  int32_t pages_;
  const Watcher& watcher_;
};

class PrintRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::UseServer(&server_);
    server_.SetInputPoll([this] { watcher_.Poll(); });
  }
  void TearDown() override {
    server_.SetInputPoll(nullptr);
    ui::UseServer(nullptr);
  }

  std::unique_ptr<printing::PrinterDC> PdfPrinter() {
    auto opened = printing::OpenPdfFilePrinter(dir_.Path() + "/job-%d.pdf");
    EXPECT_TRUE(opened.dc) << opened.error;
    return std::move(opened.dc);
  }
  // The pages of the PDF files written so far, in job order: the colour index
  // each page was filled with (-1 for none), one entry per page.
  std::vector<std::vector<int>> PdfJobs() const {
    std::vector<std::vector<int>> jobs;
    for (int n = 1; fs::exists(dir_.File("job-" + std::to_string(n) + ".pdf")); ++n)
      jobs.push_back(ColorsOf(dir_.File("job-" + std::to_string(n) + ".pdf")));
    return jobs;
  }
  static std::vector<int> ColorsOf(const std::string& pdf) {
    std::vector<int> colors;
    for (const auto& page : ReadPdfPages(pdf)) {
      int found = -1;
      for (int i = 0; i < static_cast<int>(std::size(kPageColors)); ++i) {
        const Color c = kPageColors[i];
        if (page.content.find(PdfFillColor(c.r, c.g, c.b)) != std::string::npos) found = i;
      }
      colors.push_back(found);
    }
    return colors;
  }

  ui::HeadlessWindowServer server_;
  Watcher watcher_{server_};
  TempDir dir_;
};

TEST_F(PrintRunTest, EachPageIsAJobOfItsOwnOnThePrinterInPageOrder) {
  TestPrinter printer;
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  auto opened = printing::OpenPrinter(printer.Uri());
  ASSERT_TRUE(opened.dc) << opened.error;
  ColorDocument show(3, watcher_);

  RunPrintJob(opened.dc.get(), &show);

  EXPECT_EQ(show.Pages(), (std::vector<int32_t>{1, 2, 3}));
  const auto jobs = printer.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(jobs[i].name, "The Viewer file ");
    ASSERT_NE(jobs[i].file, "");
    const auto pages = ReadPdfPages(jobs[i].file);
    ASSERT_EQ(pages.size(), 1u);
    // The whole printable area of Letter with quarter-inch margins.
    EXPECT_NEAR(pages[0].width, 576, 0.01);
    EXPECT_NEAR(pages[0].height, 756, 0.01);
    EXPECT_EQ(ColorsOf(jobs[i].file), std::vector<int>{i}) << "job " << i + 1;
  }
}

// A figure that only fills its slide with one colour (a gradient of one colour
// to itself, drawn as a bitmap).
test::Bytes FilledFigure(gdi::ColorRef color) {
  test::Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(test::BackgroundGradient(color, color));
  f.Add(test::DrawBackground());
  return f.Records();
}

TEST_F(PrintRunTest, AThreeSlideShowGivesThreeJobsEachSlideFillingItsPage) {
  TestPrinter printer;
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  const gdi::ColorRef colors[] = {gdi::Rgb(255, 0, 0), gdi::Rgb(0, 255, 0), gdi::Rgb(0, 0, 255)};
  const char* const expected[] = {"#ff0000", "#00ff00", "#0000ff"};
  test::ShowBuilder builder;
  for (int i = 0; i < 3; ++i) {
    builder.AddFigure(ShowTableId::kFigures7, test::Figure(FilledFigure(colors[i])));
    builder.AddSlide(test::Slide().Figure7(static_cast<int16_t>(i)));
  }
  const test::Bytes data = builder.Build();
  ShowDocument show;
  ASSERT_EQ(show.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  auto opened = printing::OpenPrinter(printer.Uri());
  ASSERT_TRUE(opened.dc) << opened.error;

  RunPrintJob(opened.dc.get(), &show);

  EXPECT_EQ(opened.dc->FirstError(), "");
  const auto jobs = printer.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("job " + std::to_string(i + 1));
    EXPECT_EQ(jobs[i].name, "The Viewer file ");
    const auto pages = ReadPdfPages(jobs[i].file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 576, 0.01);
    EXPECT_NEAR(pages[0].height, 756, 0.01);
    // Slide i + 1's background fills the page, as vectors: no image.
    EXPECT_TRUE(pages[0].images.empty());
    std::string error;
    const auto raster = test::RasterisePdfPage(jobs[i].file, 1, 96, 0, &error);
    ASSERT_NE(raster, nullptr) << error;
    EXPECT_EQ(test::CornerColours(*raster), std::vector<std::string>(5, expected[i]));
  }
}

TEST_F(PrintRunTest, TheStatusLineNamesEachPageBeforeItIsPrinted) {
  auto dc = PdfPrinter();
  ColorDocument show(3, watcher_);
  RunPrintJob(dc.get(), &show);

  ASSERT_EQ(show.printed.size(), 3u);
  const char* expected[] = {kStatus1Of3, " Now Printing Page 2 of 3", " Now Printing Page 3 of 3"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(show.printed[i].status, expected[i]);
    // The messages were pumped for half a second before the page was printed.
    EXPECT_GE(show.printed[i].waited, kPagePumpMilliseconds) << "page " << i + 1;
  }
  // The template's text, then the three status lines; the last one stays.
  EXPECT_EQ(watcher_.statusLines, (std::vector<std::string>{" Now Printing Page", expected[0],
                                                            expected[1], expected[2]}));
  EXPECT_EQ(PdfJobs(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
}

TEST_F(PrintRunTest, CancelStopsTheRunAfterThePageWhoseWaitIsRunning) {
  const std::string page2 = " Now Printing Page 2 of 5";
  struct Case {
    const char* what;
    uint32_t after;  // ms after page 2's number showed
    std::function<void(ui::HeadlessWindowServer&, ui::Hwnd)> press;
    std::vector<int32_t> printed;
  };
  const auto clickCancel = [](ui::HeadlessWindowServer& s, ui::Hwnd d) {
    s.PostMessage(ui::GetDlgItem(d, ui::kIdCancel), ui::kBmClick, 0, 0);
  };
  const auto escape = [](ui::HeadlessWindowServer& s, ui::Hwnd d) {
    s.PostMessage(d, ui::kWmKeyDown, ui::kVkEscape, 0);
  };
  const auto close = [](ui::HeadlessWindowServer& s, ui::Hwnd d) {
    s.PostMessage(d, ui::kWmClose, 0, 0);
  };
  const Case cases[] = {
      {"Cancel button during the wait", 150, clickCancel, {1, 2}},
      {"Escape during the wait", 150, escape, {1, 2}},
      {"closing during the wait", 150, close, {1, 2}},
      // Pressed as soon as the number shows, before the dialog has painted it:
      // the page is not printed.
      {"Cancel button before the wait", 0, clickCancel, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove(e.path());
    watcher_.Reset();
    bool pressed = false;
    watcher_.action = [&](ui::Hwnd dialog, uint32_t since) {
      if (!pressed && watcher_.lastText == page2 && since >= c.after) {
        pressed = true;
        c.press(server_, dialog);
      }
    };
    auto dc = PdfPrinter();
    ColorDocument show(5, watcher_);
    RunPrintJob(dc.get(), &show);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(show.Pages(), c.printed);
    EXPECT_EQ(PdfJobs().size(), c.printed.size());
    EXPECT_EQ(watcher_.Dialog(), 0u);  // the dialog is gone
  }
}

TEST_F(PrintRunTest, ARepaintDuringTheWaitPrintsNoPageTwice) {
  // A window moved over the dialog makes it paint again while it waits.
  std::string repaintedFor;
  watcher_.action = [&](ui::Hwnd dialog, uint32_t since) {
    if (since >= 100 && repaintedFor != watcher_.lastText) {
      repaintedFor = watcher_.lastText;
      server_.InvalidateRect(dialog, nullptr, true);
    }
  };
  auto dc = PdfPrinter();
  ColorDocument show(3, watcher_);
  RunPrintJob(dc.get(), &show);
  EXPECT_EQ(show.Pages(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(PdfJobs(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
}

TEST_F(PrintRunTest, AShowWithoutPagesOpensTheDialogAndEndsItAtOnce) {
  auto dc = PdfPrinter();
  ColorDocument show(0, watcher_);
  const uint32_t start = ui::GetTickCount();
  RunPrintJob(dc.get(), &show);
  EXPECT_TRUE(watcher_.sawDialog);
  EXPECT_LT(ui::GetTickCount() - start, kPagePumpMilliseconds);  // no page's wait
  EXPECT_TRUE(show.printed.empty());
  EXPECT_EQ(dc->JobsSent(), 0);
  EXPECT_EQ(watcher_.Dialog(), 0u);
}

TEST_F(PrintRunTest, WithoutADeviceContextOrAShowTheDialogEndsAtOnce) {
  auto dc = PdfPrinter();
  ColorDocument show(2, watcher_);
  RunPrintJob(nullptr, &show);
  EXPECT_TRUE(watcher_.sawDialog);
  RunPrintJob(dc.get(), nullptr);
  EXPECT_TRUE(show.printed.empty());
  EXPECT_EQ(dc->JobsSent(), 0);
  EXPECT_TRUE(PdfJobs().empty());
}

TEST_F(PrintRunTest, AFailedJobDoesNotStopTheRun) {
  // The printer goes away once it has been opened: every job fails, each page
  // is printed all the same.
  auto printer = std::make_unique<TestPrinter>();
  ASSERT_TRUE(printer->Ok()) << printer->Error();
  auto opened = printing::OpenPrinter(printer->Uri());
  ASSERT_TRUE(opened.dc) << opened.error;
  printer.reset();
  ColorDocument show(2, watcher_);
  const PrintRunResult result = RunPrintJob(opened.dc.get(), &show);
  EXPECT_EQ(show.Pages(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(result.pagesPrinted, 2);
  EXPECT_EQ(opened.dc->JobsSent(), 0);
  EXPECT_EQ(opened.dc->JobErrors().size(), 2u);
  EXPECT_NE(opened.dc->FirstError(), "");
}

TEST_F(PrintRunTest, PagesWaitUnderTheDialogOnlyWhereItIsSeen) {
  // Where someone sees the dialog (a browser's window system, the platform's),
  // each page waits half a second under it, in which Cancel can be pressed;
  // where no one can (a module's own headless window system, as qsx print and
  // a plug-in handed no window system have) no page waits. A clock of the
  // tests' own, 10 ms a look, runs through the waits.
  uint32_t now = 0;
  server_.SetTickSource([&now] { return now += 10; });
  struct Case {
    bool seen;
    int32_t waits;
  };
  for (const Case c : {Case{true, 3}, Case{false, 0}}) {
    SCOPED_TRACE(c.seen ? "seen" : "unseen");
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove(e.path());
    watcher_.Reset();
    server_.SetShowsWindows(c.seen);
    auto dc = PdfPrinter();
    ColorDocument show(3, watcher_);
    const PrintRunResult result = RunPrintJob(dc.get(), &show);
    EXPECT_EQ(result.waits, c.waits);
    EXPECT_EQ(result.pagesPrinted, 3);
    ASSERT_EQ(show.Pages(), (std::vector<int32_t>{1, 2, 3}));
    for (const auto& page : show.printed) {
      EXPECT_EQ(page.waited >= kPagePumpMilliseconds, c.seen) << "page " << page.page;
      EXPECT_EQ(page.status, " Now Printing Page " + std::to_string(page.page) + " of 3");
    }
    EXPECT_EQ(PdfJobs(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
  }
  server_.SetShowsWindows(true);
}

TEST_F(PrintRunTest, CancelFromOutsideEndsTheRunAsTheButtonDoes) {
  // What Ctrl-C does on the command line, asked as each page comes up: the
  // page being printed when it comes is finished, no later one is printed.
  server_.SetShowsWindows(false);
  auto dc = PdfPrinter();
  ColorDocument show(5, watcher_);
  PrintRunOptions options;
  options.cancelled = [&show] { return show.printed.size() >= 2; };
  std::vector<std::string> shown;
  options.onStatus = [&shown](std::string_view line) { shown.emplace_back(line); };
  const PrintRunResult result = RunPrintJob(dc.get(), &show, options);
  server_.SetShowsWindows(true);
  EXPECT_EQ(result.pagesPrinted, 2);
  EXPECT_EQ(show.Pages(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(shown,
            (std::vector<std::string>{" Now Printing Page 1 of 5", " Now Printing Page 2 of 5"}));
  EXPECT_EQ(PdfJobs(), (std::vector<std::vector<int>>{{0}, {1}}));
  EXPECT_EQ(watcher_.Dialog(), 0u);
}

TEST(PrintRun, TheExampleShowToPdfFilesOnTheModulesOwnWindowSystemTakesNoWaits) {
  // As qsx print runs it: the module's own window system, which shows its
  // windows to no one.
  ui::UseServer(nullptr);
  ASSERT_FALSE(ui::Server().ShowsWindows());
  const test::Bytes& data = test::ExampleShow();
  ShowDocument show;
  ASSERT_EQ(show.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  TempDir dir;
  auto opened = printing::OpenPdfFilePrinter(dir.Path() + "/slide-%d.pdf");
  ASSERT_TRUE(opened.dc) << opened.error;
  const PrintRunResult result = RunPrintJob(opened.dc.get(), &show);
  EXPECT_EQ(result.waits, 0);
  EXPECT_EQ(result.pagesPrinted, 15);
  EXPECT_EQ(opened.dc->JobsSent(), 15);
  EXPECT_EQ(opened.dc->FirstError(), "");
}

TEST(StatusLine, FormatsThePageAndThePageCount) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {" Now Printing Page %d of %d", " Now Printing Page 2 of 7"},
      {"%d/%d", "2/7"},
      {"100%% of %d, %d", "100% of 2, 7"},
      {"page %d", "page 2"},
      {"%d %d %d", "2 7 %d"},  // no third number to give
      {"no numbers %s", "no numbers %s"},
      {"trailing %", "trailing %"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatStatusLine(c.format, 2, 7), c.expected) << c.format;
}

}  // namespace
}  // namespace qsx
