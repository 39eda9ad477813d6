// Little-endian values in bytes that come from outside: a bounded view whose
// reads answer nothing outside it, a cursor that reads a view from the front
// and never leaves it, and the writers of the same layout. Every decoder reads
// through these; nothing is cast from raw memory. Offsets and lengths are
// 64-bit so that values from a file cannot wrap.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace qsx {

class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Size() const { return bytes_.size(); }
  const uint8_t* Data() const { return bytes_.data(); }
  std::span<const uint8_t> Bytes() const { return bytes_; }

  // Whether [offset, offset + length) lies inside the view.
  bool Contains(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The bytes [offset, offset + length); empty when they do not lie inside.
  std::span<const uint8_t> Sub(uint64_t offset, uint64_t length) const {
    if (!Contains(offset, length)) return {};
    return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
  }

  // The unsigned value of sizeof(T) bytes at `offset`, lowest byte first.
  template <std::unsigned_integral T>
  std::optional<T> Unsigned(uint64_t offset) const {
    if (!Contains(offset, sizeof(T))) return std::nullopt;
    const size_t at = static_cast<size_t>(offset);
    T value = 0;
    for (size_t k = 0; k < sizeof(T); ++k) value |= static_cast<T>(T{bytes_[at + k]} << (8 * k));
    return value;
  }

  std::optional<uint8_t> U8(uint64_t offset) const { return Unsigned<uint8_t>(offset); }
  std::optional<uint16_t> U16(uint64_t offset) const { return Unsigned<uint16_t>(offset); }
  std::optional<uint32_t> U32(uint64_t offset) const { return Unsigned<uint32_t>(offset); }
  std::optional<uint64_t> U64(uint64_t offset) const { return Unsigned<uint64_t>(offset); }
  std::optional<int16_t> I16(uint64_t offset) const {
    const auto v = U16(offset);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<int32_t> I32(uint64_t offset) const {
    const auto v = U32(offset);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Reads a view from the front. A read that does not fit what is left fails,
// consumes nothing and leaves its destination as it was; what a decoder does
// after a short read (stop, or pass over the rest) is the decoder's to say.
class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(ByteView view) : view_(view) {}
  explicit ByteCursor(std::span<const uint8_t> bytes) : view_(bytes) {}

  size_t Position() const { return pos_; }  // the bytes consumed
  size_t Left() const { return view_.Size() - pos_; }
  bool AtEnd() const { return pos_ >= view_.Size(); }
  // The bytes not yet read.
  std::span<const uint8_t> Rest() const { return view_.Bytes().subspan(pos_); }

  bool Byte(uint8_t& out) { return Take(out); }
  bool Word(uint16_t& out) { return Take(out); }
  bool Dword(uint32_t& out) { return Take(out); }
  // n = 0 succeeds and touches nothing.
  bool Bytes(uint8_t* dst, uint64_t n) {
    if (n > Left()) return false;
    if (n != 0) std::memcpy(dst, view_.Data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // The next n bytes, in place.
  bool Bytes(std::span<const uint8_t>& out, uint64_t n) {
    if (n > Left()) return false;
    out = view_.Bytes().subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > Left()) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }
  void SkipRest() { pos_ = view_.Size(); }
  bool Peek(uint8_t& out) const {
    const auto v = view_.U8(pos_);
    if (!v) return false;
    out = *v;
    return true;
  }

 private:
  template <std::unsigned_integral T>
  bool Take(T& out) {
    const auto v = view_.Unsigned<T>(pos_);
    if (!v) return false;
    out = *v;
    pos_ += sizeof(T);
    return true;
  }

  ByteView view_;
  size_t pos_ = 0;
};

// Writes `value` at `offset`, lowest byte first; outside the bytes nothing is
// written and the answer is false.
template <std::unsigned_integral T>
bool StoreUnsigned(std::span<uint8_t> bytes, uint64_t offset, T value) {
  if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
  const size_t at = static_cast<size_t>(offset);
  for (size_t k = 0; k < sizeof(T); ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
  return true;
}
inline bool StoreU16(std::span<uint8_t> bytes, uint64_t offset, uint16_t value) {
  return StoreUnsigned(bytes, offset, value);
}
inline bool StoreU32(std::span<uint8_t> bytes, uint64_t offset, uint32_t value) {
  return StoreUnsigned(bytes, offset, value);
}

// Appends `value`, lowest byte first.
template <std::unsigned_integral T>
void AppendUnsigned(std::vector<uint8_t>& out, T value) {
  for (size_t k = 0; k < sizeof(T); ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}
inline void AppendU16(std::vector<uint8_t>& out, uint16_t value) { AppendUnsigned(out, value); }
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) { AppendUnsigned(out, value); }

}  // namespace qsx
