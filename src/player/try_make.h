// The pens and brushes that the shapes of both generations make for the time
// they are drawn.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace qsx::player {

// Null when memory runs out; the shape then draws with what is selected.
template <typename T, typename... Args>
std::unique_ptr<T> TryMake(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::player
