// The window manager without a display: the windows are drawn into images
// that nobody sees, and whatever would come from a user (clicks, keys, answers
// to message boxes, the passing of time) comes from what the owner installs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/image_window_server.h"

namespace qsx::ui {

class HeadlessWindowServer final : public ImageWindowServer {
 public:
  HeadlessWindowServer() = default;

  bool WaitForInput() override;
  uint32_t GetTickCount() override;
  bool ShowsWindows() const override { return shown_; }
  int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     uint32_t style) override;

  // --- what stands in for the user -------------------------------------------
  // Called when a modal loop runs out of messages: it may post input (press a
  // button, a key) and answers whether it did. Without one, nothing will come.
  void SetInputSource(std::function<bool()> source) { inputSource_ = std::move(source); }
  // Called whenever the thread looks at its queue (PeekMessage): what a user
  // does while the program is busy, and is not waiting for input, arrives
  // through it (a key pressed or a button clicked during a wait loop).
  void SetInputPoll(std::function<void()> poll) { inputPoll_ = std::move(poll); }
  // Whether its windows are shown to someone (ShowsWindows); by default they
  // are, as a browser of its own shows them.
  void SetShowsWindows(bool shown) { shown_ = shown; }
  // The clock of GetTickCount; by default the steady clock.
  void SetTickSource(std::function<uint32_t()> source) { tickSource_ = std::move(source); }
  // The answer of the following message boxes; 0: the first button of each.
  void SetMessageBoxAnswer(int32_t answer) { messageBoxAnswer_ = answer; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }

 protected:
  void Poll() override {
    if (inputPoll_) inputPoll_();
  }

 private:
  std::function<bool()> inputSource_;
  bool shown_ = true;
  std::function<void()> inputPoll_;
  std::function<uint32_t()> tickSource_;
  int32_t messageBoxAnswer_ = 0;
  std::vector<MessageBoxRecord> messageBoxes_;
};

// The answer of a message box whose user takes its first button.
int32_t FirstButtonOf(uint32_t style);

}  // namespace qsx::ui
