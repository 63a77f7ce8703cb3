#pragma once
// The headless run of one window: the application's window rendered offscreen on a virtual
// clock, frame by frame (frame k is at k / fps), read back through the readback ring and handed
// to the outputs the options ask for (frame dumps, the snapshot, strips, the trace, the tree),
// with the timing summary at the end; a snapshot alone on a CPU device is painted on the CPU. Set-up failures end the process with status 2.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/frame_plan.h"
#include "zarn/src/tooling/frame_size.h"
#include "zarn/src/recorder/fake.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/tool_element.h"

namespace zarn {

// What is settled before the application's state exists.
struct HeadlessPlan {
  FramePlan plan;
  FrameSize size;
  std::chrono::steady_clock::time_point run_start;
  std::optional<nlohmann::json> script_doc;
  std::vector<ScriptEvent> script;  // sorted by time
  std::optional<ScriptedMicrophone> microphone;  // the script's, for the run's thread
  double state_ms = 0;              // run start to the application's state made
};

// Sleeps as ZARN_HEADLESS_WAIT asks (seconds; anything but a finite non-negative number: no
// wait).
void headless_wait_from_env();
std::optional<double> headless_wait_seconds(const char* value);

// Reads and parses the script, makes the frame plan and the frame size; exits with status 2 on a
// bad script, a bad mark reference, a frame no target holds or an output this build cannot
// write.
HeadlessPlan headless_prepare(const ToolingArgs& args, LogicalSize window_size);

// The elements of the runtime's last commit, in table order, as tools read them.
std::vector<ToolElement> tool_elements(const Runtime& rt);

// The window frame's tone for the keycaps: 1 dark, 0 light, its content's, else the appearance.
uint8_t tool_frame_tone(const ToolRuntime& t);

// The overlay's frame over what the target holds, with its renderer made on first use; the
// caller submits the encoder.
void draw_overlay_over(std::optional<render::Renderer>& renderer, const gpu::GpuContext& ctx, Runtime& ort,
                       TextState& text, gpu::CommandEncoder& encoder, const gpu::TextureView& view,
                       gpu::TextureFormat format, uint32_t width, uint32_t height);

// Set, a snapshot on a CPU device is drawn by the device, as on any other; unset, the CPU
// painter paints it as a window on that device paints its frames.
inline constexpr const char* kSnapOnDeviceVariable = "ZARN_SNAP_ON_DEVICE";

// The frame loop and the end of the run.
void run_headless_frames(ToolRuntime& t, const ToolingArgs& args, const HeadlessPlan& p, bool straight_alpha);

}  // namespace zarn
