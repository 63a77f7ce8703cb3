#pragma once
// The output dispatch of a headless run: every frame read back from the GPU goes, in this order,
// through the CPU-boot comparison, the --chrome overlay, the strip tile, the numbered frame dump, the snapshot PNG
// (cropped or whole) and the video.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn-motion/src/geometry.h"
#include "zarn/src/image/rgba_image.h"
#include "zarn/src/tooling/pixels.h"
#include "zarn/src/tooling/readback.h"
#include "zarn/src/tooling/record.h"

namespace zarn {

struct CpuBootState;

struct CapturedFrame {
  uint64_t index = 0;  // frame k is virtual time k × frame_dt
  bool dump = false;   // an --out or --strip frame
  bool video = false;
  bool snapshot = false;
  FrameBytes pixels;
};

// Fixed for the run, except the strip tiles, the snapshot crop and the video frame count.
struct OutputContext {
  uint32_t width = 0, height = 0;
  std::optional<std::string> snap, out, strip;
  bool chrome = false;
  std::optional<motion::Vec2> traffic_light_position;
  bool traffic_lights_over_content = false;
  // Where the window's corner lies in the frame, points: a playground story's stage.
  motion::Vec2 window_origin{0, 0};
  float scale = 2;
  std::vector<PixelRect> strip_rects;
  uint32_t strip_gap = 0;
  uint64_t first_dumped = 0;  // the plan's start frame
  std::optional<PixelRect> snapshot_crop;
  std::vector<RgbaPicture> strip_tiles;
  uint64_t video_frames = 0;
  // With --cpu-boot: the snapshot frame's GPU picture goes to its comparison first.
  CpuBootState* cpu_boot = nullptr;
};

struct OutputFailure {
  bool usage = false;  // the user's crop does not fit, rather than an output that failed
  std::string message;
};

// "frame_" + the number zero-padded to four digits + ".png".
std::string frame_file_name(uint64_t number);

// Whether --chrome draws into the frames: only for a window with traffic lights.
bool chrome_overlay_on(const OutputContext& o);

std::optional<OutputFailure> dispatch_frame_outputs(OutputContext& o, FrameRecorder& recorder,
                                                    CapturedFrame frame);

// The same, ending the process (status 2) on a failure: a usage line, or "zarn: " and the failure.
void dispatch_frame_outputs_or_exit(OutputContext& o, FrameRecorder& recorder, CapturedFrame frame);
// A frame the readback ring gave back, to the outputs its tag names.
void dispatch_read_frame_or_exit(OutputContext& o, FrameRecorder& recorder, ReadbackFrame frame);

}  // namespace zarn
