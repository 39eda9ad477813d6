// Stand-in for the font engine until the fontconfig-based one is in: fixed
// metrics, so the trace device can be used. Removed when fonts.cpp exists.
#include "platform/gdi/font_engine.h"
namespace qsx::gdi {
struct Font::Resolved { std::string family; };
Font::Font(LogFont spec) : spec_(std::move(spec)) {}
Font::~Font() = default;
const std::string& Font::ResolvedFamily() const { static std::string s = "stub"; return s; }
Size MeasureText(const Font*, std::string_view t) { return Size{int32_t(t.size()*8), 16}; }
}
namespace qsx::gdi {
const Font::Resolved& Font::Face() const { static Resolved r; return r; }
int32_t FontAscent(const Font*) { return 12; }
double EmPixels(const LogFont& spec) { return spec.height < 0 ? -spec.height : 16; }
}
