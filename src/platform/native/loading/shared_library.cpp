/*
 * Loads a library with dlopen and looks up its functions, keeping only the first failure's
 * message.
 */
#include "platform/native/loading/shared_library.h"

#include <dlfcn.h>

namespace qsx::loading {

SharedLibrary::SharedLibrary(const char* soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(soname) + ": cannot be loaded";
  }
}

void* SharedLibrary::Symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  // Clears an older error, so that the dlerror() below can only speak of this lookup.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && error_.empty()) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(name) + ": not found";
  }
  return symbol;
}

}  // namespace qsx::loading
