// Shows a string resource to the user in a task-modal message box, for the
// module's one complaint: that it could not get memory while starting.
#pragma once

#include <cstdint>
#include <string>

namespace qsx {

class MessageHelper {
 public:
  // Tries a work buffer of this size; when there is none, says so.
  static constexpr size_t kWorkBufferSize = 256;
  // The string shown then. It is the one the framework has always named there,
  // though in this library string 2 is the company name.
  static constexpr uint16_t kNoMemoryMessage = 2;

  MessageHelper();

  // Loads string resource `id` into `text` (empty when there is none) and shows
  // it with no owner window under `caption`, as a task-modal error.
  void ShowMessage(uint16_t id);

  std::string caption;
  std::string text;
};

}  // namespace qsx
