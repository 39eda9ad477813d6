// What the layer keeps until the process ends, told to the leak checker of a
// sanitizer build: caches reached from a static pointer look leaked once the
// library holding the pointer (the plug-in) is unloaded before exit.
#pragma once

// GCC defines __SANITIZE_ADDRESS__; clang (before 15) only answers
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define QSX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QSX_LEAK_CHECKS 1
#endif
#endif
#ifndef QSX_LEAK_CHECKS
#define QSX_LEAK_CHECKS 0
#endif
#if QSX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace qsx::gdi {

// `object`, marked as meant to live on: neither it nor what it reaches is
// reported as leaked.
template <typename T>
T* KeptUntilExit(T* object) {
#if QSX_LEAK_CHECKS
  __lsan_ignore_object(object);
#endif
  return object;
}

}  // namespace qsx::gdi
