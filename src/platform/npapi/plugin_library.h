// The plug-in library as the browser host holds it: loaded from a path, its
// exported entry points looked up by name, unloaded when it goes. A backend's
// loader provides it (the native one: the system's dynamic loader,
// native/loading); the host itself calls no loader.
#pragma once

#include <memory>
#include <string>

namespace qsx::npapi {

class PluginLibrary {
 public:
  virtual ~PluginLibrary() = default;
  // The exported function `name`; null when the library has none.
  virtual void* EntryPoint(const char* name) = 0;
};

// The library at `path`; null, with the loader's reason in `error`, when it
// cannot be loaded.
std::unique_ptr<PluginLibrary> LoadPluginLibrary(const std::string& path, std::string* error);

}  // namespace qsx::npapi
