#pragma once
// Fields that nearly every record leaves unset, one pointer wide: a record built and dropped
// every build (a text's style) then writes and reads fewer cache lines. Copies are deep.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn-base/src/box.h"

namespace zarn {

// A string kept off the record; empty holds no storage.
class RareString {
 public:
  RareString() = default;
  RareString(std::string_view s) { assign(s); }
  RareString(const std::string& s) { assign(s); }
  RareString(const char* s) { assign(s); }
  RareString(const RareString& o) { assign(o.view()); }
  RareString(RareString&&) noexcept = default;
  RareString& operator=(const RareString& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  RareString& operator=(RareString&&) noexcept = default;
  RareString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  RareString& operator=(const std::string& s) { return *this = std::string_view(s); }
  RareString& operator=(const char* s) { return *this = std::string_view(s); }

  bool empty() const { return !p_; }
  size_t size() const { return p_ ? p_->size() : 0; }
  std::string_view view() const { return p_ ? std::string_view(*p_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  std::string str() const { return p_ ? *p_ : std::string(); }

  // Two unset strings, the common case, are equal without a look at either.
  friend bool operator==(const RareString& a, const RareString& b) {
    return a.p_ == b.p_ || a.view() == b.view();
  }
  friend bool operator==(const RareString& a, std::string_view b) { return a.view() == b; }

 private:
  void assign(std::string_view s) { p_ = s.empty() ? nullptr : std::make_unique<std::string>(s); }
  std::unique_ptr<std::string> p_;
};

// An optional value kept off the record.
template <class T>
class RareOptional {
 public:
  RareOptional() = default;
  RareOptional(std::nullopt_t) {}
  RareOptional(const T& v) : p_(v) {}
  RareOptional(const std::optional<T>& v) {
    if (v) p_ = Box<T>(*v);
  }
  RareOptional& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  RareOptional& operator=(const T& v) {
    p_ = Box<T>(v);
    return *this;
  }

  bool has_value() const { return p_.has(); }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  T value_or(T otherwise) const { return p_ ? *p_ : std::move(otherwise); }
  void reset() { p_.reset(); }
  operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

  friend bool operator==(const RareOptional& a, const RareOptional& b) {
    return a.p_ ? b.p_ && *a.p_ == *b.p_ : !b.p_;
  }

 private:
  Box<T> p_;
};

}  // namespace zarn
