#include "platform/web/gdi/face_table.h"

#include <array>
#include <utility>

namespace qsx::gdi {

namespace {

// Names that the native build resolves to a shipped font, as fontconfig's
// metric aliases and the fonts' family names give them (checked with
// web/tools/face_table_probe.cpp). Every other name gets the serif fallback.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFaces{{
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Liberation Serif", "Liberation Serif"},
    {"Liberation Sans", "Liberation Sans"},
    {"Liberation Mono", "Liberation Mono"},
    {"DejaVu Serif", "DejaVu Serif"},
    {"serif", "DejaVu Serif"},
}};

// As fontconfig compares family names: without regard to ASCII case or to
// spaces.
bool SameName(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (lower(a[i]) != lower(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

std::string_view ResolveFamily(std::string_view name) {
  for (const auto& [asked, family] : kFaces)
    if (SameName(name, asked)) return family;
  return kFallbackFamily;
}

}  // namespace qsx::gdi
