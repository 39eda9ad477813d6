// The library's version resource: the registration strings from which a browser
// learns which documents the library shows, and the fixed version data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qsx {

struct VersionString {
  std::string_view key;
  std::string_view value;
};

// The string block "040904e4" (language 0x0409, code page 1252), in its order.
std::span<const VersionString> VersionStrings();
// The value of `key` in that block; empty when there is none.
std::string_view FindVersionString(std::string_view key);

constexpr std::string_view kVersionStringBlock = "040904e4";

struct FixedVersionInfo {
  uint16_t fileVersion[4];
  uint16_t productVersion[4];
  uint32_t fileOs;    // 32-bit Windows on NT
  uint32_t fileType;  // a dynamic library
  uint16_t translationLanguage;
  uint16_t translationCodePage;
};

enum VersionFileOs : uint32_t { kVosNtWindows32 = 0x00040004 };
enum VersionFileType : uint32_t { kVftDll = 0x00000002 };

const FixedVersionInfo& FixedVersion();

// "MIMEType:FileExtents:FileOpenName", the form in which browsers on Linux ask a
// library for the types it handles.
std::string_view MimeDescription();

}  // namespace qsx
