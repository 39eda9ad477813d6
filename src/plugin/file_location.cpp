#include "plugin/file_location.h"

#include <cstring>
#include <new>

namespace qsx {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the escape digits: up to `available` (at most 2) bytes after white space.
unsigned EscapeValue(const char* digits, size_t available) {
  size_t i = 0;
  while (i < available && IsSpace(digits[i])) ++i;
  unsigned value = 0;
  for (; i < available; ++i) {
    const int d = HexDigit(digits[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

}  // namespace

std::optional<std::string> DecodeFileLocation(char* location) noexcept {
  if (location == nullptr) return std::nullopt;
  std::string result;
  size_t length = std::strlen(location);
  try {
    // The decoded text never grows, so this is the only allocation.
    result.reserve(length + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  // Each pass rewrites the location as: the bytes before the "%", the decoded
  // byte (if any), the bytes after the escape. Every pass shortens the text, so
  // the rescans from the start end.
  bool decodedAny = false;
  for (char* percent = std::strchr(location, '%'); percent != nullptr;
       percent = std::strchr(location, '%')) {
    decodedAny = true;
    const size_t at = static_cast<size_t>(percent - location);
    const size_t available = length - at - 1 < 2 ? length - at - 1 : 2;
    const unsigned value = EscapeValue(percent + 1, available);
    size_t write = at;
    if (value != 0) location[write++] = static_cast<char>(value);
    const size_t rest = at + 1 + available;
    std::memmove(location + write, location + rest, length - rest + 1);  // with the NUL
    length = write + (length - rest);
  }
  if (decodedAny) {
    if (char* bar = std::strchr(location, '|')) *bar = ':';
  }
  result.assign(location, length);
  return result;
}

}  // namespace qsx
