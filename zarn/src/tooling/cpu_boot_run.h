#pragma once
// The --cpu-boot DIR run: every frame painted on the CPU as well, as a window shows its first
// frames before its GPU is ready, one frames.jsonl line per frame; at the snapshot frame
// draw.bin and cpu.png, and once the GPU's frame is read back gpu.png and the drift between
// the two pictures in the "zarn-cpu-boot {json}" line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/render/cpu_boot/drift.h"
#include "zarn/src/render/cpu_boot/fill.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/tooling/cpu_boot_files.h"
#include "zarn/src/tooling/cpu_frame.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

// The snapshot frame's CPU picture (B, G, R, A rows of width × 4 bytes) and report, kept until
// the GPU's picture of the same frame arrives.
struct CpuBootPending {
  FrameBytes bgra;
  uint32_t width = 0, height = 0;
  nlohmann::json report;
};

struct CpuBootState {
  CpuBootRecord record;  // with the painter, kept from frame to frame
  // The painter's target: it only grows, and clean tiles keep the last frame's pixels.
  std::vector<uint8_t> target;
  size_t stride = 0;
  uint32_t rows = 0;
  std::optional<CpuBootPending> pending;
};

CpuBootState cpu_boot_state(CpuBootRecord record);

// One frame's facts from the run.
struct CpuBootFrameFacts {
  uint64_t k = 0;
  double update_ms = 0;  // frame start to the end of placement
  bool snapshot = false;
};

// Room for a width × height frame; a new buffer makes the next paint a full one.
cpu_boot::FramePixels cpu_boot_target(CpuBootState& s, uint32_t width, uint32_t height);

// The frame's report line without "kinds" and "drift".
nlohmann::json cpu_boot_frame_report(const CpuBootState& s, const CpuBootFrameFacts& facts, uint64_t cpu_ns,
                                     uint64_t instances, const cpu_boot::AtlasFillStats& fill,
                                     const cpu_boot::PaintOutcome& paint);
// Instances by kind 0–15: params.y at least 0 (NaN as 0), truncated, capped at 15.
std::vector<uint64_t> kind_counts(std::span<const Instance> instances);
// draw.bin: "ZCB1", the size, the clear colour, the atlas mode, the instances, the atlas pages
// and the pictures, little-endian.
std::string draw_bin_bytes(const cpu_boot::CpuFrame& frame);

// Fills the atlas's pending glyphs, paints the runtime's last frame and logs it; at the
// snapshot frame also writes draw.bin and cpu.png and keeps the comparison. Fails with
// "<path>: <cause>" for an output that could not be written.
Status cpu_boot_frame(CpuBootState& s, const Runtime& rt, TextState& text, Vec4 clear, uint32_t width,
                      uint32_t height, const CpuBootFrameFacts& facts);

// The snapshot frame as the GPU drew it (R, G, B, A rows): gpu.png, the drift when the sizes
// agree, and the report printed as "zarn-cpu-boot {json}". Nothing without a kept comparison.
Status write_gpu_png_and_drift(CpuBootState& s, const FrameBytes& rgba, uint32_t width, uint32_t height);

// frames.jsonl complete on disk.
Status cpu_boot_finish(CpuBootState& s);

}  // namespace zarn
