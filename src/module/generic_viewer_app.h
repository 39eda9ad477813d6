// The view-manager framework's generic module application: it answers a host's
// identification request with its names and format codes and makes view
// windows for the host. The virtual operations after the class library's keep
// the order the hosts expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "module/message_helper.h"
#include "platform/ui/application.h"
#include "platform/ui/types.h"

namespace qsx {

class GenericViewerView;

// The identification request a host hands to Identify (byte offsets).
struct ModuleRequest {
  static constexpr size_t kInterfaceName = 0;  // NUL-terminated
  static constexpr size_t kInterfaceNameSize = 16;
  static constexpr size_t kVersion = 16;    // u16
  static constexpr size_t kHostValue = 20;  // u32, not used
  static constexpr size_t kSize = 24;

  static constexpr char kExpectedInterface[] = "ViewMgr 3";
  static constexpr uint16_t kExpectedVersion = 3;
};

// What Identify fills in, in memory the host provides (byte offsets).
struct ModuleInfo {
  static constexpr size_t kProductName = 0;
  static constexpr size_t kCompanyName = 40;
  static constexpr size_t kNameSize = 40;     // 39 characters and the NUL
  static constexpr size_t kInfoWord = 80;     // u16
  static constexpr size_t kReserved = 82;     // u32, 0
  static constexpr size_t kFormatCount = 86;  // u16
  static constexpr size_t kFormats = 88;      // per format: code (u16), 2 (u16)
  static constexpr size_t kFormatEntrySize = 4;
  static constexpr uint16_t kFormatEntryValue = 2;

  static constexpr size_t SizeFor(size_t formatCount) {
    return kFormats + kFormatEntrySize * formatCount;
  }
};

// Results of Identify.
enum IdentifyStatus : uint16_t {
  kIdentified = 0,
  kNotIdentified = 0xFFFE,
};

class GenericViewerApp : public ui::Application {
 public:
  GenericViewerApp();
  ~GenericViewerApp() override;

  // Checks the request at `request` and fills the info at `info`; nothing is
  // written when the request does not match.
  virtual uint16_t Identify(const void* request, void* info);  // slot 41
  virtual int16_t Slot42() { return 0; }                       // slot 42
  // A new view window placed by the placement block at `params`; 0 when no
  // view could be made. The view belongs to its window.
  virtual ui::Hwnd OpenView(const void* params);   // slot 43
  virtual int16_t Slot44() { return -1; }          // slot 44
  virtual int16_t Slot45() { return -1; }          // slot 45
  virtual void GetProductName(std::string& name);  // slot 46
  virtual void GetCompanyName(std::string& name);  // slot 47
  virtual uint16_t GetInfoWord() { return 1; }     // slot 48
  // The codes of the file formats the module handles.
  virtual const uint16_t* GetFormatCodes(int32_t& count);  // slot 49
  // A new view of the module's kind; null without memory.
  virtual GenericViewerView* CreateView();  // slot 50

  MessageHelper messages;
};

}  // namespace qsx
