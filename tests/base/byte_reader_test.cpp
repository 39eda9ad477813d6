/*
 * Checks the bounds and byte order of the readers and writers over small in-memory buffers.
 * ByteView takes an explicit offset for each read and gives nullopt when the value does not fit,
 * while ByteCursor keeps a position that moves only when a consuming read succeeds. The writers
 * are compared byte by byte, and an appended value is read back through ByteView, which ties both
 * directions to the same order.
 */
#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qsx {
namespace {

// The bytes all differ, so a wrong offset or order changes the value read. The last has its top
// bit set, which makes signed reads ending there negative.
constexpr std::array<uint8_t, 6> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0xF6};

// Offsets and lengths from a file may be anything: a sum that wraps must not
// land inside the view.
TEST(ByteView, ContainsOnlyWhatLiesInside) {
  const ByteView view(kBytes);
  constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t offset;
    uint64_t length;
    bool inside;
  } cases[] = {
      {0, 6, true},      {6, 0, true},          {5, 1, true},
      {5, 2, false},     {7, 0, false},         {kHuge, 2, false},
      {2, kHuge, false}, {kHuge, kHuge, false}, {1ull << 32, 0, false},  // no truncation to 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view.Contains(c.offset, c.length), c.inside) << c.offset << " + " << c.length;
    // A range that is not inside gives an empty view, not one cut short: {5, 2} yields 0 bytes,
    // although one byte remains at offset 5.
    EXPECT_EQ(view.Sub(c.offset, c.length).size(), c.inside ? c.length : 0)
        << c.offset << " + " << c.length;
  }
  EXPECT_EQ(view.Sub(2, 3).data(), kBytes.data() + 2);
}

TEST(ByteView, ReadsLowestByteFirstAndNothingPastTheEnd) {
  const ByteView view(kBytes);
  EXPECT_EQ(view.U8(5), std::optional<uint8_t>(0xF6));
  EXPECT_EQ(view.U16(0), std::optional<uint16_t>(0x0201));
  EXPECT_EQ(view.U16(4), std::optional<uint16_t>(0xF605));
  EXPECT_EQ(view.I16(4), std::optional<int16_t>(static_cast<int16_t>(0xF605)));
  EXPECT_EQ(view.U32(2), std::optional<uint32_t>(0xF6050403u));
  EXPECT_EQ(view.I32(2), std::optional<int32_t>(static_cast<int32_t>(0xF6050403u)));
  EXPECT_EQ(view.U8(6), std::nullopt);
  EXPECT_EQ(view.U16(5), std::nullopt);
  EXPECT_EQ(view.U32(3), std::nullopt);
  EXPECT_EQ(view.U64(0), std::nullopt);
  // The end offset, max + 2, wraps to 1 in 64 bits; comparing that sum with the size of 6 would
  // let the read through.
  EXPECT_EQ(view.U16(std::numeric_limits<uint64_t>::max()), std::nullopt);
  EXPECT_EQ(ByteView().U8(0), std::nullopt);
}

TEST(ByteCursor, ReadsInOrder) {
  ByteCursor in(kBytes);
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t d = 0;
  ASSERT_TRUE(in.Byte(b));
  ASSERT_TRUE(in.Word(w));
  // Peek shows the byte at position 3 without taking it, so the two-byte read below still starts
  // there.
  ASSERT_TRUE(in.Peek(b));
  EXPECT_EQ(b, 0x04);
  ASSERT_TRUE(in.Skip(0));
  std::span<const uint8_t> rest;
  ASSERT_TRUE(in.Bytes(rest, 2));
  EXPECT_EQ(w, 0x0302);
  // The span points into the source array and is no copy, so it is valid only while those bytes
  // live.
  EXPECT_EQ(rest.data(), kBytes.data() + 3);
  EXPECT_EQ(in.Position(), 5u);
  EXPECT_EQ(in.Left(), 1u);
  EXPECT_FALSE(in.Dword(d));
  ASSERT_TRUE(in.Byte(b));
  EXPECT_EQ(b, 0xF6);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Peek(b));
}

// Every read that does not fit consumes nothing and leaves its destination as
// it was, so that a decoder can try another reading or stop where it was.
TEST(ByteCursor, AShortReadConsumesNothing) {
  struct Case {
    const char* name;
    size_t needs;  // the bytes the read takes
    // Returns true on a violation: the read succeeded, or it failed but changed its destination.
    bool (*read)(ByteCursor&);
  } cases[] = {
      {"byte", 1,
       [](ByteCursor& in) {
         uint8_t v = 0xAA;
         return in.Byte(v) || v != 0xAA;
       }},
      {"word", 2,
       [](ByteCursor& in) {
         uint16_t v = 0xAAAA;
         return in.Word(v) || v != 0xAAAA;
       }},
      {"dword", 4,
       [](ByteCursor& in) {
         uint32_t v = 7;
         return in.Dword(v) || v != 7;
       }},
      {"bytes", 3,
       [](ByteCursor& in) {
         std::array<uint8_t, 3> v{9, 9, 9};
         return in.Bytes(v.data(), v.size()) || v != std::array<uint8_t, 3>{9, 9, 9};
       }},
      {"bytes in place", 3,
       [](ByteCursor& in) {
         std::span<const uint8_t> v;
         return in.Bytes(v, 3) || !v.empty();
       }},
      {"skip", 3, [](ByteCursor& in) { return in.Skip(3); }},
  };
  for (const Case& c : cases) {
    for (size_t left = 0; left < c.needs; ++left) {
      // Leaves exactly `left` bytes to read; a dword is tried with 0, 1, 2 and 3.
      ByteCursor in(std::span<const uint8_t>(kBytes).last(left));
      EXPECT_FALSE(c.read(in)) << c.name << " with " << left << " left";
      EXPECT_EQ(in.Position(), 0u) << c.name << " with " << left << " left";
    }
  }
  ByteCursor in(kBytes);
  EXPECT_FALSE(in.Skip(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ(in.Position(), 0u);
  ByteCursor empty;
  EXPECT_TRUE(empty.Bytes(nullptr, 0));
  EXPECT_TRUE(empty.Skip(0));
}

TEST(ByteWriters, StoreInsideOnlyAndAppendLowestByteFirst) {
  std::vector<uint8_t> bytes(6, 0xEE);
  EXPECT_TRUE(StoreU32(bytes, 2, 0x11223344u));
  EXPECT_TRUE(StoreU16(bytes, 0, 0xA1B2));
  // Offset 3 needs bytes 3 to 6, one past the end. The comparison below also shows that a refused
  // store writes none of its bytes.
  EXPECT_FALSE(StoreU32(bytes, 3, 0));
  EXPECT_FALSE(StoreU16(bytes, std::numeric_limits<uint64_t>::max(), 0));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xB2, 0xA1, 0x44, 0x33, 0x22, 0x11}));

  // The byte already there must survive, which puts the dword at offset 1 + 2 = 3.
  std::vector<uint8_t> out{0x00};
  AppendU16(out, 0x0102);
  AppendU32(out, 0x03040506u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03}));
  EXPECT_EQ(ByteView(out).U32(3), std::optional<uint32_t>(0x03040506u));
}

}  // namespace
}  // namespace qsx
