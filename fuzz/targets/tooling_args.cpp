// The tooling command line as a user types it: the arguments (split at NUL bytes) are scanned
// and, when they parse, turned into the frame plan and the frame size a headless run makes of
// them, against the limits of a device of the defaults.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/frame_plan.h"
#include "zarn/src/tooling/frame_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += char(data[i]);
    }
  }
  zarn::ToolingScan scan = zarn::scan_tooling_argv(args);
  const auto* parsed = std::get_if<zarn::ParsedTooling>(&scan);
  if (!parsed) return 0;
  (void)zarn::is_tooling_run(parsed->args);
  (void)zarn::resolve_snapshot_time(parsed->args, {});
  zarn::Result<zarn::FrameSize> frames = zarn::headless_frame_size(parsed->args, {760, 520});
  if (frames) (void)zarn::frame_size_fits_device(*frames, zarn::gpu::Limits{});
  return 0;
}
