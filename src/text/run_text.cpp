#include "text/run_text.h"

#include <string_view>

#include "platform/gdi/devices.h"

namespace qsx::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The maker's sets drawn in a Windows text face rather than a face of its own.
bool DrawnInTextFace(int32_t charSet) { return charSet == 0 || charSet == 12; }

// Bytes of Windows-1252 that stand for a visible character.
bool Printable1252(uint8_t byte) {
  if (byte < 0x20 || byte == 0x7F) return false;
  switch (byte) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
      return false;  // not defined in the code page
    default:
      return true;
  }
}

}  // namespace

std::string RunTextUtf8(const TextRun& run) {
  if (run.sourceCharSet < 0) return gdi::Cp1252ToUtf8(run.text);
  std::string out;
  for (const char c : run.text) {
    const auto byte = static_cast<uint8_t>(c);
    if (DrawnInTextFace(run.sourceCharSet) && Printable1252(byte)) {
      out += gdi::Cp1252ToUtf8(std::string_view(&c, 1));
    } else {
      out += kReplacement;
    }
  }
  return out;
}

std::string LineTextUtf8(const TextLine& line) {
  std::string out;
  for (const auto& element : line.runs) {
    if (const auto* run = dynamic_cast<const TextRun*>(element.get())) {
      out += RunTextUtf8(*run);
    } else if (dynamic_cast<const SpaceRun*>(element.get()) != nullptr) {
      out += '\t';
    }
  }
  return out;
}

}  // namespace qsx::text
