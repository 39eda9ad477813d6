// A bounded view of show data with little-endian reads that check the bounds:
// a read outside the view answers nothing instead of touching memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qsx {

class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Size() const { return bytes_.size(); }
  const uint8_t* Data() const { return bytes_.data(); }
  std::span<const uint8_t> Bytes() const { return bytes_; }

  // Whether [offset, offset + length) lies inside the view; 64-bit arithmetic so
  // that offsets and lengths from a file cannot wrap.
  bool Contains(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The bytes [offset, offset + length); empty when they do not lie inside.
  std::span<const uint8_t> Sub(uint64_t offset, uint64_t length) const {
    if (!Contains(offset, length)) return {};
    return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
  }

  std::optional<uint8_t> U8(uint64_t offset) const {
    if (!Contains(offset, 1)) return std::nullopt;
    return bytes_[static_cast<size_t>(offset)];
  }
  std::optional<uint16_t> U16(uint64_t offset) const {
    if (!Contains(offset, 2)) return std::nullopt;
    const size_t at = static_cast<size_t>(offset);
    return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::optional<int16_t> I16(uint64_t offset) const {
    const auto v = U16(offset);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<uint32_t> U32(uint64_t offset) const {
    if (!Contains(offset, 4)) return std::nullopt;
    const size_t at = static_cast<size_t>(offset);
    return static_cast<uint32_t>(bytes_[at]) | (static_cast<uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes_[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes_[at + 3]) << 24);
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace qsx
