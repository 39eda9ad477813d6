// The 16-byte prefix that begins the show data and every embedded figure.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/byte_reader.h"

namespace qsx {

struct FilePrefix {
  static constexpr size_t kSize = 16;

  std::array<uint8_t, 4> signature{};
  uint32_t documentOffset = 0;  // shows only: where the document area starts
  uint8_t productType = 0;
  uint8_t fileType = 0;
  uint8_t majorVersion = 0;  // figures: the record generation
  uint8_t minorVersion = 0;
  uint16_t protectionWord = 0;  // nonzero: the data is encrypted
  uint16_t reserved = 0;

  // Reads the prefix from the first 16 bytes; fewer bytes give an all-zero prefix.
  static FilePrefix Parse(std::span<const uint8_t> bytes);
  bool HasSignature() const { return signature == kSignature; }

  static constexpr std::array<uint8_t, 4> kSignature = {0xFF, 'Q', 'X', 'V'};
};

enum PrefixType : uint8_t {
  kShowProductType = 15,
  kShowFileType = 15,
  kFigureProductType = 1,
  kFigureFileType = 22,
};

// Record generations a figure's majorVersion names.
enum FigureGeneration : uint8_t {
  kFormat1Records = 1,
  kFormat2Records = 2,
};

inline FilePrefix FilePrefix::Parse(std::span<const uint8_t> bytes) {
  FilePrefix p;
  if (bytes.size() < kSize) return p;
  const ByteView in(bytes);
  p.signature = {bytes[0], bytes[1], bytes[2], bytes[3]};
  p.documentOffset = in.U32(4).value_or(0);
  p.productType = bytes[8];
  p.fileType = bytes[9];
  p.majorVersion = bytes[10];
  p.minorVersion = bytes[11];
  p.protectionWord = in.U16(12).value_or(0);
  p.reserved = in.U16(14).value_or(0);
  return p;
}

}  // namespace qsx
