#pragma once
// The pointer image an X server shows, read through its cursor extension: each cursor object
// the server holds has a serial of its own, so that a test tells which cursor a window shows
// without knowing how it is drawn.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantorell::test {

class XCursorWatch {
 public:
  explicit XCursorWatch(const std::string& display);
  ~XCursorWatch();
  XCursorWatch(const XCursorWatch&) = delete;
  XCursorWatch& operator=(const XCursorWatch&) = delete;

  // The cursor shown now; none without a connection or the extension.
  std::optional<uint64_t> serial();

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace vantorell::test
