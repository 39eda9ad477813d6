// Raw and packed bitmap rows from the fuzzer decoded into a bitmap whose depth
// and size the first bytes choose: no input may write outside the rows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "player/bitmap_rows.h"
#include "player/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  static constexpr int32_t kDepths[] = {1, 4, 8, 24};
  const int32_t bitCount = kDepths[data[0] % 4];
  const int32_t width = data[1] % 64 + 1;
  const int32_t height = data[2] % 64 + 1;
  // An exact copy, so that a read past the data is a read past the buffer.
  const std::vector<uint8_t> rows(data + 5, data + size);
  auto dib = qsx::player::CreateDib(bitCount, 0, width, height, {});
  if (!dib) return 0;
  dib->StartRows((data[3] & 1) != 0);
  const size_t used = qsx::player::DecodeBitmapRows(
      rows, (data[4] & 1) ? qsx::player::RowCoding::kPacked : qsx::player::RowCoding::kRaw, *dib);
  if (used > rows.size()) __builtin_trap();
  // The padding after each row's pixels stays zero.
  for (int32_t y = 0; y < height; ++y) {
    const auto row = dib->MemoryRow(y);
    for (size_t i = static_cast<size_t>(dib->RowBytes()); i < row.size(); ++i)
      if (row[i] != 0) __builtin_trap();
  }
  return 0;
}
