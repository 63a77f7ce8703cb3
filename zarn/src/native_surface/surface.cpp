/*
 * Moves frames, reports and placements between a producer and the renderer through one
 * mutex-guarded state. Functions that call out copy the callback under the lock and run it
 * afterwards, so a callback may call back into the same surface.
 */
#include "zarn/src/native_surface/surface.h"

namespace zarn {

Status native_surface_push(NativeSurface& surface, SurfaceFrame frame, uint64_t value) {
  const uint32_t w = frame.width, h = frame.height;
  if (w < 1 || w > 16384 || h < 1 || h > 16384) return error("video size must be 1..16384");
  const bool nv12 = frame.pixel_format != kSurfaceBgra;
  if (nv12 && (w % 2 != 0 || h % 2 != 0)) return error("NV12 requires even dimensions");
  const uint64_t pixels = uint64_t(w) * h;
  // A 4 by 2 NV12 frame needs 8 and 4 bytes, the same size in BGRA 32 and 0.
  if (frame.plane0.size() != (nv12 ? pixels : pixels * 4) || frame.plane1.size() != (nv12 ? pixels / 2 : 0)) {
    return error("video plane length does not match dimensions");
  }
  frame.orientation = {1, 0, 0, 1};
  frame.value = value;
  auto next = std::make_shared<const SurfaceFrame>(std::move(frame));
  Arc<const SurfaceFrame> previous;
  Arc<const std::function<void()>> waker;
  {
    std::lock_guard g(surface.lock);
    previous = std::exchange(surface.current, std::move(next));
    waker = surface.waker;
  }
  // If this was the last owner, the old pixels are freed here and not while others wait for the
  // lock.
  previous.reset();
  if (waker && *waker) (*waker)();
  return {};
}

Arc<VideoPlayer> native_surface_player(NativeSurface& surface) {
  std::lock_guard g(surface.lock);
  return surface.player;
}

void native_surface_report(NativeSurface& surface, const FrameReport& report) {
  Arc<const std::function<void(const FrameReport&)>> listener;
  {
    std::lock_guard g(surface.lock);
    if (report.completed) {
      ++surface.completed_count;
    } else {
      ++surface.submitted_count;
    }
    // An older frame's late completion must not replace a newer report, while an equal submission
    // time lets a frame's completion replace its own submission report.
    if (!surface.last_report || report.submitted >= surface.last_report->submitted) surface.last_report = report;
    listener = surface.listener;
  }
  if (listener && *listener) (*listener)(report);
}

void native_surface_set_placement(NativeSurface& surface,
                                  std::function<std::array<float, 4>(const std::array<float, 4>&)> placement) {
  std::lock_guard g(surface.lock);
  surface.placement = std::move(placement);
  // Forgotten so that the new placement's first answer counts as a change.
  surface.placed.reset();
}

bool native_surface_place(NativeSurface& surface, const std::array<float, 4>& rect) {
  std::function<std::array<float, 4>(const std::array<float, 4>&)> placement;
  {
    std::lock_guard g(surface.lock);
    placement = surface.placement;
  }
  if (!placement) return false;
  const std::array<float, 4> answer = placement(rect);
  Arc<const std::function<void()>> waker;
  {
    std::lock_guard g(surface.lock);
    if (surface.placed == answer) return false;
    surface.placed = answer;
    // Adds 4 and keeps the two low bits: 9 becomes 8 + 4 + 1 = 13.
    surface.generation = (surface.generation & ~uint64_t(3)) + 4 + (surface.generation & 3);
    waker = surface.waker;
  }
  if (waker && *waker) (*waker)();
  return true;
}

std::optional<std::array<float, 4>> native_surface_placed(NativeSurface& surface) {
  std::lock_guard g(surface.lock);
  return surface.placed;
}

}  // namespace zarn
