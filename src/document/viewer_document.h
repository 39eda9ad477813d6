// The document interface that views and the print run talk to. The virtual
// operations keep the slot order the hosts of this system expect; the unused
// slots answer 0.
#pragma once

#include <cstdint>
#include <string>

namespace qsx {

namespace gdi {
class DeviceContext;
}

class ViewerDocument {
 public:
  ViewerDocument() = default;
  ViewerDocument(const ViewerDocument&) = delete;
  ViewerDocument& operator=(const ViewerDocument&) = delete;

  virtual int32_t Slot0(int32_t) { return 0; }      // slot 0: not called
  virtual uint16_t Load(const std::string& path) {  // slot 1
    (void)path;
    return 0;
  }
  virtual int32_t Slot2() { return 0; }  // slot 2: not called
  virtual int32_t Slot3() { return 0; }  // slot 3: not called
  // The device context is not looked at; null is fine.
  virtual int32_t GetPageCount(gdi::DeviceContext* dc) {  // slot 4
    (void)dc;
    return 0;
  }
  virtual uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page) {  // slot 5
    (void)dc;
    (void)page;
    return 0;
  }

  // The view that holds the document, set by that view; the document never uses
  // it (views live in a layer above this one, hence the untyped pointer).
  void* owner = nullptr;

 protected:
  // A document is destroyed through its concrete type, never through this one.
  ~ViewerDocument() = default;
};

}  // namespace qsx
