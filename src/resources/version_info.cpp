/*
 * Serves constant version data: string pairs found by linear search, a fixed numeric block and one
 * MIME line, all of which last as long as the program.
 */
#include "resources/version_info.h"

#include <array>

namespace qsx {

namespace {

constexpr std::array<VersionString, 11> kStrings{{
    {"CompanyName", "Ondrix Corp."},
    {"FileDescription", "Slidewright file viewer for Win32 "},
    {"FileExtents", "qsx"},
    {"FileOpenName", "Ondrix Slidewright(*.qsx)"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "NPqsx32"},
    {"LegalCopyright", "Copyright (C) Ondrix Corp."},
    {"MIMEType", "application/x-QSX-viewer"},
    {"OriginalFilename", "NPqsx32.dll"},
    {"ProductName", "Ondrix Slidewright Viewer Plugin"},
    {"ProductVersion", "1, 0, 0, 1"},
}};

constexpr FixedVersionInfo kFixed{{1, 0, 0, 1}, {1, 0, 0, 1}, kVosNtWindows32,
                                  kVftDll,      0x0409,       0x04E4};

// Joins the values of MIMEType, FileExtents and FileOpenName above with colons; change them
// together, or the two descriptions disagree.
constexpr std::string_view kMimeDescription =
    "application/x-QSX-viewer:qsx:Ondrix Slidewright(*.qsx)";

}  // namespace

std::span<const VersionString> VersionStrings() { return kStrings; }

// Keys are compared exactly, so "mimetype" finds nothing and gives an empty view.
std::string_view FindVersionString(std::string_view key) {
  for (const VersionString& s : kStrings) {
    if (s.key == key) return s.value;
  }
  return {};
}

const FixedVersionInfo& FixedVersion() { return kFixed; }

std::string_view MimeDescription() { return kMimeDescription; }

}  // namespace qsx
