#pragma once
// Window surfaces and their swapchains, through SDL2's Vulkan support.
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/device.h"

struct SDL_Window;

namespace zarn::gpu {

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlpha> alpha_modes;
  uint32_t usages = 0;
};

enum class AcquireStatus : uint8_t { Success, Suboptimal, Timeout, Outdated, Lost, Occluded, Error };

struct SurfaceTexture {
  Texture texture;  // null unless the status is Success or Suboptimal
  AcquireStatus status = AcquireStatus::Error;
};

// The window must have been made with SDL_WINDOW_VULKAN.
Result<Surface> create_surface(const Instance& instance, SDL_Window* window);
SurfaceCapabilities surface_capabilities(const Surface& surface, const Adapter& adapter);
// A configuration with view formats needs a device whose swapchains take them (see below).
Status surface_configure(const Surface& surface, const Device& device, const SurfaceConfiguration& config);
// The device can make swapchains whose images are viewed in their other-encoding twin.
bool surface_view_formats_supported(const Device& device);
// Without `poll_device` the device's finished work waits for its next poll: an acquire made on
// another thread leaves the callbacks to the thread that runs them.
SurfaceTexture surface_acquire(const Surface& surface, bool poll_device = true);
// Presents the texture acquired last; its rendering must have been submitted.
void surface_present(const Surface& surface);
// An acquired image presented before keeps what it showed then for its next use, instead of
// starting undefined; false (and nothing kept) for an image never presented. Whether the
// contents really stay is the driver's: a CPU device's images are plain memory it leaves be.
bool surface_texture_keep(const Texture& texture);

// The next `times` acquires on any configured surface answer `status` without asking the
// driver: tests reach the answers a healthy driver here never gives (occluded, a time-out).
void inject_acquire_status(AcquireStatus status, int times = 1);
void clear_acquire_statuses();

}  // namespace zarn::gpu
