/*
 * Probes for memory on construction and reports a failure through a message box.
 */
#include "module/message_helper.h"

#include <memory>
#include <new>

#include "platform/ui/window_server.h"
#include "resources/string_table.h"

namespace qsx {

MessageHelper::MessageHelper() {
  // The buffer is freed when the constructor ends; all that matters is whether it could be had.
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kWorkBufferSize]);
  if (!work) ShowMessage(kNoMemoryMessage);
}

void MessageHelper::ShowMessage(uint16_t id) {
  try {
    text.assign(resources::LoadStringResource(id).value_or(std::string_view{}));
    ui::MessageBox(0, text, caption, ui::kMbTaskModal | ui::kMbIconHand);
  } catch (const std::bad_alloc&) {
    // Nothing more can be said without memory.
  }
}

}  // namespace qsx
