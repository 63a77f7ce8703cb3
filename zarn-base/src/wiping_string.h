#pragma once
// A string for secrets (passwords being typed): every buffer it lets go of is overwritten with
// zeros first, whether it is freed, outgrown, moved from or destroyed, so no copy of the text
// is left behind in freed memory.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <string.h>

namespace zarn {

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) {
    explicit_bzero(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

class WipingString {
 public:
  using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  WipingString() = default;
  WipingString(std::string_view s) : s_(s.data(), s.size()) {}
  WipingString(const char* s) : WipingString(std::string_view(s)) {}
  WipingString(const WipingString& o) : s_(o.s_) {}
  WipingString(WipingString&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); }
  WipingString& operator=(const WipingString& o) {
    if (this != &o) {
      wipe();
      s_ = o.s_;
    }
    return *this;
  }
  WipingString& operator=(WipingString&& o) noexcept {
    if (this != &o) {
      wipe();
      s_ = std::move(o.s_);
      o.wipe();
    }
    return *this;
  }
  WipingString& operator=(std::string_view s) {
    wipe();
    s_.assign(s.data(), s.size());
    return *this;
  }
  WipingString& operator=(const char* s) { return *this = std::string_view(s); }
  ~WipingString() { wipe(); }

  operator std::string_view() const { return {s_.data(), s_.size()}; }
  std::string_view view() const { return *this; }
  const char* data() const { return s_.data(); }
  size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  void append(std::string_view s) { s_.append(s.data(), s.size()); }
  void push_back(char c) { s_.push_back(c); }
  void reserve(size_t n) { s_.reserve(n); }
  void clear() { wipe(); }
  bool operator==(const WipingString& o) const { return view() == o.view(); }
  bool operator==(std::string_view o) const { return view() == o; }
  bool operator==(const char* o) const { return view() == std::string_view(o); }

 private:
  // Zeros the whole buffer, the inline one of short strings included, and empties the string.
  void wipe() {
    explicit_bzero(s_.data(), s_.capacity());
    s_.clear();
  }
  Base s_;
};

}  // namespace zarn
