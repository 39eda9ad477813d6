// Scratch-build stand-in for what Debian's emscripten libc++ lacks.
#pragma once
#include <memory>
#include <type_traits>
namespace std {
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
