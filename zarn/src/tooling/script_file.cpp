#include "zarn/src/tooling/script_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zarn-base/src/output_file.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

// Pipes are read too (a script may come from a process substitution), so the limit is counted
// while reading: /dev/zero ends with a message instead of filling memory.
Result<std::string> read_whole(const std::string& path) {
  if (path.find('\0') != std::string::npos) return error(path + ": " + std::string(kNulInPathText));
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return error(path_error_text(path, errno));
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return error(path_error_text(path, err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxScriptBytes) {
      ::close(fd);
      return error(path + ": a script may be at most " + std::to_string(kMaxScriptBytes) + " bytes");
    }
  }
  ::close(fd);
  return text;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ", which says nothing to a user.
std::string reader_message(const char* what) {
  std::string m = what;
  if (!m.empty() && m[0] == '[') {
    const size_t close = m.find("] ");
    if (close != std::string::npos) m.erase(0, close + 2);
  }
  return m;
}

}  // namespace

Result<nlohmann::json> read_script_document(const std::string& path) {
  Result<std::string> text = read_whole(path);
  if (!text) return error(text.error());
  if (!utf8_valid(*text)) return error(path + ": stream did not contain valid UTF-8");
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    return error(path + ": " + reader_message(e.what()));
  }
}

std::optional<nlohmann::json> read_script_json(const ToolingArgs& args) {
  if (!args.script) return std::nullopt;
  Result<nlohmann::json> doc = read_script_document(*args.script);
  if (!doc) usage_error_exit(doc.error());
  return std::move(*doc);
}

}  // namespace zarn
