// The face names of the native build, carried over to the page: which family
// fontconfig gives a name (its metric aliases and the fonts' own names), and
// the serif face every other name falls back to.
#pragma once

#include <string_view>

namespace qsx::gdi {

// The family the native build resolves `name` to; names no shipped font bears
// answer kFallbackFamily.
std::string_view ResolveFamily(std::string_view name);

inline constexpr std::string_view kFallbackFamily = "DejaVu Serif";

}  // namespace qsx::gdi
