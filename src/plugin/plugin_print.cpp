#include "plugin/plugin_instance.h"

namespace qsx {

// The print request. Printing the instance's show is not part of the library
// yet: the request is taken and nothing is printed.
void NPP_Print(npapi::NPP instance, npapi::NPPrint* printInfo) {
  (void)instance;
  (void)printInfo;
}

}  // namespace qsx
