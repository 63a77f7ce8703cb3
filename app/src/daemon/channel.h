#pragma once
// An unbounded first-in-first-out channel from any number of senders to one receiver.
// Sending never blocks; once the receiver is gone, sends fail and the message is dropped.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantorell {

namespace channel_detail {
template <class T>
struct State {
  std::mutex mu;
  std::condition_variable ready;
  std::deque<T> queue;
  bool receiver_alive = true;
};
}  // namespace channel_detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {}
  // False (and the message dropped) when the receiver is gone.
  bool send(T message) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mu);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(message));
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Everything waiting now, in arrival order, without blocking.
  std::vector<T> drain() {
    std::vector<T> out;
    if (!state_) return out;
    std::lock_guard lock(state_->mu);
    while (!state_->queue.empty()) {
      out.push_back(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    return out;
  }
  // The next message, waiting up to `limit` for it.
  std::optional<T> receive_for(std::chrono::nanoseconds limit) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mu);
    if (!state_->ready.wait_for(lock, limit, [&] { return !state_->queue.empty(); })) return std::nullopt;
    T out = std::move(state_->queue.front());
    state_->queue.pop_front();
    return out;
  }

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mu);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vantorell
