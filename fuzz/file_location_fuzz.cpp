// Locations of any bytes: decoding stays inside the NUL-terminated buffer, never
// grows the text, leaves the location holding the result, and decodes exactly
// as the plain rescanning rule does (kept here, slow and obvious, as the oracle).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "plugin/file_location.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every pass decodes the first "%" of the whole text and starts over.
std::string Rescanning(std::string text) {
  bool decoded = false;
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%')) {
    decoded = true;
    const size_t available = std::min<size_t>(2, text.size() - at - 1);
    size_t i = 0;
    while (i < available && Space(text[at + 1 + i])) ++i;
    unsigned value = 0;
    for (; i < available && Hex(text[at + 1 + i]) >= 0; ++i) {
      value = value * 16 + static_cast<unsigned>(Hex(text[at + 1 + i]));
    }
    std::string next = text.substr(0, at);
    if (value != 0) next += static_cast<char>(value);
    next += text.substr(at + 1 + available);
    text = std::move(next);
  }
  if (decoded) {
    if (const size_t bar = text.find('|'); bar != std::string::npos) text[bar] = ':';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes and a NUL, so that a read past it is a read past the buffer.
  auto location = std::make_unique<char[]>(size + 1);
  std::memcpy(location.get(), data, size);
  location[size] = '\0';
  const std::string before(location.get());

  const auto result = qsx::DecodeFileLocation(location.get());
  if (!result) __builtin_trap();  // only a failed allocation answers nothing
  if (result->size() > before.size()) __builtin_trap();
  if (std::strlen(location.get()) != result->size() ||
      std::memcmp(location.get(), result->data(), result->size()) != 0) {
    __builtin_trap();
  }
  // The oracle is quadratic; keep it to inputs where that costs nothing.
  if (size <= 512 && *result != Rescanning(before)) __builtin_trap();
  return 0;
}
