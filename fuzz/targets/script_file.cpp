// A --script file as a headless run reads it: the bytes are put in a file, read through the
// script reader, and the document is turned into the run's timed records, its marks' moments,
// its microphone and its displays.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/tooling/frame_plan.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tooling/script_microphone.h"

namespace {

// One in-memory file for the whole run, rewritten for each input.
const std::string& script_path() {
  static const std::string path = [] {
    const int fd = memfd_create("script", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

int script_fd() { return std::stoi(script_path().substr(sizeof "/proc/self/fd/" - 1)); }

#ifdef ZARN_FUZZING
// Under libFuzzer a gesture of hours (up to a million records, all allowed) takes longer than the
// per-input timeout to expand and sort, so those documents are left to the replay of the
// regression inputs, which runs everything.
bool has_long_gesture(const nlohmann::json& doc) {
  const nlohmann::json events = zarn::script_events_value(doc);
  if (!events.is_array()) return false;
  for (const nlohmann::json& e : events) {
    if (!e.is_object()) continue;
    auto dur = e.find("dur");
    if (dur != e.end() && dur->is_number() && !(dur->get<double>() <= 60)) return true;
  }
  return false;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = script_fd();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  zarn::Result<nlohmann::json> doc = zarn::read_script_document(script_path());
  if (!doc) return 0;
#ifdef ZARN_FUZZING
  if (has_long_gesture(*doc)) return 0;
#endif
  zarn::Result<std::vector<zarn::ScriptEvent>> events = zarn::parse_script(zarn::script_events_value(*doc));
  if (events) {
    const std::vector<zarn::ScriptMoment> moments = zarn::script_moments(*events);
    zarn::ToolingArgs at_end;
    at_end.script = script_path();
    at_end.at_mark = "end";
    (void)zarn::resolve_snapshot_time(at_end, moments);
    for (const zarn::ScriptEvent& e : *events) (void)zarn::script_event_is_input(e);
  }
  (void)zarn::script_microphone(*doc);
  (void)zarn::desktop_layout_read(zarn::ToolingArgs{}, std::optional<nlohmann::json>(*doc));
  return 0;
}
