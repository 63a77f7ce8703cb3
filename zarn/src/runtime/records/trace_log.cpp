/*
 * Appends lines to a bounded log and builds their text, escaping key paths and hiding typed keys
 * of secure fields.
 */
#include "zarn/src/runtime/records/trace_log.h"

#include <iterator>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

void trace_log_push(std::vector<std::string>& log, std::string text) {
  if (log.size() >= kTraceLogLimit) {
    // At 512 lines the oldest 256 go in one erase, so the log holds 257 after the push and the
    // next 255 pushes shift nothing.
    log.erase(log.begin(), log.begin() + std::ptrdiff_t(kTraceLogDrop));
  }
  log.push_back(std::move(text));
}

void trace_append_key(std::string& line, std::string_view key_path) { append_escaped(line, key_path, 0); }

std::string trace_line(std::string_view label, std::string_view key_path) {
  std::string line;
  line.reserve(label.size() + key_path.size());
  line.append(label);
  trace_append_key(line, key_path);
  return line;
}

std::string trace_key_text(const Key& key, bool secure) {
  if (secure && (std::holds_alternative<key::Text>(key) || std::holds_alternative<key::Command>(key))) {
    return "[redacted]";
  }
  return key_debug_text(key);
}

}  // namespace zarn
