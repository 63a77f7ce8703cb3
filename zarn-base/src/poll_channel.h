#pragma once
// An unbounded first-in-first-out channel from one sender to one receiver that waits in
// poll(2), for threads that also wait on other descriptors (a bus connection). The wake-up
// descriptor turns readable whenever an item is sent or the sender goes; the receiver sees the
// end once the sender is gone and every item sent before has been taken. Sending never waits;
// once the receiver is gone, items are dropped.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zarn-base/src/result.h"

namespace zarn {

// An eventfd: readable after notify() until drained.
class WakeFd {
 public:
  static Result<WakeFd> make();
  WakeFd(WakeFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  WakeFd& operator=(WakeFd&&) = delete;
  WakeFd(const WakeFd&) = delete;
  ~WakeFd();
  int fd() const { return fd_; }
  void notify() const;
  void drain() const;

 private:
  explicit WakeFd(int fd) : fd_(fd) {}
  int fd_ = -1;
};

namespace poll_channel_detail {
template <class T>
struct Shared {
  explicit Shared(WakeFd w) : wake(std::move(w)) {}
  WakeFd wake;
  std::mutex mu;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace poll_channel_detail

template <class T>
class PollSender {
 public:
  explicit PollSender(std::shared_ptr<poll_channel_detail::Shared<T>> s) : s_(std::move(s)) {}
  PollSender(PollSender&&) noexcept = default;
  PollSender& operator=(PollSender&& other) noexcept {
    if (this != &other) {
      close();
      s_ = std::move(other.s_);
    }
    return *this;
  }
  ~PollSender() { close(); }

  // False, with the item dropped, when the receiver is gone or this sender was closed.
  bool send(T item) const {
    if (!s_) return false;
    {
      std::lock_guard lock(s_->mu);
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(item));
    }
    s_->wake.notify();
    return true;
  }
  // Ends the channel for the receiver after the items already sent.
  void close() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mu);
      s_->sender_alive = false;
    }
    s_->wake.notify();
    s_.reset();
  }

 private:
  std::shared_ptr<poll_channel_detail::Shared<T>> s_;
};

enum class PollChannelState { Empty, Ready, Ended };

template <class T>
class PollReceiver {
 public:
  explicit PollReceiver(std::shared_ptr<poll_channel_detail::Shared<T>> s) : s_(std::move(s)) {}
  PollReceiver(PollReceiver&&) noexcept = default;
  PollReceiver& operator=(PollReceiver&&) = delete;
  ~PollReceiver() {
    if (!s_) return;
    std::lock_guard lock(s_->mu);
    s_->receiver_alive = false;
    s_->queue.clear();
  }

  int fd() const { return s_->wake.fd(); }
  // Called after poll saw the descriptor readable, before looking at the queue again.
  void clear_wake() const { s_->wake.drain(); }
  PollChannelState state() const {
    std::lock_guard lock(s_->mu);
    if (!s_->queue.empty()) return PollChannelState::Ready;
    return s_->sender_alive ? PollChannelState::Empty : PollChannelState::Ended;
  }
  std::optional<T> take() {
    std::lock_guard lock(s_->mu);
    if (s_->queue.empty()) return std::nullopt;
    T item = std::move(s_->queue.front());
    s_->queue.pop_front();
    return item;
  }

 private:
  std::shared_ptr<poll_channel_detail::Shared<T>> s_;
};

template <class T>
struct PollChannel {
  PollSender<T> sender;
  PollReceiver<T> receiver;
};

// Fails only when the system refuses a descriptor.
template <class T>
Result<PollChannel<T>> poll_channel() {
  auto wake = WakeFd::make();
  if (!wake) return error(wake.error());
  auto s = std::make_shared<poll_channel_detail::Shared<T>>(std::move(*wake));
  return PollChannel<T>{PollSender<T>(s), PollReceiver<T>(s)};
}

}  // namespace zarn
