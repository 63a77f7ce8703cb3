#pragma once
// Window surfaces and their swapchains, through SDL2's Vulkan support.
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/device.h"

struct SDL_Window;

namespace zarn::gpu {

struct SurfaceConfiguration {
  TextureFormat format = TextureFormat::Bgra8Unorm;
  uint32_t usage = kTextureRenderAttachment;
  uint32_t width = 0, height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  CompositeAlpha alpha_mode = CompositeAlpha::Opaque;
};

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlpha> alpha_modes;
  uint32_t usages = 0;
};

struct SurfaceObj {
  Instance instance;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  Device device;
  SurfaceConfiguration config;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<Texture> images;
  std::vector<VkSemaphore> present_semaphores;  // one per image
  int32_t acquired = -1;
  ~SurfaceObj();
};

enum class AcquireStatus : uint8_t { Success, Suboptimal, Timeout, Outdated, Lost, Occluded, Error };

struct SurfaceTexture {
  Texture texture;  // null unless the status is Success or Suboptimal
  AcquireStatus status = AcquireStatus::Error;
};

// The window must have been made with SDL_WINDOW_VULKAN.
Result<Surface> create_surface(const Instance& instance, SDL_Window* window);
SurfaceCapabilities surface_capabilities(const Surface& surface, const Adapter& adapter);
Status surface_configure(const Surface& surface, const Device& device, const SurfaceConfiguration& config);
SurfaceTexture surface_acquire(const Surface& surface);
// Presents the texture acquired last; its rendering must have been submitted.
void surface_present(const Surface& surface);

}  // namespace zarn::gpu
