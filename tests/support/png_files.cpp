/*
 * Decodes PNG files and checks deflate data with zlib alone. DecodePng walks the chunks, verifies
 * each CRC, joins the IDAT data, inflates it in one go and then undoes the row filters top to
 * bottom, because a row may be predicted from the one above. Inflate serves both the zlib stream
 * of a PNG and, through RawInflate, bare deflate streams. Problems come back as an error text, a
 * false flag or an empty result, so a caller has to look at those first.
 */
#include "support/png_files.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "support/run_command.h"

namespace qsx::test {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// zlib's inflate of `in` with `windowBits` (15: a zlib stream, -15: raw
// deflate); `ok` when it ended at the stream's end with every byte used.
std::vector<uint8_t> Inflate(const uint8_t* in, size_t size, int windowBits, bool* ok) {
  *ok = false;
  // Bytes inflated before a failure are still returned, so only the flag tells a complete result
  // from a partial one.
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(size);
  uint8_t buffer[1 << 16];
  int rc = Z_OK;
  // Input that stops early cannot loop forever: once inflate can make no progress it returns
  // Z_BUF_ERROR, which ends the loop.
  while (rc == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  *ok = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. With a = 10, b = 20, c = 12
// the estimate is 18, the distances are 8, 2 and 6, and b wins.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

DecodedPng DecodePng(const std::vector<uint8_t>& png) {
  DecodedPng d;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    d.error = "no PNG signature";
    return d;
  }
  std::vector<uint8_t> idat;
  bool header = false, end = false;
  for (size_t at = 8; at < png.size();) {
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each.
    if (at + 12 > png.size()) {
      d.error = "a chunk cut short";
      return d;
    }
    const uint32_t length = Be32(&png[at]);
    if (at + 12 + length > png.size()) {
      d.error = "a chunk longer than the file";
      return d;
    }
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const uint8_t* data = &png[at + 8];
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // the type on.
    if (crc32(0, &png[at + 4], length + 4) != Be32(data + length)) {
      d.error = "bad CRC in " + type;
      return d;
    }
    if (type == "IHDR") {
      if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) {
        d.error = "not an 8-bit RGB image without interlace";
        return d;
      }
      d.width = static_cast<int32_t>(Be32(data));
      d.height = static_cast<int32_t>(Be32(data + 4));
      header = true;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    } else if (type == "IEND") {
      // True only for an empty IEND that closes the file; anything after it leaves this false.
      end = at + 12 == png.size();
    }
    at += 12 + length;
  }
  if (!header || !end) {
    d.error = "no IHDR, or IEND not last";
    return d;
  }
  bool ok = false;
  const std::vector<uint8_t> rows = Inflate(idat.data(), idat.size(), 15, &ok);
  const size_t rowBytes = 3 * static_cast<size_t>(d.width);
  // Each row carries one filter byte ahead of its pixels: a 2 x 2 image must inflate to (6 + 1) *
  // 2 = 14 bytes.
  if (!ok || rows.size() != (rowBytes + 1) * static_cast<size_t>(d.height)) {
    d.error = "the zlib stream does not inflate to the rows";
    return d;
  }
  // The row above the first counts as zeros.
  std::vector<uint8_t> prev(rowBytes, 0), cur(rowBytes);
  d.rgb.reserve(static_cast<size_t>(d.width) * d.height);
  for (int32_t y = 0; y < d.height; ++y) {
    const uint8_t* in = &rows[y * (rowBytes + 1)];
    const uint8_t filter = in[0];
    for (size_t i = 0; i < rowBytes; ++i) {
      const int left = i >= 3 ? cur[i - 3] : 0;
      const int up = prev[i];
      const int upLeft = i >= 3 ? prev[i - 3] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: break;
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        case 3: predictor = (left + up) / 2; break;
        case 4: predictor = Paeth(left, up, upLeft); break;
        default:
          d.error = "row " + std::to_string(y) + " has filter " + std::to_string(filter);
          return d;
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
      cur[i] = static_cast<uint8_t>(in[1 + i] + predictor);
    }
    for (int32_t x = 0; x < d.width; ++x)
      d.rgb.push_back((uint32_t{cur[3 * x]} << 16) | (uint32_t{cur[3 * x + 1]} << 8) |
                      cur[3 * x + 2]);
    std::swap(prev, cur);
  }
  return d;
}

std::string PngCheckFaults(const std::string& path) {
  const CommandResult r = RunCommand("/usr/bin/pngcheck", {"-q", path});
  if (r.exitCode == 0) return {};
  return "pngcheck exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
}

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level, int strategy) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return out;
  // With room for the worst case, a single Z_FINISH call can complete the stream. An empty result
  // means failure, since even empty data deflates to a few bytes.
  out.resize(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

std::vector<uint8_t> RawInflate(const std::vector<uint8_t>& stream, bool* ok) {
  return Inflate(stream.data(), stream.size(), -15, ok);
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace qsx::test
