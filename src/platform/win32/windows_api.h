// The platform's own headers, for the Windows backend's files only. <windows.h>
// defines macros (CreateWindow, SendMessage, DrawText, TextOut, StartDoc,
// CreateDC, ...) that would rename the platform layer's own calls, so no shared
// header includes it, and here they are taken back: the backend calls the
// platform by the explicit names (DrawTextW, CreateWindowExA, StartDocA, ...).
// Also the conversions to the platform's UTF-16.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Left out by WIN32_LEAN_AND_MEAN.
#include <commdlg.h>
#include <objbase.h>
#include <winspool.h>

#undef CreateDC
#undef CreateDialog
#undef CreateFont
#undef CreateWindow
#undef DefWindowProc
#undef DispatchMessage
#undef DrawState
#undef DrawText
#undef GetClassName
#undef GetDlgItemText
#undef GetObject
#undef GetWindowText
#undef IsDialogMessage
#undef LoadString
#undef MessageBox
#undef OpenPrinter
#undef PeekMessage
#undef PostMessage
#undef SendMessage
#undef SetDlgItemText
#undef SetWindowText
#undef StartDoc
#undef TextOut

#include <string>
#include <string_view>

namespace qsx::win32 {

// Windows-1252 bytes as UTF-16 (the five undefined bytes keep their values).
std::wstring WideText(std::string_view bytes);

// A string in the ANSI code page as UTF-16; empty when it is empty or cannot
// be converted.
std::wstring WidePath(const char* path);

}  // namespace qsx::win32
