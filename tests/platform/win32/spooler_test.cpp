// Printing on the platform's spooler: printer device contexts by name, every
// document a job of its own, a host's own printer device context taken as
// one, and the print run and the module view's print request putting one job
// per slide into the spooler. The printer is the test printer of the Wine
// prefix (QSX_TEST_PRINTER), whose port appends each job, a PostScript
// document, to the file QSX_TEST_PRINTER_JOBS; `make win-test` sets both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "document/show_document.h"
#include "module/view_messages.h"
#include "module/viewer_module_app.h"
#include "platform/printing/print_destinations.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/printer_handle.h"
#include "platform/ui/window.h"
#include "platform/win32/windows_api.h"
#include "print/print_run.h"
#include "support/record_builder.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;

// An unset variable and an empty one both come back as an empty string, so callers need only test
// empty(). The null check is needed because a std::string can't be built from a null pointer.
std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The jobs the test printer has received so far: one PostScript document each.
int32_t Jobs() {
  // The file is reopened and counted from its start on each call. As the port appends, the total
  // includes jobs of earlier tests, so callers compare two calls. A file that can't be opened
  // counts as 0 jobs.
  std::ifstream in(Variable("QSX_TEST_PRINTER_JOBS"), std::ios::binary);
  int32_t count = 0;
  // rfind with position 0 matches only at the start of the line, so the marker further along a
  // line adds nothing. The comparison adds 0 or 1.
  for (std::string line; std::getline(in, line);) count += line.rfind("%!PS-Adobe", 0) == 0;
  return count;
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    printer = Variable("QSX_TEST_PRINTER");
    // Skipping in SetUp keeps the test body from running, so the tests use the printer name
    // without checking it again. Both variables are required: without the jobs file every count
    // would be 0.
    if (printer.empty() || Variable("QSX_TEST_PRINTER_JOBS").empty())
      GTEST_SKIP() << "no test printer (make win-test sets QSX_TEST_PRINTER and "
                      "QSX_TEST_PRINTER_JOBS)";
  }
  std::string printer;
};

// Builds a show in which each slide has a figure of its own, told apart by the red part of its
// colour: 0, 80 and 160 for three slides. The cast to a byte wraps from the fifth slide on (80 * 4
// = 320 becomes 64).
Bytes ColourShow(int32_t slides) {
  test::ShowBuilder show;
  for (int32_t k = 0; k < slides; ++k) {
    test::Format2Figure figure;
    figure.Header({0, 0, 1000, 750});
    const gdi::ColorRef colour = gdi::Rgb(static_cast<uint8_t>(80 * k), 100, 200);
    figure.Add(test::Rec(49).Class(3).U8(1).U16(2).Color(colour).Color(colour));
    figure.Add(test::Rec(57).U8(0).U32(0));
    // The number AddFigure returns is what ties the slide to its figure.
    const int32_t n = show.AddFigure(ShowTableId::kFigures7, test::Figure(figure.Records()));
    show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  return show.Build();
}

TEST_F(Spooler, APrinterByNameHasThePlatformsPageAndEachDocumentIsAJob) {
  printing::OpenedPrinter opened = printing::OpenPrinter(printer);
  ASSERT_TRUE(opened.dc) << opened.error;
  // A second device context, opened directly through GDI, supplies the expected page measures.
  HDC reference = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  ASSERT_NE(reference, nullptr);
  gdi::DeviceContext& dc = opened.dc->Dc();
  EXPECT_TRUE(dc.IsPrinting());
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kHorzRes), GetDeviceCaps(reference, HORZRES));
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kVertRes), GetDeviceCaps(reference, VERTRES));
  EXPECT_EQ(dc.GetDeviceCaps(gdi::kLogPixelsX), GetDeviceCaps(reference, LOGPIXELSX));
  EXPECT_EQ(opened.dc->Format().widthPx, GetDeviceCaps(reference, HORZRES));
  DeleteDC(reference);

  const int32_t before = Jobs();
  printing::DocInfo info;
  info.docName = "The Viewer file ";
  // StartDoc returns a running number for this printer object, not a fixed success value: 1 and 2
  // here, then 3 and 4 below.
  for (int32_t number = 1; number <= 2; ++number) {
    EXPECT_EQ(opened.dc->StartDoc(info), number);
    EXPECT_EQ(opened.dc->StartPage(), 1);
    const gdi::Brush black(0);
    dc.FillRect(gdi::Rect{10, 10, 100, 100}, black);
    EXPECT_EQ(opened.dc->EndPage(), 1);
    EXPECT_EQ(opened.dc->EndDoc(), 1);
  }
  // No pages: no job; and the printer takes the next document.
  EXPECT_EQ(opened.dc->StartDoc(info), 3);
  // Ending a document without pages still succeeds and uses up number 3, though no job reaches the
  // spooler.
  EXPECT_EQ(opened.dc->EndDoc(), 1);
  EXPECT_EQ(opened.dc->StartDoc(info), 4);
  EXPECT_EQ(opened.dc->StartPage(), 1);
  // Document 4 is ended with its page still open and must count as a job all the same.
  EXPECT_EQ(opened.dc->EndDoc(), 1);
  // Documents 1, 2 and 4 make three jobs; the highest document number is 4.
  EXPECT_EQ(opened.dc->JobsSent(), 3);
  EXPECT_EQ(Jobs() - before, 3);
  EXPECT_EQ(opened.dc->FirstError(), "");
  EXPECT_FALSE(printing::OpenPrinter("no such printer").dc);
}

TEST_F(Spooler, ThePrintRunPutsOneJobPerSlide) {
  ShowDocument show;
  const Bytes bytes = ColourShow(3);
  ASSERT_EQ(show.LoadFromMemory(bytes.data(), bytes.size()), kStatusLoaded);
  printing::PrintDialogSettings settings;
  settings.printer = printer;
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  ASSERT_TRUE(chosen.dc) << chosen.error;
  const int32_t before = Jobs();
  RunPrintJob(chosen.dc.get(), &show);
  EXPECT_EQ(chosen.dc->JobsSent(), 3);
  EXPECT_EQ(Jobs() - before, 3);
}

// A view-manager host hands the view its own printer device context.
TEST_F(Spooler, AModuleViewPrintsOnTheHostsPrinterDeviceContext) {
  const Bytes bytes = ColourShow(2);
  test::TempDir dir;
  const std::string path = dir.Write("two.qsx", bytes);
  ui::Window host;
  ASSERT_TRUE(host.CreateEx(0, "", "host", ui::kWsPopup | ui::kWsVisible | ui::kWsClipChildren,
                            ui::Rect{0, 0, 300, 200}, 0, 0));
  ViewerModuleApp app;
  Bytes placement(PlacementBlock::kSize, 0);
  test::SetU32(placement, PlacementBlock::kWidth, 300);
  test::SetU32(placement, PlacementBlock::kHeight, 200);
  test::SetU32(placement, PlacementBlock::kParent, host.Handle());
  const ui::Hwnd view = app.OpenView(placement.data());
  ASSERT_NE(view, 0u);
  // The view's handle is an integer, so it is widened through uintptr_t before it becomes an HWND.
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(view));
  EXPECT_EQ(GetDlgCtrlID(hwnd), 100);
  EXPECT_EQ(GetParent(hwnd), reinterpret_cast<HWND>(static_cast<uintptr_t>(host.Handle())));

  // The buffer starts as zeros, so the value read at offset 4 must have been written by the view
  // while it handled the message.
  Bytes flags(8, 0);
  EXPECT_EQ(SendMessageA(hwnd, kViewFlagsMessage, 0, reinterpret_cast<LPARAM>(flags.data())), 0);
  EXPECT_EQ(test::GetU32(flags, 4), 0x88u);
  Bytes open(OpenDocumentRequest::kSize, 0);
  test::SetU32(open, 0, OpenDocumentRequest::kSize);
  test::SetU32(open, OpenDocumentRequest::kKind, kSourcePath);
  // The request carries a pointer to the path, not its text, copied at native pointer size. Both
  // path and source outlive the SendMessageA call, which returns only after the view has handled
  // the message.
  const char* source = path.c_str();
  std::memcpy(open.data() + OpenDocumentRequest::kSource, &source, sizeof source);
  EXPECT_EQ(SendMessageA(hwnd, kOpenDocumentMessage, 0, reinterpret_cast<LPARAM>(open.data())),
            static_cast<LRESULT>(kViewDone));

  HDC printerDc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  ASSERT_NE(printerDc, nullptr);
  Bytes request(PrintRequest::kSize, 0);
  test::SetU32(request, 0, PrintRequest::kSize);
  test::SetU32(request, PrintRequest::kPrinter,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(printerDc)));
  const int32_t before = Jobs();
  EXPECT_EQ(SendMessageA(hwnd, kPrintRequestMessage, 0, reinterpret_cast<LPARAM>(request.data())),
            static_cast<LRESULT>(kViewDone));
  // The view reports back in the request block itself, which started as zeros.
  EXPECT_EQ(test::GetU32(request, PrintRequest::kPrinted), 1u);
  EXPECT_EQ(Jobs() - before, 2);
  // The device context is still the host's.
  EXPECT_EQ(GetObjectType(printerDc), static_cast<DWORD>(OBJ_DC));
  // GetObjectType would give 0 for a deleted handle, so the check above shows that printing left
  // the context alive. Deleting it is up to the host, here the test.
  DeleteDC(printerDc);

  // A memory device context is no printer.
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(printing::PrinterFromHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory))),
            nullptr);
  DeleteDC(memory);
  // The view is destroyed while app and host still exist; both are locals that go only when the
  // test returns.
  DestroyWindow(hwnd);
}

}  // namespace
}  // namespace qsx
