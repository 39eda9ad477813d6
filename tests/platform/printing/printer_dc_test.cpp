/*
 * Tests the printer device contexts end to end: a job goes through StartDoc, StartPage, drawing,
 * EndPage and EndDoc, and the finished file is then parsed back. PDF file printers write into a
 * temporary folder, while the IPP tests talk to a running TestPrinter and read the job files it
 * kept. StartDoc hands out job numbers from 1, and failures are read back from LastError,
 * FirstError and JobErrors. PrintColorDocuments gives each document its own colour, so a page
 * found in a file or job can be matched to the call that drew it. The last tests cover how the
 * print dialog picks a destination and the order in which destinations are listed.
 */
#include "platform/printing/printer_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/printing/print_destinations.h"
#include "platform/printing/print_dialog.h"
#include "support/printing/test_printer.h"
#include "support/show_builder.h"

namespace qsx::printing {
namespace {

namespace fs = std::filesystem;
using test::PdfFillColor;
using test::ReadPdfPages;
using test::ReadPwgRaster;
using test::ScopedEnvironment;
using test::TempDir;
using test::TestPrinter;

// "The default destination" is never one of the machine's printers here.
const bool kOffTheScheduler = test::KeepOffThePrintScheduler();

struct Color {
  int r, g, b;
};
// Colours whose PDF operators are exact ("1 0 0 rg").
const Color kPageColors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// One document per colour, each a single page filled with it.
void PrintColorDocuments(PrinterDC& printer, int count, const std::string& title) {
  auto& dc = printer.Dc();
  for (int i = 0; i < count; ++i) {
    DocInfo info;
    info.docName = title;
    // EXPECT and not ASSERT: a failed call is recorded with its reason and the loop goes on, so
    // the caller's own checks of jobs and files still run.
    EXPECT_GT(printer.StartDoc(info), 0) << printer.LastError();
    EXPECT_GT(printer.StartPage(), 0) << printer.LastError();
    // kPageColors has four entries and nothing checks the index, so count must not exceed 4.
    const Color c = kPageColors[i];
    // The size is asked of the device on each page, so the fill follows the current orientation:
    // 4800 x 6300 on an upright Letter sheet at 600 dpi, 6300 x 4800 on a turned one.
    dc.FillRect(gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)},
                gdi::Brush(gdi::Rgb(c.r, c.g, c.b)));
    EXPECT_GT(printer.EndPage(), 0) << printer.LastError();
    EXPECT_GT(printer.EndDoc(), 0) << printer.LastError();
  }
}

// The names are sorted because a directory iterator gives no fixed order, and the tests compare
// the result with an exact list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PdfFileName, NumbersEachDocument) {
  struct Case {
    const char* pattern;
    int number;
    const char* expected;
  };
  const Case cases[] = {
      {"out/page-%d.pdf", 3, "out/page-3.pdf"},
      {"a%%b-%d.pdf", 2, "a%b-2.pdf"},
      {"out.pdf", 2, "out-2.pdf"},      // no %d: the number goes before the extension
      {"dir.v/out", 1, "dir.v/out-1"},  // a dot in a folder name is no extension
      {"%d-%d.pdf", 4, "4-4.pdf"},
      {"p-%03d.pdf", 7, "p-007.pdf"},
      {"bad%s.pdf", 1, ""},  // only %d, %0Nd and %% are formats
      {"trailing%", 1, ""},
      {"", 1, ""},
  };
  // An empty expected name stands for a refused pattern: an unknown format, a lone % at the end,
  // or no pattern at all. The pattern is printed on failure to tell the rows apart.
  for (const auto& c : cases) EXPECT_EQ(PdfFileName(c.pattern, c.number), c.expected) << c.pattern;
}

TEST(PdfFilePrinter, EachDocumentIsANumberedFileOfItsPages) {
  // Declared before the printer, so it is destroyed after it: the folder object outlives the
  // device context that writes there.
  TempDir dir;
  auto opened = OpenPdfFilePrinter(dir.Path() + "/page-%d.pdf");
  // ASSERT, since the next line dereferences the pointer.
  ASSERT_TRUE(opened.dc) << opened.error;
  PrinterDC& printer = *opened.dc;
  auto& dc = printer.Dc();
  EXPECT_TRUE(dc.IsPrinting());
  // A4 without margins at 300 dpi.
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kHorzRes), 2480);
  // Fractions of a pixel are cut off, not rounded: 297 mm / 25.4 * 300 is 3507.87 and gives 3507,
  // as 210 mm gives 2480.31 and 2480.
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kVertRes), 3507);
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kLogPixelsX), 300);
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kLogPixelsY), 300);
  EXPECT_NE(dc.GetDeviceCaps(gdi::kRasterCaps) & gdi::kRcStretchBlt, 0);

  PrintColorDocuments(printer, 3, "The Viewer file ");
  EXPECT_EQ(printer.JobsSent(), 3);
  EXPECT_EQ(printer.FirstError(), "");
  // The whole folder is compared, so a leftover working file or a wrongly numbered one fails here
  // too.
  ASSERT_EQ(FilesIn(dir.Path()),
            (std::vector<std::string>{"page-1.pdf", "page-2.pdf", "page-3.pdf"}));
  for (int i = 0; i < 3; ++i) {
    const auto pages = ReadPdfPages(dir.Path() + "/page-" + std::to_string(i + 1) + ".pdf");
    ASSERT_EQ(pages.size(), 1u) << i;
    EXPECT_NEAR(pages[0].width, 595.28, 0.01);
    // The sheet keeps its true size and is not computed back from the device pixels: 3507 * 72 /
    // 300 would be 841.68, outside the tolerance.
    EXPECT_NEAR(pages[0].height, 841.89, 0.01);
    const Color c = kPageColors[i];
    // File i + 1 must hold colour i, which proves that the numbering follows the order of
    // printing.
    EXPECT_NE(pages[0].content.find(PdfFillColor(c.r, c.g, c.b)), std::string::npos)
        << "page " << i + 1 << ": " << pages[0].content;
  }
}

TEST(PdfFilePrinter, ADocumentOfSeveralPagesIsOneFile) {
  TempDir dir;
  auto opened = OpenPdfFilePrinter(dir.Path() + "/doc-%d.pdf");
  ASSERT_TRUE(opened.dc) << opened.error;
  PrinterDC& printer = *opened.dc;
  // A successful StartDoc returns the number of the job, the same one that %d takes in the file
  // name, hence doc-1.pdf below.
  ASSERT_EQ(printer.StartDoc(DocInfo{20, "two pages", {}, {}, 0}), 1);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(printer.StartPage(), 0);
    const Color c = kPageColors[page];
    printer.Dc().FillRect(gdi::Rect{0, 0, 100, 100}, gdi::Brush(gdi::Rgb(c.r, c.g, c.b)));
    ASSERT_GT(printer.EndPage(), 0);
  }
  ASSERT_GT(printer.EndDoc(), 0);
  const auto pages = ReadPdfPages(dir.Path() + "/doc-1.pdf");
  // ASSERT guards the indexing below. The two colours differ, so swapped pages would be noticed as
  // well as missing ones.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].content.find(PdfFillColor(255, 0, 0)), std::string::npos);
  EXPECT_NE(pages[1].content.find(PdfFillColor(0, 255, 0)), std::string::npos);
}

TEST(PdfFilePrinter, SpoolerCallsOutOfOrderFailWithAReason) {
  TempDir dir;
  auto opened = OpenPdfFilePrinter(dir.Path() + "/p-%d.pdf");
  ASSERT_TRUE(opened.dc) << opened.error;
  PrinterDC& printer = *opened.dc;
  // No document is open yet, so there is nothing a page could belong to.
  EXPECT_EQ(printer.StartPage(), kSpoolError);
  EXPECT_NE(printer.LastError(), "");
  const std::string first = printer.FirstError();
  EXPECT_EQ(printer.EndPage(), kSpoolError);
  EXPECT_EQ(printer.EndDoc(), kSpoolError);
  // FirstError holds on to the earliest failure: the two refused calls since then must not replace
  // it.
  EXPECT_EQ(printer.FirstError(), first);

  // Drawing and measuring between pages is harmless.
  printer.Dc().FillRect(gdi::Rect{0, 0, 10, 10}, gdi::Brush(0));
  gdi::LogFont logFont;
  logFont.height = -40;
  logFont.faceName = "Times New Roman";
  gdi::SelectionGuard<gdi::Font> font(printer.Dc(), std::make_unique<gdi::Font>(logFont));
  EXPECT_GT(printer.Dc().GetTextExtent("Text").cx, 0);

  // Still number 1: the refused calls above used up no job number.
  ASSERT_EQ(printer.StartDoc(DocInfo{20, "x", {}, {}, 0}), 1);
  // The refusal must leave the open document "x" as it was, since StartPage has to succeed on it
  // next.
  EXPECT_EQ(printer.StartDoc(DocInfo{20, "y", {}, {}, 0}), kSpoolError);
  ASSERT_GT(printer.StartPage(), 0);
  EXPECT_EQ(printer.StartPage(), kSpoolError);
  // EndDoc closes the open page.
  EXPECT_GT(printer.EndDoc(), 0);
  // One file only: the refused document "y" left nothing behind and took no number.
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"p-1.pdf"}));
  EXPECT_EQ(ReadPdfPages(dir.Path() + "/p-1.pdf").size(), 1u);
}

TEST(PdfFilePrinter, NothingIsKeptOfAnEmptyOrAbortedDocument) {
  TempDir dir;
  {
    auto opened = OpenPdfFilePrinter(dir.Path() + "/p-%d.pdf");
    ASSERT_TRUE(opened.dc) << opened.error;
    PrinterDC& printer = *opened.dc;
    ASSERT_EQ(printer.StartDoc(DocInfo{20, "empty", {}, {}, 0}), 1);
    // Ending a document without pages counts as success, yet it writes no file and is not counted
    // as a job sent.
    EXPECT_GT(printer.EndDoc(), 0);
    // The empty document used up number 1 although it left no file. The aborted one likewise uses
    // up 2, so the next is 3.
    ASSERT_EQ(printer.StartDoc(DocInfo{20, "aborted", {}, {}, 0}), 2);
    ASSERT_GT(printer.StartPage(), 0);
    EXPECT_GT(printer.AbortDoc(), 0);
    ASSERT_EQ(printer.StartDoc(DocInfo{20, "left open", {}, {}, 0}), 3);
    ASSERT_GT(printer.StartPage(), 0);
    EXPECT_EQ(printer.JobsSent(), 0);
  }  // the open document is dropped with the device context
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{});
}

TEST(PdfFilePrinter, UnwritablePlacesAndBadPatternsAreReported) {
  EXPECT_FALSE(OpenPdfFilePrinter("out-%s.pdf").dc);
  EXPECT_NE(OpenPdfFilePrinter("out-%s.pdf").error, "");
  // The folder is checked when the destination is opened, before any page.
  auto opened = OpenPdfFilePrinter("/nonexistent-folder/qsx/p-%d.pdf");
  EXPECT_FALSE(opened.dc);
  // The message names the folder part of the pattern, followed by the system's text for the error.
  EXPECT_EQ(opened.error, "cannot write into /nonexistent-folder/qsx: No such file or directory");
  // A folder no one may make files in, whoever runs the test (root too).
  opened = OpenPdfFilePrinter("/proc/qsx-%d.pdf");
  EXPECT_FALSE(opened.dc);
  // rfind from position 0 tests for a prefix. The reason after it is left open, as it depends on
  // which error the system reports.
  EXPECT_EQ(opened.error.rfind("cannot write into /proc: ", 0), 0u) << opened.error;
}

// One printer serves the whole suite and gathers the jobs of its tests, so a test must not assume
// that the job list starts empty. Tests needing other formats, or a printer that goes away, start
// their own.
class IppPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { printer_ = new TestPrinter(); }
  static void TearDownTestSuite() {
    delete printer_;
    printer_ = nullptr;
  }
  // Checked before each test: a fatal failure in SetUp keeps the test body from running against a
  // printer that did not start.
  void SetUp() override { ASSERT_TRUE(printer_->Ok()) << printer_->Error(); }
  static TestPrinter* printer_;
};
TestPrinter* IppPrinterTest::printer_ = nullptr;

TEST_F(IppPrinterTest, EachDocumentIsAJobOfItsOwnFillingThePrintableArea) {
  // Jobs of earlier tests may be in the list already; those of this test are found from this index
  // on.
  const size_t before = printer_->Jobs().size();
  auto opened = OpenPrinter(printer_->Uri());
  ASSERT_TRUE(opened.dc) << opened.error;
  PrinterDC& printer = *opened.dc;
  auto& dc = printer.Dc();
  // The printer's default media is Letter with quarter-inch margins, at 600 dpi.
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kLogPixelsX), 600);
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kLogPixelsY), 600);
  // 8.5 inches less two margins of 0.25 leave 8, times 600 dpi is 4800; in height 11 - 0.5 = 10.5
  // inches give 6300.
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kHorzRes), 4800);
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kVertRes), 6300);
  EXPECT_TRUE(dc.IsPrinting());

  PrintColorDocuments(printer, 3, "The Viewer file ");
  EXPECT_EQ(printer.JobsSent(), 3);
  EXPECT_EQ(printer.FirstError(), "");

  const auto jobs = printer_->Jobs();
  ASSERT_EQ(jobs.size(), before + 3);
  for (int i = 0; i < 3; ++i) {
    const auto& job = jobs[before + i];
    EXPECT_EQ(job.name, "The Viewer file ");
    ASSERT_NE(job.file, "") << "job " << job.id << " kept no document";
    const auto pages = ReadPdfPages(job.file);
    ASSERT_EQ(pages.size(), 1u) << job.file;
    // The PDF page is the printable area and not the whole sheet: 8 * 72 = 576 points, where
    // Letter would be 612.
    EXPECT_NEAR(pages[0].width, 576, 0.01);   // 8 inches
    EXPECT_NEAR(pages[0].height, 756, 0.01);  // 10.5 inches
    const Color c = kPageColors[i];
    EXPECT_NE(pages[0].content.find(PdfFillColor(c.r, c.g, c.b)), std::string::npos) << job.file;
  }
}

TEST_F(IppPrinterTest, MissingDestinationsAreReportedWithAReason) {
  // A port where nothing listens: the test printer's, once it is gone.
  std::string gone;
  {
    // The inner scope ends this printer, while its address lives on in the string outside.
    TestPrinter other;
    ASSERT_TRUE(other.Ok()) << other.Error();
    gone = other.Uri();
  }
  // Three ways to fail: an address nobody answers at, a queue name that does not exist, and a URI
  // without a host.
  const std::string destinations[] = {gone, "qsx-no-such-queue", "ipp:/"};
  for (const auto& d : destinations) {
    auto opened = OpenPrinter(d);
    EXPECT_FALSE(opened.dc) << d;
    EXPECT_NE(opened.error, "") << d;
  }
}

std::string Head(const std::string& path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  // A file shorter than asked for gives just the bytes it has, and one that cannot be opened gives
  // an empty string, so the comparison fails instead of matching padding.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

TEST_F(IppPrinterTest, EveryPrinterGetsItsJobsInAFormatItTakes) {
  // PDF where the printer takes it, else PWG raster (IPP Everywhere's one
  // format: ippeveprinter's raster printer is a monochrome one of 300 and 600
  // dpi, sgray_8 and black_1), else PostScript. Each document is one job
  // of that format, whose page is the colour it was filled with.
  struct Case {
    const char* formats;
    const char* start;  // what each job file begins with
  };
  const Case cases[] = {
      {"application/pdf,image/pwg-raster,application/postscript", "%PDF-"},
      {"image/pwg-raster", "RaS2"},
      {"image/pwg-raster,application/postscript", "RaS2"},
      {"application/postscript", "%!PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formats);
    // A new printer for each row, so its job list holds this row's two documents and nothing else.
    TestPrinter printer(c.formats);
    ASSERT_TRUE(printer.Ok()) << printer.Error();
    auto opened = OpenPrinter(printer.Uri());
    ASSERT_TRUE(opened.dc) << opened.error;
    // The printable area of Letter with quarter-inch margins at the printer's
    // 600 dpi, turned, as a slide wider than tall asks.
    ASSERT_TRUE(opened.dc->SetOrientation(Orientation::kLandscape));
    EXPECT_EQ(opened.dc->Dc().GetDeviceCaps(gdi::kHorzRes), 6300);
    EXPECT_EQ(opened.dc->Dc().GetDeviceCaps(gdi::kVertRes), 4800);
    PrintColorDocuments(*opened.dc, 2, "The Viewer file ");
    EXPECT_EQ(opened.dc->FirstError(), "");
    const auto jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    for (size_t k = 0; k < jobs.size(); ++k) {
      ASSERT_NE(jobs[k].file, "");
      EXPECT_EQ(Head(jobs[k].file, std::strlen(c.start)), c.start) << jobs[k].file;
      EXPECT_EQ(jobs[k].name, "The Viewer file ");
      // Only raster jobs are examined further; for PDF and PostScript the leading bytes and the
      // job name are enough here.
      if (std::string(c.start) != "RaS2") continue;
      // The sheet, upright, at 600 dpi in grey: white margins, the page's
      // colour within them (red and green as greys). Its top lies along the
      // sheet's left edge.
      const auto pages = ReadPwgRaster(jobs[k].file);
      ASSERT_EQ(pages.size(), 1u);
      const test::RasterPage& sheet = pages[0];
      // The raster covers the full sheet, 8.5 * 600 by 11 * 600, unlike the device context, which
      // spans the printable area alone.
      EXPECT_EQ(sheet.width, 5100);
      EXPECT_EQ(sheet.height, 6600);
      EXPECT_EQ(sheet.dpiX, 600);
      EXPECT_EQ(sheet.bitsPerPixel, 8);
      // Indexed by job: red, then green. 4c is 76, about 0.299 of 255, and 96 is 150, about 0.587
      // of it, the usual luma weights.
      const char* const greys[] = {"#4c4c4c", "#969696"};
      // The margins are 0.25 * 600 = 150 pixels wide, so x = 5 lies in the left one and y = 3 in
      // the top one.
      EXPECT_EQ(sheet.ColourAt(5, 3300), "#ffffff");
      EXPECT_EQ(sheet.ColourAt(2550, 3), "#ffffff");
      // The printable area runs from 150 to 4949 across and from 150 to 6449 down. The outer
      // points lie ten pixels or so inside two opposite corners, so a shifted, unturned or cropped
      // page shows up.
      for (const auto& [x, y] : {std::pair{160, 160}, std::pair{2550, 3300}, std::pair{4939, 6439}})
        EXPECT_EQ(sheet.ColourAt(x, y), greys[k]) << x << "," << y;
    }
  }
}

TEST_F(IppPrinterTest, APrinterThatTakesNoneOfTheFormatsIsRefusedWithItsFormatsNamed) {
  TestPrinter unknown("application/x-qsx-test");
  ASSERT_TRUE(unknown.Ok()) << unknown.Error();
  auto opened = OpenPrinter(unknown.Uri());
  EXPECT_FALSE(opened.dc);
  EXPECT_EQ(opened.error,
            "the printer takes none of application/pdf, image/pwg-raster and "
            "application/postscript, only application/x-qsx-test");
  // The refusal comes while opening, before any job has been made.
  EXPECT_TRUE(unknown.Jobs().empty());
}

TEST_F(IppPrinterTest, APrinterThatIsGoneBeforeTheDocumentEndsFailsEndDoc) {
  auto other = std::make_unique<TestPrinter>();
  ASSERT_TRUE(other->Ok()) << other->Error();
  auto opened = OpenPrinter(other->Uri());
  ASSERT_TRUE(opened.dc) << opened.error;
  PrinterDC& printer = *opened.dc;
  ASSERT_EQ(printer.StartDoc(DocInfo{20, "The Viewer file ", {}, {}, 0}), 1);
  ASSERT_GT(printer.StartPage(), 0);
  ASSERT_GT(printer.EndPage(), 0);
  // The printer goes away with the page complete but the document still open, so EndDoc is the
  // call that has to report the loss.
  other.reset();
  EXPECT_EQ(printer.EndDoc(), kSpoolError);
  EXPECT_NE(printer.FirstError(), "");
  EXPECT_EQ(printer.JobsSent(), 0);
  ASSERT_EQ(printer.JobErrors().size(), 1u);
  // The error carries the number StartDoc returned, which ties it to its document.
  EXPECT_EQ(printer.JobErrors()[0].job, 1);
}

TEST_F(IppPrinterTest, ThePrintDialogTakesItsChoiceFromTheSettings) {
  TempDir dir;
  const std::string pattern = dir.Path() + "/p-%d.pdf";
  const std::string uri = printer_->Uri();
  enum class Outcome { kCancelled, kPrinter, kPdf, kError, kNoDefault };
  struct Case {
    const char* what;
    PrintDialogSettings settings;
    // These may point into uri and pattern, which must therefore outlive the table.
    const char* envPrinter;
    const char* envPdf;
    Outcome outcome;
  };
  // The rows fix the precedence: an option beats the environment, and within the environment the
  // PDF pattern beats the printer.
  const Case cases[] = {
      // Nothing chosen: the default destination, which there is none of here.
      {"nothing set", {}, nullptr, nullptr, Outcome::kNoDefault},
      {"cancel", {.printer = "cancel"}, nullptr, nullptr, Outcome::kCancelled},
      {"env cancel", {}, "cancel", nullptr, Outcome::kCancelled},
      {"printer option", {.printer = uri}, nullptr, nullptr, Outcome::kPrinter},
      {"pdf option", {.pdfPattern = pattern}, nullptr, nullptr, Outcome::kPdf},
      {"env printer", {}, uri.c_str(), nullptr, Outcome::kPrinter},
      {"env pdf before env printer", {}, uri.c_str(), pattern.c_str(), Outcome::kPdf},
      {"option before env", {.printer = "cancel"}, uri.c_str(), nullptr, Outcome::kCancelled},
      {"env not read", {.useEnvironment = false}, uri.c_str(), nullptr, Outcome::kNoDefault},
      {"no such queue", {.printer = "qsx-no-such-queue"}, nullptr, nullptr, Outcome::kError},
  };
  for (const auto& c : cases) {
    // Both variables are set up for every row, also where the row has none, so that neither the
    // caller's environment nor the row before decides the outcome.
    ScopedEnvironment printerVar(kPrinterVariable, c.envPrinter);
    ScopedEnvironment pdfVar(kPdfPatternVariable, c.envPdf);
    auto result = RunPrintDialog(c.settings);
    switch (c.outcome) {
      case Outcome::kCancelled:
        EXPECT_TRUE(result.Cancelled()) << c.what;
        break;
      case Outcome::kPrinter:
        ASSERT_TRUE(result.dc) << c.what << ": " << result.error;
        EXPECT_EQ(result.destination, uri) << c.what;
        // The resolution tells the two kinds of device apart: 600 dpi from the test printer, 300
        // from the PDF file printer.
        EXPECT_EQ(result.dc->Dc().GetDeviceCaps(gdi::kLogPixelsX), 600) << c.what;
        break;
      case Outcome::kPdf:
        ASSERT_TRUE(result.dc) << c.what << ": " << result.error;
        EXPECT_EQ(result.destination, pattern) << c.what;
        EXPECT_EQ(result.dc->Dc().GetDeviceCaps(gdi::kLogPixelsX), 300) << c.what;
        break;
      case Outcome::kError:
        EXPECT_FALSE(result.dc) << c.what;
        // Neither outcome has a device context, so a caller needs Cancelled to tell a failure from
        // the user's choice.
        EXPECT_FALSE(result.Cancelled()) << c.what;
        EXPECT_NE(result.error, "") << c.what;
        break;
      case Outcome::kNoDefault:
        EXPECT_FALSE(result.dc) << c.what;
        EXPECT_EQ(result.destination, "default") << c.what;
        // No scheduler runs here: that is what keeps the default away.
        EXPECT_EQ(result.error, kNoPrintServer) << c.what;
        break;
    }
  }
}

TEST(PrintDestinations, ThePdfFileDestinationIsAlwaysOffered) {
  const auto choices = ListDestinations();
  // ASSERT, because back() on an empty vector is undefined. The number of entries is left open,
  // and only the last place is fixed.
  ASSERT_FALSE(choices.empty());
  EXPECT_TRUE(choices.back().isPdfFile);
  // The default destination, if CUPS has one, comes first.
  for (size_t i = 1; i < choices.size(); ++i) EXPECT_FALSE(choices[i].isDefault);
}

}  // namespace
}  // namespace qsx::printing
