/*
 * Supplies waiting, time and message box answers from what the owner has installed, with fixed
 * fallbacks: no input, the steady clock, and the first button of a box. Each message box is
 * answered at once and recorded.
 */
#include "platform/ui/headless_window_server.h"

#include <chrono>
#include <new>

namespace qsx::ui {

int32_t FirstButtonOf(uint32_t style) {
  switch (style & kMbTypeMask) {
    case kMbAbortRetryIgnore:
      return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo:
      return kIdYes;
    case kMbRetryCancel:
      return kIdRetry;
    default:
      return kIdOk;
  }
}

bool HeadlessWindowServer::WaitForInput() { return inputSource_ ? inputSource_() : false; }

uint32_t HeadlessWindowServer::GetTickCount() {
  if (tickSource_) return tickSource_();
  // Set by the first call, so ticks count from about 0 then; the 32-bit value wraps after some
  // 49.7 days.
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int32_t HeadlessWindowServer::MessageBox(Hwnd owner, std::string_view text,
                                         std::string_view caption, uint32_t style) {
  const int32_t answer = messageBoxAnswer_ != 0 ? messageBoxAnswer_ : FirstButtonOf(style);
  try {
    messageBoxes_.push_back(
        MessageBoxRecord{owner, std::string(text), std::string(caption), style, answer});
  } catch (const std::bad_alloc&) {
    // Still answered; only the record is missing.
  }
  return answer;
}

}  // namespace qsx::ui
