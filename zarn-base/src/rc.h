#pragma once
// Shared handles. Rc counts without atomics and must stay on one thread (the UI thread);
// Arc is std::shared_ptr for what crosses threads. Cow is copy-on-write over an Rc.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace zarn {

namespace rc_detail {

// Freed blocks of one Rc type, kept for the thread's next make: an element tree built again
// every frame reuses its parts' storage instead of taking (and faulting in) fresh memory each
// build. Trivially destructible, so it stays usable while thread-locals are torn down.
struct FreeList {
  void* head = nullptr;
  uint32_t count = 0;
  bool closed = false;
};

// Empties a list at thread exit; blocks freed after that go straight back to the allocator.
struct FreeListCloser {
  FreeList* list;
  ~FreeListCloser() {
    list->closed = true;
    while (list->head) {
      void* next = *static_cast<void**>(list->head);
      ::operator delete(list->head);
      list->head = next;
    }
    list->count = 0;
  }
};

// About a mebibyte of blocks kept per type and thread.
template <size_t Size>
inline constexpr uint32_t kKeptBlocks = Size >= (size_t{1} << 20) ? 1 : uint32_t((size_t{1} << 20) / Size);

template <class B>
struct BlockPool {
  static_assert(sizeof(B) >= sizeof(void*) && alignof(B) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static FreeList& list() {
    thread_local FreeList l;
    return l;
  }
  // The thread's first use registers the list's closing with the thread's exit.
  static void close_at_exit(FreeList& l) {
    thread_local FreeListCloser closer{&l};
    (void)closer;
  }
  static void warm() {
    FreeList& l = list();
    if (!l.closed) close_at_exit(l);
  }
  static void* take() {
    FreeList& l = list();
    if (l.head == nullptr) return ::operator new(sizeof(B));
    void* p = l.head;
    l.head = *static_cast<void**>(p);
    --l.count;
    return p;
  }
  static void give(void* p) {
    FreeList& l = list();
    if (l.closed || l.count >= kKeptBlocks<sizeof(B)>) {
      ::operator delete(p);
      return;
    }
    if (l.head == nullptr && l.count == 0) close_at_exit(l);
    *static_cast<void**>(p) = l.head;
    l.head = p;
    ++l.count;
  }
};

}  // namespace rc_detail

template <class T>
using Arc = std::shared_ptr<T>;

template <class T>
class Rc {
 public:
  Rc() = default;
  // Registers the calling thread's block list with its exit ahead of the first block it keeps.
  static void thread_warm() { rc_detail::BlockPool<Box>::warm(); }
  template <class... Args>
  static Rc make(Args&&... args) {
    return make_from([&] { return T(std::forward<Args>(args)...); });
  }
  // The value `build` returns is made in the block itself, not moved there.
  template <class F>
  static Rc make_from(F&& build) {
    Rc r;
    void* p = rc_detail::BlockPool<Box>::take();
    try {
      r.box_ = new (p) Box(std::forward<F>(build));
    } catch (...) {
      rc_detail::BlockPool<Box>::give(p);
      throw;
    }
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
  // Inline down to the test: most handles that die are empty or still shared, and the whole
  // release in line made every destructor save its registers before that test.
  ~Rc() {
    if (box_ && --box_->count == 0) release();
  }

  explicit operator bool() const { return box_ != nullptr; }
  T& operator*() const { return box_->value; }
  T* operator->() const { return &box_->value; }
  T* get() const { return box_ ? &box_->value : nullptr; }
  uint32_t use_count() const { return box_ ? box_->count : 0; }
  bool same(const Rc& o) const { return box_ == o.box_; }

 private:
  // The value first: a handle's address is its value's, so reading a part that may be absent
  // (get) costs no test.
  // Made through its constructor, not as an aggregate: braces clear the whole block first,
  // and the value's constructor writes it all again.
  struct Box {
    template <class F>
    explicit Box(F&& build) : value(std::forward<F>(build)()), count(1) {}
    T value;
    uint32_t count;
  };
  [[gnu::noinline]] void release() {
    box_->~Box();
    rc_detail::BlockPool<Box>::give(box_);
  }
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
  // The value where this handle alone holds it, else nullptr: a write that needs no copy is
  // tested in line.
  T* sole() { return rc_.use_count() == 1 ? rc_.get() : nullptr; }
  // A fresh part, replacing any earlier one, built in its block from the value `build` returns:
  // a constructor that knows the value skips the default part it would write over.
  template <class F>
  T& emplace_from(F&& build) {
    rc_ = Rc<T>::make_from(std::forward<F>(build));
    return *rc_;
  }
  void reset() { rc_ = Rc<T>(); }
  bool shares_with(const Cow& o) const { return rc_ && rc_.same(o.rc_); }

 private:
  Rc<T> rc_;
};

}  // namespace zarn
