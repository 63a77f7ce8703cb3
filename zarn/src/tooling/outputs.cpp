/*
 * Hands one captured frame to the outputs that its flags and the OutputContext ask for. A readback
 * frame has its tag unpacked into a CapturedFrame, goes through the dispatch, and a returned
 * failure ends the process. The stages share one pixel buffer: the overlay changes it in place and
 * later writers may move it away, so their order matters. The first failure skips the remaining
 * stages.
 */
#include "zarn/src/tooling/outputs.h"

#include <cstdio>
#include <filesystem>

#include "zarn/src/tooling/cpu_boot_run.h"
#include "zarn/src/tooling/crop.h"
#include "zarn/src/tooling/png_file.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tooling/traffic_lights.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

OutputFailure written(std::string message) { return OutputFailure{false, std::move(message)}; }

// A frame's pixels are handed over at their last use instead of copied: a window's frame is
// megabytes.
FrameBytes last_use(FrameBytes& pixels, bool used_after) { return used_after ? pixels : std::move(pixels); }

}  // namespace

// Four digits is a minimum: 7 gives frame_0007.png and 12345 gives frame_12345.png. The longest
// 64-bit number, 20 digits, makes 30 characters and still fits the buffer.
std::string frame_file_name(uint64_t number) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "frame_%04llu.png", static_cast<unsigned long long>(number));
  return buf;
}

bool chrome_overlay_on(const OutputContext& o) {
  return o.chrome && (o.traffic_light_position || o.traffic_lights_over_content);
}

std::optional<OutputFailure> dispatch_frame_outputs(OutputContext& o, FrameRecorder& recorder,
                                                    CapturedFrame f) {
  // Before any overlay: gpu.png shows the frame as rendered.
  if (f.snapshot && o.cpu_boot) {
    if (Status s = write_gpu_png_and_drift(*o.cpu_boot, f.pixels, o.width, o.height); !s) return written(s.error());
  }
  if (chrome_overlay_on(o)) {
    std::array<motion::Rect, 3> buttons = traffic_light_buttons(o.traffic_light_position);
    for (motion::Rect& b : buttons) {
      b.x += o.window_origin.x;
      b.y += o.window_origin.y;
    }
    draw_traffic_lights(f.pixels, o.width, o.height, o.scale, buttons);
  }
  if (f.dump) {
    if (o.strip) {
      // The tile is cut before the --out write, which may move the pixels away.
      Result<RgbaPicture> tile =
          strip_tile(f.pixels, o.width, o.height, o.strip_rects, o.strip_gap);
      if (!tile) return OutputFailure{true, tile.error()};
      o.strip_tiles.push_back(std::move(*tile));
    }
    if (o.out) {
      // Numbering starts at 0 with the first dumped frame: index 30 with first_dumped 30 gives
      // frame_0000.png. The subtraction is unsigned, so index must not be below first_dumped.
      const std::string path =
          (std::filesystem::path(*o.out) / frame_file_name(f.index - o.first_dumped)).string();
      // A cropped snapshot counts as a later use too, since crop_pixels reads the frame below.
      const bool more = (f.snapshot && o.snap) || f.video;
      if (Status s = send_frame_to_png_writers(recorder, path, last_use(f.pixels, more)); !s)
        return written(s.error());
    }
  }
  if (f.snapshot && o.snap) {
    if (o.snapshot_crop) {
      const PixelRect& r = *o.snapshot_crop;
      if (Status s = write_png_file(*o.snap, r.w, r.h, crop_pixels(f.pixels, o.width, r)); !s)
        return written(s.error());
    } else if (Status s = send_frame_to_png_writers(recorder, *o.snap, last_use(f.pixels, f.video)); !s) {
      return written(s.error());
    }
  }
  if (f.video) {
    ++o.video_frames;
    // Nothing reads the pixels after this stage, so they are moved without asking last_use.
    if (Status s = send_frame_to_video_writer(recorder, std::move(f.pixels)); !s)
      return written(s.error());
  }
  return std::nullopt;
}

void dispatch_frame_outputs_or_exit(OutputContext& o, FrameRecorder& recorder, CapturedFrame frame) {
  std::optional<OutputFailure> failed = dispatch_frame_outputs(o, recorder, std::move(frame));
  if (!failed) return;
  if (failed->usage) usage_error_exit(failed->message);
  output_error_exit(failed->message);
}

void dispatch_read_frame_or_exit(OutputContext& o, FrameRecorder& recorder, ReadbackFrame frame) {
  CapturedFrame c;
  c.index = frame.tag.frame;
  c.dump = frame.tag.dump;
  c.video = frame.tag.video;
  c.snapshot = frame.tag.snapshot;
  c.pixels = std::move(frame.pixels);
  dispatch_frame_outputs_or_exit(o, recorder, std::move(c));
}

}  // namespace zarn
