#pragma once
// Cutting a connection's bytes into reply lines: lines end at LF, one CR before the LF
// goes too, bytes after the last LF form a last line at the end of the stream.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"

namespace vantorell {

// Reads go through a buffer of this size.
inline constexpr size_t kReplyReadBuffer = 8192;
// A line longer than this is a read error: a daemon that never sends LF must not
// exhaust memory.
inline constexpr size_t kMaxReplyLine = 16u << 20;

class LineSplitter {
 public:
  // Appends bytes read from the socket.
  void feed(std::string_view bytes) { pending_.append(bytes); }
  // The next complete line, or none until more bytes arrive. A line that is not UTF-8
  // or is too long is an error of the read.
  std::optional<zarn::Result<std::string>> next_line();
  // At the end of the stream: what is left after the last LF, when anything is.
  std::optional<zarn::Result<std::string>> finish();

 private:
  std::string pending_;
  size_t scanned_ = 0;
};

}  // namespace vantorell
