#pragma once
// The shared handle of a laid-out text: single-threaded strong and weak counts, so that the
// layout build can tell whether a layout is shared before it breaks its lines again.
#include <cstdint>
#include <utility>

namespace zarn {

template <class T>
class LayoutWeak;

template <class T>
class LayoutRc {
 public:
  LayoutRc() = default;
  template <class... Args>
  static LayoutRc make(Args&&... args) {
    LayoutRc r;
    r.box_ = new Box{1, 0, new T(std::forward<Args>(args)...)};
    return r;
  }
  LayoutRc(const LayoutRc& o) : box_(o.box_) {
    if (box_) ++box_->strong;
  }
  LayoutRc(LayoutRc&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  LayoutRc& operator=(LayoutRc o) noexcept {
    std::swap(box_, o.box_);
    return *this;
  }
  // The test in line: a moved-from handle, as a carried layout leaves, then costs nothing.
  ~LayoutRc() {
    if (box_) release();
  }

  explicit operator bool() const { return box_ != nullptr; }
  T& operator*() const { return *box_->value; }
  T* operator->() const { return box_->value; }
  T* get() const { return box_ ? box_->value : nullptr; }
  uint32_t strong_count() const { return box_ ? box_->strong : 0; }
  uint32_t weak_count() const { return box_ ? box_->weak : 0; }
  bool same(const LayoutRc& o) const { return box_ == o.box_; }
  // The handle's shared record: it outlives the layout while any weak handle holds it, so an
  // identity held with a weak handle never names another layout.
  const void* identity() const { return box_; }

 private:
  friend class LayoutWeak<T>;
  struct Box {
    uint32_t strong;
    uint32_t weak;
    T* value;
  };
  void release() {
    if (!box_) return;
    if (--box_->strong == 0) {
      delete box_->value;
      box_->value = nullptr;
      if (box_->weak == 0) delete box_;
    }
    box_ = nullptr;
  }
  Box* box_ = nullptr;
};

template <class T>
class LayoutWeak {
 public:
  LayoutWeak() = default;
  explicit LayoutWeak(const LayoutRc<T>& rc) : box_(rc.box_) {
    if (box_) ++box_->weak;
  }
  LayoutWeak(const LayoutWeak& o) : box_(o.box_) {
    if (box_) ++box_->weak;
  }
  LayoutWeak& operator=(LayoutWeak o) noexcept {
    std::swap(box_, o.box_);
    return *this;
  }
  ~LayoutWeak() { reset(); }
  void reset() {
    if (box_ && --box_->weak == 0 && box_->strong == 0) delete box_;
    box_ = nullptr;
  }
  // A strong handle while the layout lives, else an empty one.
  LayoutRc<T> lock() const {
    LayoutRc<T> r;
    if (box_ && box_->strong > 0) {
      r.box_ = box_;
      ++box_->strong;
    }
    return r;
  }
  bool expired() const { return !box_ || box_->strong == 0; }
  const void* identity() const { return box_; }

 private:
  typename LayoutRc<T>::Box* box_ = nullptr;
};

// The layout for changing: itself when nothing else reaches it; moved into a new allocation
// when only weak references share it (they stop reaching it); otherwise a deep copy.
template <class T>
T& make_layout_unique(LayoutRc<T>& handle) {
  if (handle.strong_count() == 1 && handle.weak_count() == 0) return *handle;
  if (handle.strong_count() == 1) {
    handle = LayoutRc<T>::make(std::move(*handle));
  } else {
    handle = LayoutRc<T>::make(*handle);
  }
  return *handle;
}

}  // namespace zarn

namespace text_engine {
struct TextLayout;
}

namespace zarn {

// The shaped and line-broken text behind every TextLayout: the engine's layout record, so that
// the engine's queries read it directly (zarn/src/text/layout_data.h completes it).
using TextLayoutData = text_engine::TextLayout;
using TextLayout = LayoutRc<TextLayoutData>;

}  // namespace zarn
