#pragma once
// Shared handles. Rc counts without atomics and must stay on one thread (the UI thread);
// Arc is std::shared_ptr for what crosses threads. Cow is copy-on-write over an Rc.
#include <cstdint>
#include <memory>
#include <utility>

namespace zarn {

template <class T>
using Arc = std::shared_ptr<T>;

template <class T>
class Rc {
 public:
  Rc() = default;
  template <class... Args>
  static Rc make(Args&&... args) {
    Rc r;
    r.box_ = new Box{1, T(std::forward<Args>(args)...)};
    return r;
  }
  Rc(const Rc& o) : box_(o.box_) {
    if (box_) ++box_->count;
  }
  Rc(Rc&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  Rc& operator=(Rc o) noexcept {
    std::swap(box_, o.box_);
    return *this;
  }
  ~Rc() {
    if (box_ && --box_->count == 0) delete box_;
  }

  explicit operator bool() const { return box_ != nullptr; }
  T& operator*() const { return box_->value; }
  T* operator->() const { return &box_->value; }
  T* get() const { return box_ ? &box_->value : nullptr; }
  uint32_t use_count() const { return box_ ? box_->count : 0; }
  bool same(const Rc& o) const { return box_ == o.box_; }

 private:
  struct Box {
    uint32_t count;
    T value;
  };
  Box* box_ = nullptr;
};

// A large optional part: absent until first written, shared by copies until one of them writes.
template <class T>
class Cow {
 public:
  bool has() const { return bool(rc_); }
  // The value, or nullptr when the part was never created.
  const T* get() const { return rc_.get(); }
  // The writable value: created on first use, copied first when another holder shares it.
  T& mut() {
    if (!rc_) {
      rc_ = Rc<T>::make();
    } else if (rc_.use_count() > 1) {
      rc_ = Rc<T>::make(*rc_);
    }
    return *rc_;
  }
  void reset() { rc_ = Rc<T>(); }
  bool shares_with(const Cow& o) const { return rc_ && rc_.same(o.rc_); }

 private:
  Rc<T> rc_;
};

}  // namespace zarn
