// The "Print Status" dialog: prints every page of a show, each as a print job
// of its own, paced by its own messages so that the number of each page is on
// screen (and Cancel can be pressed) before the page is printed.
#pragma once

#include <cstdint>
#include <string>

#include "document/viewer_document.h"
#include "platform/printing/printer_dc.h"
#include "platform/ui/dialog.h"
#include "print/print_run.h"

namespace qsx {

enum PrintStatusMessage : uint32_t {
  kNextPageMessage = ui::kWmUser + 1,   // show the next page's number, or end
  kPrintPageMessage = ui::kWmUser + 2,  // wait, then print the page shown
};

// How long the messages are pumped before each page is printed, where the
// dialog is seen.
constexpr uint32_t kPagePumpMilliseconds = 500;

class PrintStatusDialog : public ui::Dialog {
 public:
  explicit PrintStatusDialog(ui::DialogTemplate dialogTemplate,
                             PrintRunOptions options = PrintRunOptions{});

  ViewerDocument* show = nullptr;            // not owned
  printing::PrinterDC* printerDc = nullptr;  // not owned
  std::string statusText;
  int32_t currentPage = 0;
  int32_t pageCount = 0;

  int32_t PagesPrinted() const { return pagesPrinted_; }
  int32_t Waits() const { return waits_; }

 protected:
  bool OnInitDialog() override;
  void OnPaint() override;
  ui::LResult WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

 private:
  ui::LResult OnNextPage();
  ui::LResult OnPrintPage();
  // Dispatches whatever comes for kPagePumpMilliseconds, so that windows
  // repaint and Cancel can be pressed: where the dialog is seen. Where its
  // windows are shown to no one there is nothing to wait for.
  void PumpMessages();
  // The run's Cancel from outside the dialog (Ctrl-C), asked before each
  // page's number is shown: ends it as the button does, the page shown last
  // being printed. True when it did.
  bool CancelledFromOutside();

  PrintRunOptions options_;
  int32_t pagesPrinted_ = 0;
  int32_t waits_ = 0;

  // Set when a page's number is shown and cleared by the paint that asks for
  // the page to be printed: any other paint of the dialog (before the first
  // page, or a window moved over it during the wait) must not print a page.
  bool pagePending = false;
};

// The status line: `format` (string 1001) with its first %d replaced by `page`
// and the second by `count`; %% is a percent sign.
std::string FormatStatusLine(std::string_view format, int32_t page, int32_t count);

}  // namespace qsx
