#pragma once
// A first-in-first-out channel with a fixed room, from one sender to any number of receivers.
// A send waits while the room is full; it fails, dropping the item, once every receiver is
// gone, so a sender never waits for readers that ended. Receivers are copies of one handle
// and wait for the next item; they see the end once the sender is gone and the queue is empty.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zarn {

namespace bounded_channel_detail {
template <class T>
struct Shared {
  explicit Shared(size_t room) : room(room) {}
  const size_t room;
  std::mutex mu;
  std::condition_variable not_full;
  std::condition_variable not_empty;
  std::deque<T> queue;
  bool sender_alive = true;
  size_t receivers = 1;
};
}  // namespace bounded_channel_detail

template <class T>
class BoundedSender {
 public:
  explicit BoundedSender(std::shared_ptr<bounded_channel_detail::Shared<T>> s) : s_(std::move(s)) {}
  BoundedSender(BoundedSender&&) noexcept = default;
  BoundedSender& operator=(BoundedSender&& other) noexcept {
    if (this != &other) {
      close();
      s_ = std::move(other.s_);
    }
    return *this;
  }
  ~BoundedSender() { close(); }

  // False, with the item dropped, when no receiver is left or this sender was closed.
  bool send(T item) const {
    if (!s_) return false;
    std::unique_lock lock(s_->mu);
    s_->not_full.wait(lock, [&] { return s_->receivers == 0 || s_->queue.size() < s_->room; });
    if (s_->receivers == 0) return false;
    s_->queue.push_back(std::move(item));
    lock.unlock();
    s_->not_empty.notify_one();
    return true;
  }
  // The receivers take what was sent before, then see the end.
  void close() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mu);
      s_->sender_alive = false;
    }
    s_->not_empty.notify_all();
    s_.reset();
  }

 private:
  std::shared_ptr<bounded_channel_detail::Shared<T>> s_;
};

template <class T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<bounded_channel_detail::Shared<T>> s)
      : s_(std::move(s)) {}
  BoundedReceiver(const BoundedReceiver& other) : s_(other.s_) {
    if (s_) {
      std::lock_guard lock(s_->mu);
      ++s_->receivers;
    }
  }
  BoundedReceiver(BoundedReceiver&& other) noexcept : s_(std::move(other.s_)) {}
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(BoundedReceiver&&) = delete;
  ~BoundedReceiver() { leave(); }

  // The next item, waiting for one; nothing once the channel has ended.
  std::optional<T> receive() {
    if (!s_) return std::nullopt;
    std::unique_lock lock(s_->mu);
    s_->not_empty.wait(lock, [&] { return !s_->queue.empty() || !s_->sender_alive; });
    if (s_->queue.empty()) return std::nullopt;
    T item = std::move(s_->queue.front());
    s_->queue.pop_front();
    lock.unlock();
    s_->not_full.notify_one();
    return item;
  }

  // This handle stops receiving; the last one to go fails the sends, waiting ones included.
  void leave() {
    if (!s_) return;
    bool last;
    {
      std::lock_guard lock(s_->mu);
      last = --s_->receivers == 0;
      if (last) s_->queue.clear();
    }
    if (last) s_->not_full.notify_all();
    s_.reset();
  }

 private:
  std::shared_ptr<bounded_channel_detail::Shared<T>> s_;
};

template <class T>
struct BoundedChannel {
  BoundedSender<T> sender;
  BoundedReceiver<T> receiver;
};

// room is at least 1.
template <class T>
BoundedChannel<T> bounded_channel(size_t room) {
  auto s = std::make_shared<bounded_channel_detail::Shared<T>>(room == 0 ? 1 : room);
  return BoundedChannel<T>{BoundedSender<T>(s), BoundedReceiver<T>(s)};
}

}  // namespace zarn
