// The view-manager framework's generic module view: a scrolling child window of
// a host's window that the host drives with private messages. It answers every
// request with nothing; ViewerView shows shows. The virtual operations after
// the class library's keep the order the hosts expect. A view belongs to its
// window: it deletes itself when the window is destroyed, so it is always made
// with new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/show_document.h"
#include "module/view_messages.h"
#include "platform/ui/scroll_view.h"

namespace qsx {

namespace printing {
class PrinterDC;
}

class HostBlock;

class GenericViewerView : public ui::ScrollView {
 public:
  // The child id of every view window.
  static constexpr uint32_t kControlId = 100;

  GenericViewerView();
  ~GenericViewerView() override;

  // Creates the window (WS_CHILD, not yet visible) in the parent the placement
  // block at `placement` names, at (x, y, x + width - 1, y + height - 1). The
  // window's handle, or 0.
  virtual ui::Hwnd CreateViewWindow(const void* placement);               // slot 68
  virtual uint16_t LoadShowFromMemory(const uint8_t* data, size_t size);  // slot 69
  virtual uint16_t LoadShowFromFile(const char* path);                    // slot 70
  virtual void Slot71() {}                                                // slot 71
  virtual bool GetDocumentStrings(std::string& first, uint32_t& number,
                                  std::string& second);  // slot 72
  virtual uint32_t GetViewFlags() { return 0; }          // slot 73
  virtual uint32_t GetViewWords(uint16_t& first, uint16_t& second,
                                uint16_t& third);  // slot 74
  virtual uint32_t Slot75(uint32_t value) {
    (void)value;
    return 0;
  }                                                     // slot 75
  virtual uint32_t PrintOnDc(printing::PrinterDC& dc);  // slot 76

  // The largest show a reader may hand over; a larger one is refused before
  // anything is allocated. A view's show takes no more than this either.
  void SetDataBudget(uint64_t bytes) { dataBudget = bytes; }
  uint64_t DataBudget() const { return dataBudget; }

  // Set while someone needs to know whether the view deleted itself.
  bool* deletedFlag = nullptr;

 protected:
  ui::LResult WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;
  void OnDraw(gdi::DeviceContext& dc) override;
  void PostNcDestroy() override;

  uint64_t dataBudget = kDefaultDataBudget;

 private:
  uint32_t OnViewFlags(ui::LParam lParam);
  uint32_t OnViewWords(HostBlock block);
  uint32_t OnDocumentStrings(HostBlock block);
  uint32_t OnPrintRequest(HostBlock block);
  uint32_t OnOpenDocument(HostBlock block);
  uint16_t LoadFromReader(uintptr_t readerAddress);
};

}  // namespace qsx
