#include "platform/native/gdi/png_writer.h"

#include <libdeflate.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QSX_PNG_SSSE3 1
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qsx::gdi {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kRenderingIntentPerceptual = 0;
constexpr int kBytesPerPixel = 3;
// IDAT chunks are cut at this size so that no reader meets one huge chunk.
constexpr size_t kIdatChunkBytes = size_t{1} << 18;
// Lengths of the chunks are 31-bit.
constexpr uint64_t kMaxChunkLength = 0x7FFFFFFF;
// Filtered bytes per strip: large enough that a strip's own code tables and
// its start without history cost little (a few hundred bytes a strip), small
// enough that a 4000x3000 image makes some 70 strips for the threads to share
// and that a strip's buffers stay in the processor's cache.
constexpr size_t kStripBytes = size_t{1} << 19;
// Rows the same as the row above are written as a block of their own from
// this many bytes on.
constexpr size_t kZeroRunBytes = size_t{1} << 15;
// Room after the filtered rows for the 16-byte stores of the last row.
constexpr size_t kRowSlack = 16;

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length) {
  PutBe32(out, static_cast<uint32_t>(length));
  // The checksum covers type and data but not the size, so start is taken after the size is
  // appended.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (length > 0) out.insert(out.end(), data, data + length);
  PutBe32(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// Pixels of one row as the file's red, green, blue bytes.
void RowToRgb(const uint8_t* row, int32_t width, uint8_t* rgb) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    // A byte pointer need not be aligned for a 32-bit read, hence memcpy. The shifts work on the
    // value: 0xFF102030 gives 0x10, 0x20, 0x30.
    std::memcpy(&pixel, row + 4 * static_cast<size_t>(x), 4);
    rgb[0] = static_cast<uint8_t>(pixel >> 16);
    rgb[1] = static_cast<uint8_t>(pixel >> 8);
    rgb[2] = static_cast<uint8_t>(pixel);
    rgb += kBytesPerPixel;
  }
}

// Picks whichever of a, b and c lies nearest to a + b - c. Ties go to a, then b, as decoders
// expect: for 10, 25 and 20, p is 15, pa and pc are both 5, and a wins.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// `out` = `cur` filtered against `prev` (the row above, zeros for the first),
// both as RGB bytes.
void FilterRow(PngFilter filter, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  // Neighbours come from the unfiltered rows, so out must not overlap cur. Differences wrap modulo
  // 256, which a decoder undoes by adding: 5 - 10 is stored as 251.
  switch (filter) {
    case PngFilter::kNone:
      std::memcpy(out, cur, n);
      return;
    case PngFilter::kSub:
      for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - (i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0));
      return;
    case PngFilter::kUp:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      return;
    case PngFilter::kAverage:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
        // The sum is an int and keeps its ninth bit: 200 and 101 average to 150.
        out[i] = static_cast<uint8_t>(cur[i] - ((left + prev[i]) >> 1));
      }
      return;
    case PngFilter::kPaeth:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
        const int upLeft = i >= kBytesPerPixel ? prev[i - kBytesPerPixel] : 0;
        out[i] = static_cast<uint8_t>(cur[i] - Paeth(left, prev[i], upLeft));
      }
      return;
  }
}

// The Up filter on pixels of the layer: the difference of two pixels byte by
// byte, taken before the bytes are reordered, is the difference of their RGB
// bytes.
template <bool kAbove>
void PortableUpRowOf(const uint8_t* cur, const uint8_t* prev, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t c;
    std::memcpy(&c, cur + 4 * static_cast<size_t>(x), 4);
    uint32_t p = 0;
    if constexpr (kAbove) std::memcpy(&p, prev + 4 * static_cast<size_t>(x), 4);
    out[0] = static_cast<uint8_t>((c >> 16) - (p >> 16));
    out[1] = static_cast<uint8_t>((c >> 8) - (p >> 8));
    out[2] = static_cast<uint8_t>(c - p);
    out += kBytesPerPixel;
  }
}

#if QSX_PNG_SSSE3
// Four pixels at a time: one subtraction of 16 bytes, one shuffle to 12 RGB
// bytes, one 16-byte store (its last 4 bytes overwritten by what follows).
template <bool kAbove>
__attribute__((target("ssse3"))) void Ssse3UpRowOf(const uint8_t* cur, const uint8_t* prev,
                                                   int32_t width, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + 4 * static_cast<size_t>(x)));
    if constexpr (kAbove) {
      c = _mm_sub_epi8(c, _mm_loadu_si128(
                              reinterpret_cast<const __m128i*>(prev + 4 * static_cast<size_t>(x))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * static_cast<size_t>(x)),
                     _mm_shuffle_epi8(c, order));
  }
  const size_t done = 4 * static_cast<size_t>(x);
  PortableUpRowOf<kAbove>(cur + done, kAbove ? prev + done : nullptr, width - x,
                          out + 3 * static_cast<size_t>(x));
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// What a thread keeps for the strips it compresses: its compressor, the
// filtered rows of a strip and the strip's deflate stream, allocated without
// being cleared and reused for the next strip of any image.
struct StripBuffers {
  libdeflate_compressor* compressor = nullptr;
  int level = -1;
  std::unique_ptr<uint8_t[]> filtered;
  size_t filteredSize = 0;
  std::unique_ptr<uint8_t[]> deflated;
  size_t deflatedSize = 0;
  // The RGB bytes of the current and the previous row, for filters other
  // than Up.
  std::vector<uint8_t> rowA, rowB;
  std::vector<uint8_t> joinable;  // a part of a strip made joinable

  StripBuffers() = default;
  StripBuffers(const StripBuffers&) = delete;
  StripBuffers& operator=(const StripBuffers&) = delete;
  ~StripBuffers() { libdeflate_free_compressor(compressor); }

  bool Ready(int wantedLevel, size_t filteredBytes) {
    if (compressor == nullptr || level != wantedLevel) {
      libdeflate_free_compressor(compressor);
      compressor = libdeflate_alloc_compressor(wantedLevel);
      level = compressor != nullptr ? wantedLevel : -1;
      if (compressor == nullptr) return false;
    }
    if (filteredSize < filteredBytes + kRowSlack) {
      filtered.reset(new (std::nothrow) uint8_t[filteredBytes + kRowSlack]);
      filteredSize = filtered ? filteredBytes + kRowSlack : 0;
      if (!filtered) return false;
    }
    const size_t bound = libdeflate_deflate_compress_bound(compressor, filteredBytes);
    if (deflatedSize < bound) {
      deflated.reset(new (std::nothrow) uint8_t[bound]);
      deflatedSize = deflated ? bound : 0;
      if (!deflated) return false;
    }
    return true;
  }
};

StripBuffers& ThreadStripBuffers() {
  thread_local StripBuffers buffers;
  return buffers;
}

constexpr uint32_t kAdlerModulus = 65521;

// Whether the `n` bytes at `p` are all zero.
bool IsZero(const uint8_t* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    any |= v;
  }
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

// The zlib header of a deflate stream with a 32 KiB window, its level field
// set as zlib would for `level`.
std::array<uint8_t, 2> ZlibHeader(int level) {
  const uint8_t cmf = 0x78;
  const uint8_t flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  uint8_t flg = static_cast<uint8_t>(flevel << 6);
  flg = static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  return {cmf, flg};
}

}  // namespace

// --- Joining deflate streams ------------------------------------------------------

namespace png_internal {

void UpRow(const uint8_t* cur, const uint8_t* prev, int32_t width, uint8_t* out) {
#if QSX_PNG_SSSE3
  if (HasSsse3()) {
    if (prev != nullptr) {
      Ssse3UpRowOf<true>(cur, prev, width, out);
    } else {
      Ssse3UpRowOf<false>(cur, nullptr, width, out);
    }
    return;
  }
#endif
  PortableUpRow(cur, prev, width, out);
}

void PortableUpRow(const uint8_t* cur, const uint8_t* prev, int32_t width, uint8_t* out) {
  if (prev != nullptr) {
    PortableUpRowOf<true>(cur, prev, width, out);
  } else {
    PortableUpRowOf<false>(cur, nullptr, width, out);
  }
}

namespace {

// Bits of a deflate stream, least significant first, read past its end as
// zeros while remembering that it was.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next `n` bits (up to 24) without taking them.
  uint32_t Peek(int n) {
    Fill();
    return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  void Skip(int n) {
    buffer_ >>= n;
    count_ -= n;
  }
  uint32_t Take(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Bits taken so far.
  uint64_t Position() const { return 8 * static_cast<uint64_t>(next_) - count_; }
  bool Overrun() const { return Position() > 8 * static_cast<uint64_t>(size_); }
  // To the next whole byte.
  void Align() { Skip(count_ % 8); }
  // Skips `n` whole bytes after an Align; false when they are not there.
  bool SkipBytes(size_t n) {
    const uint64_t at = Position() / 8;
    if (at + n > size_) return false;
    next_ = at + n;
    buffer_ = 0;
    count_ = 0;
    return true;
  }

 private:
  void Fill() {
    while (count_ <= 56) {
      const uint64_t byte = next_ < size_ ? data_[next_] : 0;
      buffer_ |= byte << count_;
      ++next_;
      count_ += 8;
    }
  }
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;  // bytes read into the buffer, those past the end included
  uint64_t buffer_ = 0;
  int count_ = 0;
};

constexpr int kMaxCodeBits = 15;
constexpr uint32_t kMaxMatch = 258;

// A canonical Huffman code as a table indexed by the next `bits` bits of the
// stream: each entry the symbol and its code length (0: no code there).
class HuffmanTable {
 public:
  // False for lengths that describe no prefix code (too many codes of a length).
  bool Build(const uint8_t* lengths, int symbols) {
    std::array<int, kMaxCodeBits + 1> count{};
    bits_ = 0;
    for (int s = 0; s < symbols; ++s) {
      ++count[lengths[s]];
      bits_ = std::max<int>(bits_, lengths[s]);
    }
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      left = 2 * left - count[len];
      if (left < 0) return false;
    }
    std::array<uint32_t, kMaxCodeBits + 2> next{};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      code = (code + static_cast<uint32_t>(count[len - 1])) << 1;
      next[len] = code;
    }
    const size_t size = size_t{1} << bits_;
    std::fill(table_.begin(), table_.begin() + size, uint16_t{0});
    for (int s = 0; s < symbols; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      const uint32_t c = next[len]++;
      uint32_t reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
      const uint16_t entry = static_cast<uint16_t>((len << 9) | s);
      for (size_t i = reversed; i < size; i += size_t{1} << len) table_[i] = entry;
    }
    return true;
  }
  // The next symbol, or -1 where the code has none.
  int Decode(BitReader& in) const {
    if (bits_ == 0) return -1;
    const uint16_t entry = table_[in.Peek(bits_)];
    const int len = entry >> 9;
    if (len == 0) return -1;
    in.Skip(len);
    return entry & 0x1FF;
  }

 private:
  int bits_ = 0;
  std::array<uint16_t, size_t{1} << kMaxCodeBits> table_;
};

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint32_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Walks a deflate stream block by block, decoding its codes without
// producing its bytes: where its final block starts and where it ends, and
// how many bytes it decodes to.
class DeflateWalk {
 public:
  bool Run(const uint8_t* data, size_t size) {
    in_ = BitReader(data, size);
    decoded_ = finalStart_ = end_ = 0;
    for (;;) {
      const uint64_t start = in_.Position();
      const bool final = in_.Take(1) != 0;
      const uint32_t type = in_.Take(2);
      bool ok = false;
      if (type == 0) {
        ok = Stored();
      } else if (type == 1) {
        ok = Fixed() && Codes();
      } else if (type == 2) {
        ok = Dynamic() && Codes();
      }
      if (!ok || in_.Overrun()) return false;
      if (final) {
        finalStart_ = start;
        end_ = in_.Position();
        return true;
      }
    }
  }
  uint64_t FinalStart() const { return finalStart_; }
  uint64_t End() const { return end_; }
  uint64_t Decoded() const { return decoded_; }

 private:
  bool Stored() {
    in_.Align();
    const uint32_t length = in_.Take(16);
    const uint32_t complement = in_.Take(16);
    if ((length ^ 0xFFFF) != complement || in_.Overrun()) return false;
    if (!in_.SkipBytes(length)) return false;
    decoded_ += length;
    return true;
  }

  bool Fixed() {
    std::array<uint8_t, 288 + 32> lengths;
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
    std::fill(lengths.begin() + 288, lengths.end(), 5);
    return literals_.Build(lengths.data(), 288) && distances_.Build(lengths.data() + 288, 30);
  }

  bool Dynamic() {
    const int literalCount = static_cast<int>(in_.Take(5)) + 257;
    const int distanceCount = static_cast<int>(in_.Take(5)) + 1;
    const int codeLengthCount = static_cast<int>(in_.Take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    std::array<uint8_t, 19> codeLengths{};
    for (int i = 0; i < codeLengthCount; ++i)
      codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in_.Take(3));
    if (!codeLengthCode_.Build(codeLengths.data(), 19)) return false;
    std::array<uint8_t, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
      const int symbol = codeLengthCode_.Decode(in_);
      if (symbol < 0 || in_.Overrun()) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      int repeat = 0;
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + static_cast<int>(in_.Take(2));
      } else if (symbol == 17) {
        repeat = 3 + static_cast<int>(in_.Take(3));
      } else {
        repeat = 11 + static_cast<int>(in_.Take(7));
      }
      if (i + repeat > total) return false;
      while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // no end of block
    return literals_.Build(lengths.data(), literalCount) &&
           distances_.Build(lengths.data() + literalCount, distanceCount);
  }

  // The codes of one block, up to its end-of-block code.
  bool Codes() {
    for (;;) {
      const int symbol = literals_.Decode(in_);
      if (symbol < 0 || in_.Overrun()) return false;
      if (symbol < 256) {
        ++decoded_;
        continue;
      }
      if (symbol == 256) return true;
      const int l = symbol - 257;
      if (l >= 29) return false;
      const uint32_t length = kLengthBase[l] + in_.Take(kLengthExtra[l]);
      const int d = distances_.Decode(in_);
      if (d < 0 || d >= 30) return false;
      const uint32_t distance = kDistanceBase[d] + in_.Take(kDistanceExtra[d]);
      if (distance > decoded_) return false;  // before the stream's start
      decoded_ += length;
    }
  }

  BitReader in_{nullptr, 0};
  HuffmanTable literals_;
  HuffmanTable distances_;
  HuffmanTable codeLengthCode_;
  uint64_t decoded_ = 0;
  uint64_t finalStart_ = 0;
  uint64_t end_ = 0;
};

}  // namespace

bool MakeJoinable(const uint8_t* stream, size_t size, size_t decodedBytes,
                  std::vector<uint8_t>& out) {
  // Its tables are 64 KiB each: made once per thread, off the stack.
  thread_local std::unique_ptr<DeflateWalk> kept;
  if (!kept) kept = std::make_unique<DeflateWalk>();
  DeflateWalk* walk = kept.get();
  if (!walk->Run(stream, size) || walk->Decoded() != decodedBytes) return false;
  const uint64_t end = walk->End();
  const size_t bytes = static_cast<size_t>((end + 7) / 8);
  out.assign(stream, stream + bytes);
  const uint64_t final = walk->FinalStart();
  out[final / 8] = static_cast<uint8_t>(out[final / 8] & ~(1u << (final % 8)));
  const int used = static_cast<int>(end % 8);
  if (used != 0) out.back() = static_cast<uint8_t>(out.back() & ((1u << used) - 1));
  // An empty stored block, not final: three zero bits where the stream ended,
  // to the end of that byte (a new byte when fewer than three are left),
  // then its length, 0, and the length's complement.
  const int left = used == 0 ? 0 : 8 - used;
  if (left < 3) out.push_back(0);
  out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
  return true;
}

namespace {

// Bits into bytes, least significant first, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    buffer_ |= static_cast<uint64_t>(bits) << count_;
    count_ += count;
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  // A Huffman code goes in from its first (most significant) bit.
  void PutCode(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int b = 0; b < length; ++b) reversed |= ((code >> b) & 1) << (length - 1 - b);
    Put(reversed, length);
  }
  // The bits left in the last byte (zeros), the byte written.
  void Flush() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(buffer_));
    buffer_ = 0;
    count_ = 0;
  }
  int Pending() const { return count_; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

// Lengths of a complete prefix code for `k` symbols (k at least 2): some one
// bit shorter than the rest, so that the code has no gap.
std::vector<uint8_t> CompleteLengths(size_t k) {
  int depth = 0;
  while ((size_t{1} << depth) < k) ++depth;
  const size_t shorter = (size_t{1} << depth) - k;
  std::vector<uint8_t> lengths(k, static_cast<uint8_t>(depth));
  for (size_t i = 0; i < shorter; ++i) lengths[i] = static_cast<uint8_t>(depth - 1);
  return lengths;
}

// The canonical codes of `lengths` (symbol by symbol; 0: no code).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeBits + 2> count{}, next{};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// The length symbol of a match of `length` (3 to 258), its extra bits and their count.
void LengthSymbol(uint32_t length, int* symbol, uint32_t* extra, int* extraBits) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  *symbol = 257 + l;
  *extra = length - kLengthBase[l];
  *extraBits = kLengthExtra[l];
}

}  // namespace

void AppendZeroRows(size_t rows, size_t rowBytes, uint8_t filter, bool last,
                    std::vector<uint8_t>& out) {
  // Each row: the filter byte and one zero as literals, then the zeros left
  // as matches at distance 1: of 258, and one of what remains (below 3: as
  // many zero literals).
  const size_t matched = rowBytes - 1;
  const size_t full = matched / kMaxMatch;
  const uint32_t rest = static_cast<uint32_t>(matched % kMaxMatch);
  int restSymbol = -1, restExtraBits = 0;
  uint32_t restExtra = 0;
  if (rest >= 3) LengthSymbol(rest, &restSymbol, &restExtra, &restExtraBits);

  // The literal/length code: the match of 258 one bit, the others sharing
  // the other half. The filter byte may be the zero literal itself.
  constexpr int kMatch258 = 285;
  std::vector<int> others = {0, 256};
  if (filter != 0) others.push_back(filter);
  if (restSymbol >= 0) others.push_back(restSymbol);
  std::sort(others.begin(), others.end());
  std::vector<uint8_t> literalLengths(286, 0);
  literalLengths[kMatch258] = 1;
  const std::vector<uint8_t> shared = others.size() >= 2 ? CompleteLengths(others.size())
                                                         : std::vector<uint8_t>{1};
  for (size_t i = 0; i < others.size(); ++i)
    literalLengths[others[i]] = static_cast<uint8_t>(shared[i] + 1);
  const std::vector<uint32_t> literalCodes = CanonicalCodes(literalLengths);

  // The lengths of both codes (the distance code: one code, distance 1, of
  // one bit) as code-length symbols: runs of zeros as 17 and 18.
  std::vector<uint8_t> all = literalLengths;
  all.push_back(1);  // distance 1
  struct LengthSymbolUse {
    int symbol;
    uint32_t extra;
    int extraBits;
  };
  std::vector<LengthSymbolUse> sequence;
  for (size_t i = 0; i < all.size();) {
    if (all[i] != 0) {
      sequence.push_back({all[i++], 0, 0});
      continue;
    }
    size_t run = 0;
    while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      sequence.push_back({18, static_cast<uint32_t>(run - 11), 7});
    } else if (run >= 3) {
      sequence.push_back({17, static_cast<uint32_t>(run - 3), 3});
    } else {
      for (size_t k = 0; k < run; ++k) sequence.push_back({0, 0, 0});
    }
    i += run;
  }
  std::array<bool, 19> used{};
  for (const LengthSymbolUse& u : sequence) used[u.symbol] = true;
  std::vector<int> usedSymbols;
  for (int sym = 0; sym < 19; ++sym)
    if (used[sym]) usedSymbols.push_back(sym);
  std::vector<uint8_t> codeLengthLengths(19, 0);
  const std::vector<uint8_t> cl = CompleteLengths(usedSymbols.size());
  for (size_t i = 0; i < usedSymbols.size(); ++i) codeLengthLengths[usedSymbols[i]] = cl[i];
  const std::vector<uint32_t> codeLengthCodes = CanonicalCodes(codeLengthLengths);
  int written = 19;
  while (written > 4 && codeLengthLengths[kCodeLengthOrder[written - 1]] == 0) --written;

  BitWriter bits(out);
  bits.Put(last ? 1 : 0, 1);
  bits.Put(2, 2);        // dynamic codes
  bits.Put(286 - 257, 5);
  bits.Put(1 - 1, 5);
  bits.Put(static_cast<uint32_t>(written - 4), 4);
  for (int i = 0; i < written; ++i) bits.Put(codeLengthLengths[kCodeLengthOrder[i]], 3);
  for (const LengthSymbolUse& u : sequence) {
    bits.PutCode(codeLengthCodes[u.symbol], codeLengthLengths[u.symbol]);
    if (u.extraBits > 0) bits.Put(u.extra, u.extraBits);
  }
  const auto literal = [&](int symbol) {
    bits.PutCode(literalCodes[symbol], literalLengths[symbol]);
  };
  for (size_t r = 0; r < rows; ++r) {
    literal(filter);
    literal(0);
    for (size_t m = 0; m < full; ++m) {
      literal(kMatch258);
      bits.Put(0, 1);  // distance 1
    }
    if (restSymbol >= 0) {
      literal(restSymbol);
      if (restExtraBits > 0) bits.Put(restExtra, restExtraBits);
      bits.Put(0, 1);
    } else {
      for (uint32_t k = 0; k < rest; ++k) literal(0);
    }
  }
  literal(256);
  if (!last) {
    // An empty stored block to the next whole byte.
    bits.Put(0, 3);
    bits.Flush();
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
  } else {
    bits.Flush();
  }
}

void AppendStored(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out) {
  constexpr size_t kMaxStored = 0xFFFF;
  do {
    const size_t n = std::min(size, kMaxStored);
    const bool final = last && n == size;
    out.push_back(final ? 1 : 0);  // BFINAL, type 0, the rest of the byte
    out.insert(out.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    out.insert(out.end(), data, data + n);
    data += n;
    size -= n;
  } while (size > 0);
}

uint32_t CombineAdler32(uint32_t adlerA, uint32_t adlerB, uint64_t lengthB) {
  // Each sum starts from 1: A's first sum carries into every byte of B's second.
  const uint64_t n = lengthB % kAdlerModulus;
  const uint64_t a1 = adlerA & 0xFFFF, b1 = adlerA >> 16;
  const uint64_t a2 = adlerB & 0xFFFF, b2 = adlerB >> 16;
  const uint64_t a = (a1 + a2 + kAdlerModulus - 1) % kAdlerModulus;
  const uint64_t b = (b1 + b2 + n * ((a1 + kAdlerModulus - 1) % kAdlerModulus)) % kAdlerModulus;
  return static_cast<uint32_t>((b << 16) | a);
}

}  // namespace png_internal

int32_t PngStripRows(int32_t width) {
  const uint64_t rowBytes = uint64_t{kBytesPerPixel} * static_cast<uint64_t>(std::max(width, 1)) + 1;
  return static_cast<int32_t>(std::max<uint64_t>(1, kStripBytes / rowBytes));
}

// --- The writer ------------------------------------------------------------------------

struct PngWriter::Impl {
  PngOptions options;
  // Kept from image to image: each strip's joinable deflate stream, the zlib
  // stream and the file.
  struct Strip {
    std::vector<uint8_t> deflate;
    uint32_t adler = 1;
    uint64_t length = 0;
    bool ok = false;
  };
  std::vector<Strip> strips;
  std::vector<uint8_t> zlib;
  std::vector<uint8_t> file;

  // Filters and compresses strip `k` of `rows` (rows `first` to `end`).
  void CompressStrip(const RgbRows& rows, size_t k, int32_t first, int32_t end, bool last);
  // Appends `size` filtered bytes to the strip's deflate stream, compressed
  // by libdeflate; final when `last`.
  static void AppendCompressed(StripBuffers& b, const uint8_t* data, size_t size, bool last,
                               Strip& strip);
};

void PngWriter::Impl::CompressStrip(const RgbRows& rows, size_t k, int32_t first, int32_t end,
                                    bool last) {
  Strip& strip = strips[k];
  strip.ok = false;
  const size_t rowBytes = size_t{kBytesPerPixel} * static_cast<size_t>(rows.width);
  const size_t bytes = (rowBytes + 1) * static_cast<size_t>(end - first);
  StripBuffers& b = ThreadStripBuffers();
  try {
    if (!b.Ready(options.level, bytes)) return;
    uint8_t* out = b.filtered.get();
    const auto row = [&](int32_t y) { return rows.data + rows.stride * static_cast<ptrdiff_t>(y); };
    const PngFilter filter = options.filter;
    if (filter == PngFilter::kUp) {
      for (int32_t y = first; y < end; ++y) {
        *out++ = static_cast<uint8_t>(filter);
        png_internal::UpRow(row(y), y > 0 ? row(y - 1) : nullptr, rows.width, out);
        out += rowBytes;
      }
    } else {
      b.rowA.resize(rowBytes);
      b.rowB.assign(rowBytes, 0);  // above the first row: zeros
      uint8_t* cur = b.rowA.data();
      uint8_t* prev = b.rowB.data();
      if (first > 0) RowToRgb(row(first - 1), rows.width, prev);
      for (int32_t y = first; y < end; ++y) {
        RowToRgb(row(y), rows.width, cur);
        *out++ = static_cast<uint8_t>(filter);
        FilterRow(filter, cur, prev, rowBytes, out);
        out += rowBytes;
        std::swap(cur, prev);
      }
    }
    const uint8_t* filtered = b.filtered.get();
    strip.length = bytes;
    strip.adler = libdeflate_adler32(1, filtered, bytes);
    strip.deflate.clear();
    // Runs of rows the same as the one above (all zeros under the Up filter)
    // long enough to pay for a block of their own are written as such, the
    // rows between compressed by libdeflate; most of a slide's rows are
    // often the row above again, and they cost libdeflate as much as any.
    const size_t stride = rowBytes + 1;
    const int32_t rowCount = end - first;
    const int32_t minRun =
        filter == PngFilter::kUp ? static_cast<int32_t>((kZeroRunBytes + stride - 1) / stride)
                                 : rowCount + 1;
    const auto zeroRow = [&](int32_t r) { return IsZero(filtered + r * stride + 1, rowBytes); };
    int32_t from = 0;  // the first row not yet written
    int32_t r = 0;
    while (r < rowCount) {
      if (minRun > rowCount - r || !zeroRow(r)) {
        ++r;
        continue;
      }
      int32_t runEnd = r + 1;
      while (runEnd < rowCount && zeroRow(runEnd)) ++runEnd;
      if (runEnd - r < minRun) {
        r = runEnd;
        continue;
      }
      if (from < r) AppendCompressed(b, filtered + from * stride, (r - from) * stride, false, strip);
      png_internal::AppendZeroRows(static_cast<size_t>(runEnd - r), rowBytes,
                                   static_cast<uint8_t>(filter), last && runEnd == rowCount,
                                   strip.deflate);
      from = r = runEnd;
    }
    if (from < rowCount) {
      AppendCompressed(b, filtered + from * stride, (rowCount - from) * stride, last, strip);
    }
    strip.ok = true;
  } catch (const std::bad_alloc&) {
    strip.deflate.clear();
  }
}

void PngWriter::Impl::AppendCompressed(StripBuffers& b, const uint8_t* data, size_t size,
                                       bool last, Strip& strip) {
  const size_t deflated =
      libdeflate_deflate_compress(b.compressor, data, size, b.deflated.get(), b.deflatedSize);
  if (deflated == 0) {
    png_internal::AppendStored(data, size, last, strip.deflate);
  } else if (last) {
    strip.deflate.insert(strip.deflate.end(), b.deflated.get(), b.deflated.get() + deflated);
  } else if (png_internal::MakeJoinable(b.deflated.get(), deflated, size, b.joinable)) {
    strip.deflate.insert(strip.deflate.end(), b.joinable.begin(), b.joinable.end());
  } else {
    // Not a stream this walk understands: these rows go uncompressed rather
    // than the file broken.
    png_internal::AppendStored(data, size, false, strip.deflate);
  }
}

PngWriter::PngWriter(const PngOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

PngWriter::~PngWriter() = default;

bool PngWriter::Encode(const RgbRows& rows, std::vector<uint8_t>& png, const TaskRunner& tasks) {
  png.clear();
  if (rows.data == nullptr || rows.width <= 0 || rows.height <= 0 ||
      rows.stride < 4 * static_cast<ptrdiff_t>(rows.width)) {
    return false;
  }
  const uint64_t rowBytes = uint64_t{kBytesPerPixel} * static_cast<uint64_t>(rows.width);
  const uint64_t filteredBytes = (rowBytes + 1) * static_cast<uint64_t>(rows.height);
  if (filteredBytes > kMaxChunkLength * 16) return false;  // far beyond any image the layer makes
  Impl& s = *impl_;
  try {
    const int32_t stripRows = PngStripRows(rows.width);
    const size_t count = static_cast<size_t>((rows.height + stripRows - 1) / stripRows);
    if (s.strips.size() < count) s.strips.resize(count);
    const auto strip = [&](size_t k) {
      const int32_t first = static_cast<int32_t>(k) * stripRows;
      const int32_t end = std::min(rows.height, first + stripRows);
      s.CompressStrip(rows, k, first, end, k + 1 == count);
    };
    if (tasks && count > 1) {
      tasks(count, strip);
    } else {
      for (size_t k = 0; k < count; ++k) strip(k);
    }

    size_t zlibBytes = 2 + 4;
    for (size_t k = 0; k < count; ++k) {
      if (!s.strips[k].ok) return false;
      zlibBytes += s.strips[k].deflate.size();
    }
    s.zlib.clear();
    s.zlib.reserve(zlibBytes);
    const auto header = ZlibHeader(s.options.level);
    s.zlib.insert(s.zlib.end(), header.begin(), header.end());
    uint32_t adler = 1;
    for (size_t k = 0; k < count; ++k) {
      const Impl::Strip& st = s.strips[k];
      s.zlib.insert(s.zlib.end(), st.deflate.begin(), st.deflate.end());
      adler = png_internal::CombineAdler32(adler, st.adler, st.length);
    }
    PutBe32(s.zlib, adler);

    const size_t chunks = (zlibBytes + kIdatChunkBytes - 1) / kIdatChunkBytes;
    png.reserve(sizeof kSignature + 25 + 13 + zlibBytes + 12 * chunks + 12);
    png.insert(png.end(), kSignature, kSignature + sizeof kSignature);
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(rows.width));
    PutBe32(ihdr, static_cast<uint32_t>(rows.height));
    ihdr.insert(ihdr.end(), {kBitDepth, kColorTypeRgb, 0, 0, 0});  // deflate, adaptive, none
    PutChunk(png, "IHDR", ihdr.data(), ihdr.size());
    // The pixels are sRGB; saying so keeps colour-managed viewers from guessing.
    PutChunk(png, "sRGB", &kRenderingIntentPerceptual, 1);
    for (size_t at = 0; at < zlibBytes; at += kIdatChunkBytes)
      PutChunk(png, "IDAT", s.zlib.data() + at, std::min(kIdatChunkBytes, zlibBytes - at));
    PutChunk(png, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    png.clear();
    return false;
  }
}

bool PngWriter::Write(const RgbRows& rows, const ByteSink& sink, const TaskRunner& tasks) {
  std::vector<uint8_t>& png = impl_->file;
  return Encode(rows, png, tasks) && sink(png.data(), png.size());
}

bool PngWriter::Write(const RgbRows& rows, const std::string& path, const TaskRunner& tasks) {
  std::vector<uint8_t>& png = impl_->file;
  if (!Encode(rows, png, tasks)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace qsx::gdi
