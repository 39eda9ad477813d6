/*
 * Wraps dlopen and dlsym, copying the loader's message into a string before a later call replaces
 * it.
 */
#include "platform/native/loading/shared_library.h"

#include <dlfcn.h>

namespace qsx::loading {

SharedLibrary::SharedLibrary(const char* soname, Lifetime lifetime)
    : closed_(lifetime == Lifetime::kClosedWhenDestroyed) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(soname) + ": cannot be loaded";
  }
}

SharedLibrary::~SharedLibrary() {
  if (closed_ && handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  // Drops any older message, so LookupError reports this lookup's own.
  dlerror();
  return dlsym(handle_, name);
}

std::string SharedLibrary::LookupError(const char* name) {
  const char* why = dlerror();
  // dlerror() gives null when the symbol exists but its address is null.
  return why != nullptr ? why : std::string(name) + ": not found";
}

}  // namespace qsx::loading
