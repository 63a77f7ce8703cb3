#pragma once
// An owned, optional part that is deep-copied with its holder.
#include <memory>
#include <utility>

namespace zarn {

template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  // Inline down to the test: an absent part dies without its holder saving registers for the
  // value's destructor.
  ~Box() {
    if (p_) drop(p_.release());
  }

  bool has() const { return p_ != nullptr; }
  explicit operator bool() const { return has(); }
  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }
  T take() {
    T v = std::move(*p_);
    p_.reset();
    return v;
  }

 private:
  [[gnu::noinline]] static void drop(T* p) { delete p; }
  std::unique_ptr<T> p_;
};

}  // namespace zarn
