#pragma once
// A CPU device's frames, painted by the CPU frame painter and copied into the surface's image.
// Drawn by the device, every kind would first wait for its pipeline and for the driver's
// draw-time code, compiled on its queue thread and kept, two copies of each stage, for as long
// as the window lives; the painter draws the same picture in a few milliseconds and keeps only
// its last frame. A frame the painter can't paint is the device's, whose pipelines start then.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/handles.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/window/instant.h"
#include "zarn/src/window/window_surface.h"

namespace zarn {

struct WindowGpu;

// The painter, with its threads and the pixels of the last frame it painted.
struct CpuFramePainter;

// A CPU adapter, and a surface whose images take copies and hold the painter's 8-bit bytes as
// the renderer's view of them reads them, with colours blended as they are stored.
bool cpu_frames_wanted(const gpu::GpuContext& ctx, const SurfaceChoice& choice, bool linear_blend);
bool cpu_frames_wanted(const WindowGpu& g);

// Paints the runtime's last frame into the painter's own pixels; `painter` is made at the first
// frame, its threads at the first frame painted. False for a frame the painter can't paint.
bool cpu_frame_paint(std::shared_ptr<CpuFramePainter>& painter, Runtime& rt, TextState& text, uint32_t width,
                     uint32_t height, const std::array<float, 4>& clear);

// Makes the painter and starts its threads now, where the first frame would: a run that starts
// them before a library load begins beside it does not wait for that load to end, whose
// dynamic loader's lock a new thread takes.
void cpu_frames_start_threads(std::shared_ptr<CpuFramePainter>& painter);

// The pixels of the frame `cpu_frame_paint` painted last: rows of `pitch` bytes, B, G, R, A.
struct CpuFrameRows {
  const uint8_t* bytes = nullptr;
  size_t pitch = 0;
  uint32_t width = 0, height = 0;
};
CpuFrameRows cpu_frame_rows(const CpuFramePainter& painter);

// The same, then submits its copy into `texture`, the surface's acquired image. False, with
// nothing submitted, for a frame the painter can't paint.
bool cpu_frame_draw(std::shared_ptr<CpuFramePainter>& painter, WindowGpu& g, Runtime& rt, TextState& text,
                    const gpu::Texture& texture, const std::array<float, 4>& clear);

// Runs `here` on the calling thread while one of the painter's threads runs `aside`; `aside`
// runs here after `here` when no painting thread took it first (or the painter has none). Both
// have finished when it returns.
void cpu_frames_beside(CpuFramePainter* painter, const std::function<void()>& here, const std::function<void()>& aside);

// How long a rest lasts before the painter lets its last frame go.
inline constexpr std::chrono::seconds kCpuFramesLongRest{30};

// At rest the last frame is on the screen: the painter keeps the copy buffer it was painted in
// and what it knows of the frame (about 1.5 MiB at scale 1), so the frame after the rest
// repaints only the tiles that changed. After the device has finished the copies.
void cpu_frames_rest(CpuFramePainter* painter, WindowInstant now);

// When the rest begun at the last `cpu_frames_rest` is long enough for the kept frame to go;
// none while the window draws, or once it went.
std::optional<WindowInstant> cpu_frames_release_at(const CpuFramePainter* painter);

// After a long rest: the pixels and the copy buffers go, and the next frame paints every tile.
void cpu_frames_release(CpuFramePainter* painter);

// Before the device draws after painted frames: the pictures' rows the painter took as its own
// go up to the device again.
void cpu_frames_hand_to_device(CpuFramePainter* painter, Runtime& rt);

}  // namespace zarn
