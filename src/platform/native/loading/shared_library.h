// Libraries that only some commands need (CUPS for printing, libgsf for
// compound files) are loaded when first used instead of at start-up: together
// they bring some forty shared libraries, which every run would otherwise map
// and relocate before main.
#pragma once

#include <string>

namespace qsx::loading {

// A shared library opened by its soname (or path), with its functions looked
// up by name. Kept open until exit unless asked otherwise: what libgsf and CUPS
// made (types registered with GLib, CUPS's state) lives that long.
class SharedLibrary {
 public:
  enum class Lifetime { kUntilExit, kClosedWhenDestroyed };
  explicit SharedLibrary(const char* soname, Lifetime lifetime = Lifetime::kUntilExit);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Whether the library and every function asked for so far were found.
  bool Ok() const { return error_.empty(); }
  // Why not: the loader's message for the first thing that was missing.
  const std::string& Error() const { return error_; }

  // Sets `function` to the library's function `name` (searched in the
  // library and the libraries it needs); null, and Ok() false, when missing.
  template <typename F>
  void Find(F*& function, const char* name) {
    function = reinterpret_cast<F*>(Symbol(name));
    if (function == nullptr && error_.empty()) error_ = LookupError(name);
  }

  // The address of `name` in the library; null when it has none (what is
  // asked for this way may be missing: Ok() stays as it is).
  void* Lookup(const char* name) const { return Symbol(name); }

 private:
  void* Symbol(const char* name) const;
  static std::string LookupError(const char* name);

  void* handle_ = nullptr;
  bool closed_ = false;  // closed when destroyed
  std::string error_;
};

}  // namespace qsx::loading
