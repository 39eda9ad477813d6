// The string resources of the library, by id.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qsx::resources {

enum StringId : uint16_t {
  // The view-manager module's product and company names.
  kModuleProductName = 1,
  kModuleCompanyName = 2,
  // Typeface of the maker's character set n is string kFaceOfCharacterSet0 + n.
  kFaceOfCharacterSet0 = 6,
  kFaceOfLastCharacterSet = 20,
  // The print status line: a format taking the page number, then the page count.
  kPrintStatusLine = 1001,
};

// The string with this id; none when the table has no such string.
std::optional<std::string_view> LoadStringResource(uint16_t id);

}  // namespace qsx::resources
