#pragma once
// The control socket: connecting (with a check that the daemon runs as this user),
// writing one line, and reading reply lines through an 8 KiB buffer.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/src/daemon/fd.h"
#include "app/src/protocol/framing.h"
#include "zarn-base/src/result.h"

namespace vantorell {

struct ControlConnection {
  Fd reader;
  Fd writer;
};

// Connects to the daemon's socket within `limit` (a daemon that stopped accepting must not hold
// a thread for good); a peer that runs as another user is refused, since provider secrets go
// over this connection.
zarn::Result<ControlConnection> connect_control_socket(const std::filesystem::path& path,
                                                       std::chrono::nanoseconds limit);

// The failure text of a connection the daemon did not take within the limit.
inline constexpr const char* kConnectTimedOutText = "the daemon didn't take the connection in time";

// Writes the whole line, waiting at most `limit`.
zarn::Status write_whole_line(int fd, std::string_view line, std::chrono::nanoseconds limit);

struct ReadLine {
  enum class Kind { Line, End, Failed, TimedOut };
  Kind kind = Kind::End;
  std::string text;  // the line, or the failure's text
};

class ReplyLineReader {
 public:
  explicit ReplyLineReader(int fd) : fd_(fd) {}
  // The next line; waits until `deadline` when one is given, else as long as it takes.
  ReadLine next(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  int fd_;
  bool ended_ = false;
  LineSplitter splitter_;
};

}  // namespace vantorell
