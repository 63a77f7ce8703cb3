#pragma once
// A window's wake-up for news of its copies: the flag is set, then the waker called.
#include <atomic>
#include <functional>
#include <memory>

namespace zarn {

struct ClipboardNotifier {
  std::shared_ptr<std::atomic<bool>> flag;
  std::function<void()> waker;
};
void clipboard_notify(const ClipboardNotifier& n);

}  // namespace zarn
