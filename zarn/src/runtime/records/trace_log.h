#pragma once
// The short text lines input leaves for tooling: the runtime's bounded trace log, read by the
// frame trace, and the motion recording's event marks. Lines are built only while one of their
// readers is there, and never carry what a user typed into a secure field.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/keys/key.h"

namespace zarn {

inline constexpr size_t kTraceLogLimit = 512;
inline constexpr size_t kTraceLogDrop = 256;

struct InputTrace {
  std::vector<std::string> log;  // at most kTraceLogLimit lines, oldest first
  bool tracing = false;          // the runtime's tracing flag
  bool sink = false;             // a trace sink (frame trace or telemetry) is attached
  // Whether producers that write the log themselves build their lines.
  bool active() const { return tracing || sink; }
};

// Appends a line; a log at the limit first drops its oldest kTraceLogDrop lines at once, so a long
// traced run costs amortised constant time per line.
void trace_log_push(std::vector<std::string>& log, std::string text);

// A line to the trace log while a sink is attached (the tracing flag alone does not count here)
// and to the scene's event marks while the scene records. `label` is a text or a callable that
// builds one; it is built only for an active reader.
template <class Label>
void input_trace(InputTrace& trace, motion::MotionScene* scene, Label&& label) {
  const bool to_log = trace.sink;
  const bool to_marks = scene && scene->recorder;
  if (!to_log && !to_marks) return;
  auto build = [&]() -> std::string {
    if constexpr (std::is_invocable_v<Label>) {
      return std::string(label());
    } else {
      return std::string(std::string_view(label));
    }
  };
  if (to_log) trace_log_push(trace.log, build());
  if (to_marks) scene->recorder->notes.push_back(build());
}

// Appends a key path to a trace line, escaped so that no key can break the line.
void trace_append_key(std::string& line, std::string_view key_path);

// A label followed by an escaped key path: "press " + key.
std::string trace_line(std::string_view label, std::string_view key_path);

// The text a trace shows for a key: its debug text, except that the characters typed into a
// secure field ("Text" and "Command" keys) show as "[redacted]".
std::string trace_key_text(const Key& key, bool secure);

}  // namespace zarn
