#pragma once
// Native surfaces: pictures fed from outside the element tree. A producer pushes whole BGRA or
// NV12 frames; the surface renderer draws the current one and hands back a report per frame
// at submission and again at completion. Every field is guarded by the surface's mutex; the
// waker and the listener are always called after it is released.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn-base/src/result.h"

namespace zarn {

struct VideoPlayer;

enum : uint8_t { kSurfaceBgra = 0, kSurfaceNv12Limited = 1, kSurfaceNv12Full = 2 };
enum : uint8_t { kMatrixBt601 = 0, kMatrixBt709 = 1 };
enum : uint8_t { kTransferSrgb = 0, kTransferBt709 = 1 };

struct SurfaceFrame {
  // BGRA: width * height * 4 bytes, straight alpha. NV12: width * height luma bytes.
  std::vector<uint8_t> plane0;
  // BGRA: empty. NV12: interleaved U, V at half resolution, width * height / 2 bytes.
  std::vector<uint8_t> plane1;
  uint32_t width = 0;
  uint32_t height = 0;
  // Anything but kSurfaceBgra is NV12.
  uint8_t pixel_format = kSurfaceBgra;
  uint8_t matrix = kMatrixBt709;
  uint8_t transfer = kTransferSrgb;
  // m00, m01, m10, m11: from the displayed picture into the stored buffer.
  std::array<int8_t, 4> orientation = {1, 0, 0, 1};
  // The producer's own value, echoed in every report about this frame.
  uint64_t value = 0;
};

struct MonotonicInstant {
  int64_t seconds = 0;
  uint32_t nanos = 0;
  friend auto operator<=>(const MonotonicInstant&, const MonotonicInstant&) = default;
};

struct FrameReport {
  std::optional<double> gpu_begin;
  std::optional<double> gpu_end;
  MonotonicInstant submitted;
  // Absent in the report given at submission.
  std::optional<MonotonicInstant> completed;
  uint64_t frame_value = 0;
};

struct NativeSurface {
  std::mutex lock;
  std::optional<FrameReport> last_report;
  // Set by the renderer when the frame cannot go to the GPU, cleared after an upload.
  std::optional<std::string> last_error;
  Arc<const SurfaceFrame> current;
  Arc<const std::function<void()>> waker;
  Arc<const std::function<void(const FrameReport&)>> listener;
  uint64_t submitted_count = 0;
  uint64_t completed_count = 0;
  Arc<VideoPlayer> player;
  // Mirrored left to right about the picture's centre.
  bool mirrored = false;
  // Told where the surface's element was painted (window logical px: x, y, width, height), it
  // answers where the producer put its picture. A new answer advances `generation` by 4 (its two
  // low bits are flags) and wakes the surface.
  std::function<std::array<float, 4>(const std::array<float, 4>&)> placement;
  std::optional<std::array<float, 4>> placed;
  uint64_t generation = 0;
};

// A surface's identity: the address of its shared state.
inline uint64_t native_surface_identity(const NativeSurface& s) { return reinterpret_cast<uintptr_t>(&s); }

// Checks the frame ("video size must be 1..16384", "NV12 requires even dimensions", "video
// plane length does not match dimensions"), then makes it current and calls the waker.
Status native_surface_push(NativeSurface& surface, SurfaceFrame frame, uint64_t value);

Arc<VideoPlayer> native_surface_player(NativeSurface& surface);

void native_surface_report(NativeSurface& surface, const FrameReport& report);

void native_surface_set_placement(NativeSurface& surface,
                                  std::function<std::array<float, 4>(const std::array<float, 4>&)> placement);
// The surface's element was painted at `rect`: the placement hears of it, outside the lock. True
// when its answer differs from the last one.
bool native_surface_place(NativeSurface& surface, const std::array<float, 4>& rect);
std::optional<std::array<float, 4>> native_surface_placed(NativeSurface& surface);

}  // namespace zarn
