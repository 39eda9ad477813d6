// The plug-in library loaded as a browser on Linux loads it: by the dynamic
// loader, its symbols kept to itself, unloaded with the host.
#include "platform/npapi/plugin_library.h"

#include <new>

#include "platform/native/loading/shared_library.h"

namespace qsx::npapi {

namespace {

class LoadedPluginLibrary final : public PluginLibrary {
 public:
  explicit LoadedPluginLibrary(const std::string& path)
      : library_(path.c_str(), loading::SharedLibrary::Lifetime::kClosedWhenDestroyed) {}
  bool Ok() const { return library_.Ok(); }
  const std::string& Error() const { return library_.Error(); }
  void* EntryPoint(const char* name) override { return library_.Lookup(name); }

 private:
  loading::SharedLibrary library_;
};

}  // namespace

std::unique_ptr<PluginLibrary> LoadPluginLibrary(const std::string& path, std::string* error) {
  std::unique_ptr<LoadedPluginLibrary> library(new (std::nothrow) LoadedPluginLibrary(path));
  if (library != nullptr && library->Ok()) return library;
  if (error != nullptr) *error = library != nullptr ? library->Error() : "no memory to load it";
  return nullptr;
}

}  // namespace qsx::npapi
