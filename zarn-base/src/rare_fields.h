#pragma once
// A string that nearly every record leaves empty, one pointer wide: a record built and dropped
// every build (a text style's family) then writes and reads fewer cache lines. Copies are deep.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

}  // namespace zarn
