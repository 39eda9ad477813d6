// The dialog templates of the library, by id.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/dialog.h"

namespace qsx::resources {

enum DialogId : uint16_t {
  kPrintStatusDialog = 130,
};

// Controls of the "Print Status" dialog.
enum PrintStatusControl : uint32_t {
  kPrintStatusText = 1000,  // the status line
};

// The template with this id; none when the library has no such dialog.
std::optional<ui::DialogTemplate> LoadDialogTemplate(uint16_t id);

}  // namespace qsx::resources
