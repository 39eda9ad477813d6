/*
 * Prints a show through a cycle of posted messages, so that the dialog can repaint between pages.
 * OnInitDialog posts kNextPageMessage; OnNextPage advances currentPage, shows its number and
 * invalidates the dialog; the paint that follows posts kPrintPageMessage; OnPrintPage prints that
 * page and posts kNextPageMessage again. The cycle ends in OnNextPage, when the pages run out, a
 * pointer is null or the run is cancelled.
 */
#include "print/print_status_dialog.h"

#include <new>
#include <utility>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"

namespace qsx {

// Page 3 of 12 with "%d of %d%%" gives "3 of 12%". A third %d, any other pair and a lone % at the
// end are copied unchanged.
std::string FormatStatusLine(std::string_view format, int32_t page, int32_t count) {
  std::string out;
  int32_t used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == 'd' && used < 2) {
        out += std::to_string(used == 0 ? page : count);
        ++used;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

PrintStatusDialog::PrintStatusDialog(ui::DialogTemplate dialogTemplate, PrintRunOptions options)
    : ui::Dialog(std::move(dialogTemplate), 0), options_(std::move(options)) {}

bool PrintStatusDialog::CancelledFromOutside() {
  if (!options_.cancelled || !options_.cancelled()) return false;
  EndDialog(ui::kIdCancel);
  return true;
}

bool PrintStatusDialog::OnInitDialog() {
  const bool result = ui::Dialog::OnInitDialog();
  PostMessage(kNextPageMessage, 0, 0);
  return result;
}

void PrintStatusDialog::OnPaint() {
  Default();
  if (pagePending) {
    // Cleared before posting, so that a further paint cannot queue the same page twice.
    pagePending = false;
    PostMessage(kPrintPageMessage, 0, 0);
  }
}

ui::LResult PrintStatusDialog::WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
    case kNextPageMessage:
      return OnNextPage();
    case kPrintPageMessage:
      return OnPrintPage();
    default:
      return ui::Dialog::WindowProc(message, wParam, lParam);
  }
}

ui::LResult PrintStatusDialog::OnNextPage() {
  if (printerDc == nullptr || show == nullptr) {
    EndDialog(ui::kIdCancel);
    return 0;
  }
  // Cancelled from outside (Ctrl-C) since the last page was shown: that page
  // was printed, this one is not shown.
  if (CancelledFromOutside()) return 0;
  statusText.clear();
  // With a pageCount of 3 the fourth call ends the dialog; with 0 the first one does.
  if (currentPage >= pageCount) {
    EndDialog(ui::kIdCancel);
    return 0;
  }
  ++currentPage;
  try {
    if (auto format = resources::LoadStringResource(resources::kPrintStatusLine))
      statusText = FormatStatusLine(*format, currentPage, pageCount);
  } catch (const std::bad_alloc&) {
    // Running out of memory costs only the text: the page is still printed, under an empty status
    // line.
    statusText.clear();
  }
  SetDlgItemText(resources::kPrintStatusText, statusText);
  if (options_.onStatus) options_.onStatus(statusText);
  Invalidate(true);
  pagePending = true;
  return 0;
}

ui::LResult PrintStatusDialog::OnPrintPage() {
  PumpMessages();
  printing::DocInfo info;
  info.size = 20;
  info.docName = options_.title;
  // As on the platform, the results are not looked at: a page that fails
  // leaves the run to go on with the next.
  printerDc->StartDoc(info);
  printerDc->StartPage();
  show->PrintPage(printerDc->Dc(), currentPage);
  ++pagesPrinted_;
  printerDc->EndPage();
  printerDc->EndDoc();
  PostMessage(kNextPageMessage, 0, 0);
  return 0;
}

void PrintStatusDialog::PumpMessages() {
  ui::WindowServer& server = GetServer();
  if (!server.ShowsWindows()) return;
  ++waits_;
  const uint32_t start = server.GetTickCount();
  // Unsigned difference: the tick count may wrap during the wait.
  while (server.GetTickCount() - start < kPagePumpMilliseconds) {
    ui::Msg msg;
    // With no message waiting the loop turns again at once, so an idle dialog still waits its full
    // time.
    if (!server.PeekMessage(&msg, 0, ui::kPmNoRemove)) continue;
    if (!server.PeekMessage(&msg, 0, ui::kPmRemove)) continue;
    if (!IsDialogMessage(msg)) server.DispatchMessage(msg);
  }
}

}  // namespace qsx
