#include "module/viewer_module_app.h"

#include <array>
#include <new>

#include "module/viewer_view.h"
#include "resources/string_table.h"

namespace qsx {
namespace {

constexpr std::array<uint16_t, 2> kShowFormatCodes{0x060E, 0x0613};

}  // namespace

void ViewerModuleApp::GetProductName(std::string& name) {
  name.assign(resources::LoadStringResource(resources::kModuleProductName).value_or(""));
}

void ViewerModuleApp::GetCompanyName(std::string& name) {
  name.assign(resources::LoadStringResource(resources::kModuleCompanyName).value_or(""));
}

const uint16_t* ViewerModuleApp::GetFormatCodes(int32_t& count) {
  count = static_cast<int32_t>(kShowFormatCodes.size());
  return kShowFormatCodes.data();
}

GenericViewerView* ViewerModuleApp::CreateView() {
  try {
    return new (std::nothrow) ViewerView();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

GenericViewerApp* CurrentApplication() {
  // Function-local, so that it exists before any other static of the library
  // asks for it, whatever the order in which the objects are initialised.
  static ViewerModuleApp application;
  return &application;
}

namespace {

// Makes the application object while the library loads. This object file is
// linked wherever CurrentApplication is referenced (the plug-in library
// references it for this very purpose), and then this runs at load time.
[[maybe_unused]] GenericViewerApp* const loadedApplication = CurrentApplication();

}  // namespace

}  // namespace qsx
