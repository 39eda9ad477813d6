// PNG files of 8-bit RGB pixels, through zlib: what the Windows backend writes
// its images as, and reads back (from itself or from the native backend).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qsx::gdi {

// The PNG file of `pixels`, width x height values 0x00RRGGBB, rows top down;
// empty when memory runs out.
std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int32_t width, int32_t height);
// The same written to `path`. False when the file cannot be written.
bool WriteRgbPng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height);

// A non-interlaced 8-bit RGB or RGBA file (what this layer and cairo write) as
// 0x00RRGGBB values, what it leaves transparent composited over white. False
// for anything else, for a size over the layer's limits, or for a damaged file.
bool ReadRgbPng(const std::string& path, std::vector<uint32_t>* pixels, int32_t* width,
                int32_t* height);

}  // namespace qsx::gdi
