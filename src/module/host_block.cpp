/*
 * Gives access to fields in a host's memory by offset, within the size of the block. A HostBlock
 * holds just an address and a size, so its copies all refer to the same bytes and the host's
 * memory must outlive them. Text and raw bytes are checked with Contains before they are touched.
 */
#include "module/host_block.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"

namespace qsx {

std::optional<HostBlock> HostBlock::WithSizeField(void* address, uint32_t expectedSize) {
  if (address == nullptr) return std::nullopt;
  const HostBlock sizeField(address, 4);
  // The size must be equal, not merely large enough: where 24 is expected, a block that says 28 is
  // refused.
  if (sizeField.U32(0) != expectedSize) return std::nullopt;
  return HostBlock(address, expectedSize);
}

uint16_t HostBlock::U16(size_t offset) const { return View().U16(offset).value_or(0); }

uint32_t HostBlock::U32(size_t offset) const { return View().U32(offset).value_or(0); }

uintptr_t HostBlock::Address(size_t offset) const {
  return View().Unsigned<uintptr_t>(offset).value_or(0);
}

bool HostBlock::SetU16(size_t offset, uint16_t value) {
  return StoreU16(Writable(), offset, value);
}

bool HostBlock::SetU32(size_t offset, uint32_t value) {
  return StoreU32(Writable(), offset, value);
}

bool HostBlock::SetBytes(size_t offset, const void* source, size_t length) {
  if (!Contains(offset, length)) return false;
  // An empty text may have a null data pointer, which memcpy must not be given even for length 0.
  if (length != 0) std::memcpy(bytes_ + offset, source, length);
  return true;
}

std::optional<std::string_view> HostBlock::FieldText(size_t offset, size_t fieldSize) const {
  if (!Contains(offset, fieldSize)) return std::nullopt;
  const uint8_t* field = bytes_ + offset;
  const uint8_t* end = std::find(field, field + fieldSize, uint8_t{0});
  if (end == field + fieldSize) return std::nullopt;
  // The view points into the host's memory; nothing is copied.
  return std::string_view(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

void HostBlock::CopyText(size_t offset, size_t fieldSize, std::string_view text) {
  // A field size of 0 would make fieldSize - 1 wrap around to a huge length.
  if (fieldSize == 0 || !Contains(offset, fieldSize)) return;
  const size_t length = std::min(text.size(), fieldSize - 1);
  SetBytes(offset, text.data(), length);
  bytes_[offset + length] = 0;
}

void HostBlock::CopyPaddedText(size_t offset, size_t fieldSize, std::string_view text) {
  if (!Contains(offset, fieldSize)) return;
  // strncpy stops at the text's own NUL.
  const std::string_view upToNul = text.substr(0, std::min(text.find('\0'), text.size()));
  const size_t length = std::min(upToNul.size(), fieldSize);
  SetBytes(offset, upToNul.data(), length);
  // "abc" in a field of 8 is followed by five NULs; a text of 8 or more leaves nothing to fill.
  std::memset(bytes_ + offset + length, 0, fieldSize - length);
}

}  // namespace qsx
