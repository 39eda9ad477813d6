/*
 * Two independent routes from bytes to UTF-16: text goes byte by byte through Windows-1252
 * whatever the system's code page, paths through the ANSI code page the system uses.
 */
#include "platform/win32/windows_api.h"

#include <cstring>

#include "platform/gdi/cp1252.h"

namespace qsx::win32 {

std::wstring WideText(std::string_view bytes) {
  std::wstring wide(bytes.size(), L'\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    wide[i] = static_cast<wchar_t>(gdi::Cp1252ToUnicode(static_cast<uint8_t>(bytes[i])));
  return wide;
}

std::wstring WidePath(const char* path) {
  if (path == nullptr) return {};
  const size_t length = std::strlen(path);
  // The platform takes lengths as int, so anything above 0x7FFFFFFF is refused before the cast.
  if (length == 0 || length > 0x7FFFFFFF) return {};
  const int n = static_cast<int>(length);
  // This call only measures, and the explicit length keeps a terminator out of the count.
  const int needed = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, n, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, n, wide.data(), needed) <= 0) return {};
  return wide;
}

}  // namespace qsx::win32
