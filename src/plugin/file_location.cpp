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

  // Decoding in one pass over the text, with the same result as decoding the
  // first "%" and searching again from the start: the text before the first
  // "%" never holds one, so a search can only find the byte just decoded (when
  // it is a "%") or the next "%" after the escape. A decoded "%" is put back in
  // front of the unread rest and read as the start of the next escape. Writes
  // never overtake reads, since every escape shrinks the text.
  bool decodedAny = false;
  size_t read = 0;
  size_t write = 0;
  while (read < length) {
    if (location[read] != '%') {
      location[write++] = location[read++];
      continue;
    }
    decodedAny = true;
    const size_t available = length - read - 1 < 2 ? length - read - 1 : 2;
    const unsigned value = EscapeValue(location + read + 1, available);
    const size_t rest = read + 1 + available;
    if (value == '%') {
      location[rest - 1] = '%';  // at least one digit was read, so this is past `read`
      read = rest - 1;
      continue;
    }
    if (value != 0) location[write++] = static_cast<char>(value);
    read = rest;
  }
  location[write] = '\0';
  length = write;
  if (decodedAny) {
    if (char* bar = std::strchr(location, '|')) *bar = ':';
  }
  result.assign(location, length);
  return result;
}

}  // namespace qsx
