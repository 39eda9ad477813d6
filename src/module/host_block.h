// Bounded little-endian access to a block of bytes that a host owns: a message
// block given by its address and its size, or a fixed-size request. Reads
// outside the block answer 0, writes outside it change nothing, so that no
// field offset can reach past what the host said it gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/byte_reader.h"

namespace qsx {

class HostBlock {
 public:
  HostBlock(void* address, size_t size)
      : bytes_(static_cast<uint8_t*>(address)), size_(address ? size : 0) {}
  HostBlock(const void* address, size_t size) : HostBlock(const_cast<void*>(address), size) {}

  // The block at `address` whose first 32-bit field (its size) equals
  // `expectedSize`; none for a null address or another size. Only the size
  // field is read before the size is known to match.
  static std::optional<HostBlock> WithSizeField(void* address, uint32_t expectedSize);

  size_t Size() const { return size_; }
  bool Contains(size_t offset, size_t length) const { return View().Contains(offset, length); }

  uint8_t U8(size_t offset) const { return View().U8(offset).value_or(0); }
  uint16_t U16(size_t offset) const;
  uint32_t U32(size_t offset) const;
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  // A host address stored in the block (pointer-wide).
  uintptr_t Address(size_t offset) const;

  bool SetU16(size_t offset, uint16_t value);
  bool SetU32(size_t offset, uint32_t value);
  bool SetBytes(size_t offset, const void* source, size_t length);

  // The NUL-terminated text of the field [offset, offset + fieldSize); none when
  // the field holds no NUL.
  std::optional<std::string_view> FieldText(size_t offset, size_t fieldSize) const;
  // lstrcpyn into the field: at most fieldSize - 1 characters and a NUL; the
  // bytes after the NUL are left as they were.
  void CopyText(size_t offset, size_t fieldSize, std::string_view text);
  // strncpy into the field: the text's first fieldSize bytes, the rest of the
  // field NUL; no NUL when the text fills the field.
  void CopyPaddedText(size_t offset, size_t fieldSize, std::string_view text);

 private:
  ByteView View() const { return ByteView(Writable()); }
  std::span<uint8_t> Writable() const { return std::span<uint8_t>(bytes_, size_); }

  uint8_t* bytes_;
  size_t size_;
};

}  // namespace qsx
