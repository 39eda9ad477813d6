// Value types and constants of the window layer: handles, messages, styles and
// the flags of the window-manager calls, with the values the system's code and
// the shows' hosts expect.
#pragma once

#include <cstdint>

#include "platform/gdi/types.h"

namespace qsx::ui {

using gdi::ColorRef;
using gdi::Point;
using gdi::Rect;
using gdi::Size;

// A window handle: an opaque non-zero number, 0 for no window. 32 bits, so that
// it fits the plug-in API's handle fields and gdi::DeviceContext::Window().
using Hwnd = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

enum Message : uint32_t {
  kWmNull = 0x0000,
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmMove = 0x0003,
  kWmSize = 0x0005,
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmSetText = 0x000C,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBkgnd = 0x0014,
  kWmNcDestroy = 0x0082,
  kBmClick = 0x00F5,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmInitDialog = 0x0110,
  kWmCommand = 0x0111,
  kWmHScroll = 0x0114,
  kWmVScroll = 0x0115,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  // wParam: the wheel's turn in its high word (signed, kWheelDelta a notch,
  // forwards positive); lParam: the pointer in client coordinates.
  kWmMouseWheel = 0x020A,
  // The first message number free for a window class's private messages.
  kWmUser = 0x0400,
};

enum WindowStyle : uint32_t {
  kWsOverlapped = 0x00000000,
  kWsTabStop = 0x00010000,
  kWsSysMenu = 0x00080000,
  kWsHScroll = 0x00100000,
  kWsVScroll = 0x00200000,
  kWsBorder = 0x00800000,
  kWsCaption = 0x00C00000,
  kWsClipChildren = 0x02000000,
  kWsClipSiblings = 0x04000000,
  kWsDisabled = 0x08000000,
  kWsVisible = 0x10000000,
  kWsChild = 0x40000000,
  kWsPopup = 0x80000000,
};

enum ExtendedStyle : uint32_t {
  kWsExClientEdge = 0x00000200,
  kWsExStaticEdge = 0x00020000,
};

enum DialogStyle : uint32_t {
  kDsSetFont = 0x40,
  kDsModalFrame = 0x80,
};

enum StaticStyle : uint32_t {
  kSsLeft = 0x0,
  kSsCenter = 0x1,
  kSsRight = 0x2,
  kSsCenterImage = 0x200,  // text centred vertically
};

enum ButtonStyle : uint32_t {
  kBsPushButton = 0x0,
  kBsDefPushButton = 0x1,
};

enum ButtonNotification : uint32_t { kBnClicked = 0 };

// WM_SIZE kinds.
enum SizeKind : uint32_t { kSizeRestored = 0 };

enum ScrollBarKind : int32_t { kSbHorz = 0, kSbVert = 1, kSbCtl = 2, kSbBoth = 3 };

// Request codes of WM_VSCROLL and WM_HSCROLL (low word of wParam).
enum ScrollCode : uint32_t {
  kSbLineUp = 0,
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
  kSbTop = 6,
  kSbBottom = 7,
  kSbEndScroll = 8,
};

enum ScrollInfoMask : uint32_t {
  kSifRange = 0x01,
  kSifPage = 0x02,
  kSifPos = 0x04,
  kSifDisableNoScroll = 0x08,
  kSifTrackPos = 0x10,
  kSifAll = kSifRange | kSifPage | kSifPos | kSifTrackPos,
};

enum RedrawFlag : uint32_t {
  kRdwInvalidate = 0x0001,
  kRdwInternalPaint = 0x0002,
  kRdwErase = 0x0004,
  kRdwValidate = 0x0008,
  kRdwNoInternalPaint = 0x0010,
  kRdwNoErase = 0x0020,
  kRdwNoChildren = 0x0040,
  kRdwAllChildren = 0x0080,
  kRdwUpdateNow = 0x0100,
  kRdwEraseNow = 0x0200,
  kRdwFrame = 0x0400,
  kRdwNoFrame = 0x0800,
};

enum PeekFlag : uint32_t { kPmNoRemove = 0, kPmRemove = 1 };

enum VirtualKey : uint32_t {
  kVkReturn = 0x0D,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,  // Page Up
  kVkNext = 0x22,   // Page Down
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
};

// One notch of a mouse wheel in WM_MOUSEWHEEL; a touchpad turns it by less.
constexpr int32_t kWheelDelta = 120;

// Results of dialogs and message boxes; also the ids of their standard buttons.
enum DialogResult : int32_t {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

enum MessageBoxStyle : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbTypeMask = 0xF,
  kMbIconHand = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconAsterisk = 0x40,
  kMbTaskModal = 0x2000,
};

// A message as the queue hands it out.
struct Msg {
  Hwnd hwnd = 0;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;
};

// The state of a scroll bar; which members count is given by `mask`.
struct ScrollInfo {
  uint32_t mask = 0;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;
};

constexpr uint32_t LoWord(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
constexpr uint32_t HiWord(uint64_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFF); }
constexpr WParam MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<WParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr LParam MakeLParam(int32_t low, int32_t high) {
  return static_cast<LParam>((static_cast<uint32_t>(low) & 0xFFFF) |
                             ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

// The width of a vertical and the height of a horizontal window scroll bar.
constexpr int32_t kScrollBarSize = 16;

// System colours.
constexpr ColorRef kColorWindow = 0xFFFFFF;
constexpr ColorRef kColorWindowText = 0x000000;
constexpr ColorRef kColorButtonFace = 0xC0C0C0;
constexpr ColorRef kColorButtonShadow = 0x808080;
constexpr ColorRef kColorButtonHighlight = 0xFFFFFF;
constexpr ColorRef kColorScrollTrack = 0xE0E0E0;

}  // namespace qsx::ui
