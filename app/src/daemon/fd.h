#pragma once
// A file descriptor that closes itself.
#include <utility>

namespace vantorell {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset();
  // Closes now; 0, or the error number of a close that failed (a write that reached no disk).
  int close();

 private:
  int fd_ = -1;
};

}  // namespace vantorell
