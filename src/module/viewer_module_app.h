// The library's application object: the show viewer's module, with the
// library's own names, the formats of show files and views that show them.
#pragma once

#include "module/generic_viewer_app.h"

namespace qsx {

class ViewerModuleApp : public GenericViewerApp {
 public:
  void GetProductName(std::string& name) override;
  void GetCompanyName(std::string& name) override;
  const uint16_t* GetFormatCodes(int32_t& count) override;
  GenericViewerView* CreateView() override;
};

// The library's one application object, made while the library loads and
// destroyed when it is unloaded; it is also the current application of the
// class library. What a host of the view-manager framework talks to.
GenericViewerApp* CurrentApplication();

}  // namespace qsx
