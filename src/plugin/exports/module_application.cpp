// The library's application object is made while the library loads, before a
// browser or a view-manager host calls anything. Referencing it from here also
// keeps its object file in the library, which nothing else of the plug-in uses.
#include "module/viewer_module_app.h"

namespace {

[[maybe_unused]] qsx::GenericViewerApp* const application = qsx::CurrentApplication();

}  // namespace
