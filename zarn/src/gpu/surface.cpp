/*
 * Puts a swapchain on an SDL window and lends its images out one at a time as textures.
 * surface_configure must succeed first; then surface_acquire picks an image and leaves its
 * semaphore in the texture's pending_acquire, and surface_present waits on that semaphore if it is
 * still there, brings the image to the present layout and queues it for display.
 * SurfaceObj::acquired ties the two calls together, holding the image index in between and -1 once
 * it has been used. The device lock guards the semaphore pool and the submission. A separate
 * process-wide queue of statuses can stand in for the results of acquiring.
 */
#include "zarn/src/gpu/surface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

namespace {

// Leaves s.device and s.config alone, so the surface can be configured again. A surface that was
// never configured has no device and nothing to free.
void destroy_swapchain(SurfaceObj& s) {
  if (!s.device) return;
  DeviceObj& d = *s.device;
  if (s.swapchain) {
    // Vulkan forbids destroying a swapchain whose images are still in use by the GPU, so the
    // device must be idle first.
    d.fns.vkDeviceWaitIdle(d.device);
    device_poll(s.device, true);
    d.fns.vkDestroySwapchainKHR(d.device, s.swapchain, nullptr);
  }
  for (VkSemaphore sem : s.present_semaphores) d.fns.vkDestroySemaphore(d.device, sem, nullptr);
  s.present_semaphores.clear();
  s.images.clear();
  s.swapchain = VK_NULL_HANDLE;
  // A present after this finds no image and returns, instead of indexing the emptied lists.
  s.acquired = -1;
}

// Reuses a semaphore from the device's free list before making a new one. Whatever is put on that
// list must be unsignaled with nothing waiting on it, because it goes straight into the next
// acquire.
VkSemaphore take_semaphore(DeviceObj& d) {
  std::lock_guard g(d.lock);
  if (!d.free_semaphores.empty()) {
    VkSemaphore s = d.free_semaphores.back();
    d.free_semaphores.pop_back();
    return s;
  }
  auto ci = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  VkSemaphore s = VK_NULL_HANDLE;
  d.fns.vkCreateSemaphore(d.device, &ci, nullptr, &s);
  return s;
}

// Each mode gives exactly one bit, so the result serves both as a swapchain setting and as a mask
// against supportedCompositeAlpha. Other values become opaque.
VkCompositeAlphaFlagBitsKHR to_vk(CompositeAlpha a) {
  switch (a) {
    case CompositeAlpha::PreMultiplied: return VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR;
    case CompositeAlpha::PostMultiplied: return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
    case CompositeAlpha::Inherit: return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    default: return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  }
}

// Other values become FIFO, the one mode Vulkan requires every surface to support.
VkPresentModeKHR to_vk(PresentMode m) {
  switch (m) {
    case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
    default: return VK_PRESENT_MODE_FIFO_KHR;
  }
}

// Shared by all surfaces of the process, first in, first out. It has its own mutex because its
// functions take no device whose lock they could use.
struct InjectedStatuses {
  std::mutex lock;
  std::deque<AcquireStatus> queue;
};

InjectedStatuses& injected() {
  // Built at first use, and C++ makes that initialization happen once even when threads race to
  // it.
  static InjectedStatuses s;
  return s;
}

// Each call uses up one status; an empty result tells surface_acquire to go on to the real
// swapchain.
std::optional<AcquireStatus> take_injected_status() {
  InjectedStatuses& s = injected();
  std::lock_guard g(s.lock);
  if (s.queue.empty()) return std::nullopt;
  AcquireStatus st = s.queue.front();
  s.queue.pop_front();
  return st;
}

}  // namespace

// With Outdated and times 2, the next two acquires on configured surfaces report Outdated and the
// third asks Vulkan. A count of 0 or less adds nothing.
void inject_acquire_status(AcquireStatus status, int times) {
  InjectedStatuses& s = injected();
  std::lock_guard g(s.lock);
  for (int i = 0; i < times; ++i) s.queue.push_back(status);
}

void clear_acquire_statuses() {
  InjectedStatuses& s = injected();
  std::lock_guard g(s.lock);
  s.queue.clear();
}

// The order matters: Vulkan requires a surface's swapchains to be gone before the surface is
// destroyed.
SurfaceObj::~SurfaceObj() {
  destroy_swapchain(*this);
  if (surface) instance->fns.vkDestroySurfaceKHR(instance->instance, surface, nullptr);
}

Result<Surface> create_surface(const Instance& instance, SDL_Window* window) {
  if (!instance || !instance->surfaces) return error("the GPU instance has no surface support");
  auto s = std::make_shared<SurfaceObj>();
  // Set before the surface exists, because the destructor destroys the surface through the
  // instance.
  s->instance = instance;
  if (SDL_Vulkan_CreateSurface(window, instance->instance, &s->surface) != SDL_TRUE)
    return error(std::string("SDL_Vulkan_CreateSurface failed: ") + SDL_GetError());
  return Surface(s);
}

bool adapter_can_present(const Adapter& adapter, const Surface& surface) {
  // Without a surface there is nothing to present to, so any adapter will do, even a null one.
  if (!surface) return true;
  if (!adapter || !surface->surface) return false;
  VkBool32 ok = VK_FALSE;
  const VkFns& f = adapter->instance->fns;
  if (f.vkGetPhysicalDeviceSurfaceSupportKHR(adapter->physical, adapter->queue_family, surface->surface, &ok) !=
      VK_SUCCESS)
    return false;
  return ok == VK_TRUE;
}

// Any failure gives back empty lists rather than an error. Alpha modes come in the fixed order of
// the loop below, while formats and present modes keep the driver's order.
SurfaceCapabilities surface_capabilities(const Surface& surface, const Adapter& adapter) {
  SurfaceCapabilities out;
  if (!surface || !adapter || !adapter_can_present(adapter, surface)) return out;
  const VkFns& f = adapter->instance->fns;
  VkSurfaceCapabilitiesKHR caps;
  if (f.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(adapter->physical, surface->surface, &caps) != VK_SUCCESS)
    return out;
  for (CompositeAlpha a : {CompositeAlpha::Opaque, CompositeAlpha::PreMultiplied, CompositeAlpha::PostMultiplied,
                           CompositeAlpha::Inherit})
    if (caps.supportedCompositeAlpha & to_vk(a)) out.alpha_modes.push_back(a);
  if (caps.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) out.usages |= kTextureRenderAttachment;
  if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) out.usages |= kTextureCopySrc;
  if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) out.usages |= kTextureCopyDst;
  if (caps.supportedUsageFlags & VK_IMAGE_USAGE_SAMPLED_BIT) out.usages |= kTextureBinding;
  uint32_t n = 0;
  // The first call only asks for the count, and the second fills at most that many entries.
  f.vkGetPhysicalDeviceSurfaceFormatsKHR(adapter->physical, surface->surface, &n, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(n);
  f.vkGetPhysicalDeviceSurfaceFormatsKHR(adapter->physical, surface->surface, &n, formats.data());
  for (const VkSurfaceFormatKHR& sf : formats) {
    TextureFormat tf = from_vk(sf.format);
    // surface_configure always asks for this color space, so a format offered only with another
    // one would not work there. Formats with no TextureFormat of their own are dropped too.
    if (tf != TextureFormat::Undefined && sf.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
      out.formats.push_back(tf);
  }
  n = 0;
  f.vkGetPhysicalDeviceSurfacePresentModesKHR(adapter->physical, surface->surface, &n, nullptr);
  std::vector<VkPresentModeKHR> modes(n);
  f.vkGetPhysicalDeviceSurfacePresentModesKHR(adapter->physical, surface->surface, &n, modes.data());
  // Modes that PresentMode can't express, such as relaxed FIFO, are left out.
  for (VkPresentModeKHR m : modes) {
    if (m == VK_PRESENT_MODE_FIFO_KHR) out.present_modes.push_back(PresentMode::Fifo);
    if (m == VK_PRESENT_MODE_MAILBOX_KHR) out.present_modes.push_back(PresentMode::Mailbox);
    if (m == VK_PRESENT_MODE_IMMEDIATE_KHR) out.present_modes.push_back(PresentMode::Immediate);
  }
  return out;
}

bool surface_view_formats_supported(const Device& device) { return device && device->mutable_swapchain; }

// Builds a new swapchain or replaces the present one. A refusal of the size, view formats or alpha
// mode leaves a swapchain on the same device in place. If creation itself fails, the surface is
// left without one, and surface_acquire gives no texture until a later call succeeds.
Status surface_configure(const Surface& surface, const Device& device, const SurfaceConfiguration& config) {
  SurfaceObj& s = *surface;
  if (config.width == 0 || config.height == 0) return error("a surface of zero size cannot be configured");
  if (!config.view_formats.empty() && !surface_view_formats_supported(device))
    return error("this GPU can't view a surface's images in another format");
  // A swapchain can't be handed to another device as oldSwapchain, so it is destroyed before the
  // new device is used.
  if (s.device && s.device != device) destroy_swapchain(s);
  const VkFns& f = device->fns;
  VkSurfaceCapabilitiesKHR caps;
  VkResult r = device->adapter->instance->fns.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->adapter->physical,
                                                                                        s.surface, &caps);
  if (r != VK_SUCCESS) return error(std::string("surface capabilities: ") + vk_result_name(r));
  if (!(caps.supportedCompositeAlpha & to_vk(config.alpha_mode))) return error("the surface lacks that alpha mode");
  auto ci = vk_struct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
  ci.surface = s.surface;
  ci.minImageCount = std::max(caps.minImageCount, 2u);
  // Asks for one image more than the minimum, within the limit: a minimum of 2 and a maximum of 8
  // give 3, and a maximum of 2 keeps 2. A maxImageCount of 0 means no limit in Vulkan, so it must
  // not be used as a cap.
  if (caps.maxImageCount) ci.minImageCount = std::min(ci.minImageCount + 1, caps.maxImageCount);
  ci.imageFormat = to_vk(config.format);
  ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  // An X window's images must be its own size, which may pass what the device can make: the
  // device's largest image wins, and the window shows the part that fits.
  const uint32_t largest = std::max<uint32_t>(device->limits.max_texture_dimension_2d, 1);
  // The surface's range comes first, then the device's limit: a request for 800 on a window fixed
  // at 1024 gives 1024, and a window 5000 wide on a device limited to 4096 gives 4096.
  ci.imageExtent = {std::min(std::clamp(config.width, caps.minImageExtent.width, caps.maxImageExtent.width), largest),
                    std::min(std::clamp(config.height, caps.minImageExtent.height, caps.maxImageExtent.height), largest)};
  ci.imageArrayLayers = 1;
  VkImageUsageFlags u = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (config.usage & kTextureCopySrc) u |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (config.usage & kTextureCopyDst) u |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (config.usage & kTextureBinding) u |= VK_IMAGE_USAGE_SAMPLED_BIT;
  ci.imageUsage = u;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = caps.currentTransform;
  ci.compositeAlpha = to_vk(config.alpha_mode);
  ci.presentMode = to_vk(config.present_mode);
  ci.clipped = VK_TRUE;
  // Declared outside the branch because ci points at both of them until vkCreateSwapchainKHR has
  // run.
  std::vector<VkFormat> listed;
  auto format_list = vk_struct<VkImageFormatListCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO);
  if (!config.view_formats.empty()) {
    // The swapchain's own format must be in the list as well, or Vulkan refuses the create info.
    listed.push_back(ci.imageFormat);
    for (TextureFormat v : config.view_formats) listed.push_back(to_vk(v));
    format_list.viewFormatCount = static_cast<uint32_t>(listed.size());
    format_list.pViewFormats = listed.data();
    ci.flags |= VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR;
    ci.pNext = &format_list;
  }
  VkSwapchainKHR old = s.swapchain;
  // Lets the driver hand resources over to the new swapchain, so the old one must still exist
  // during the call.
  ci.oldSwapchain = old;
  if (old) {
    f.vkDeviceWaitIdle(device->device);
    device_poll(device, true);
  }
  VkSwapchainKHR chain = VK_NULL_HANDLE;
  r = f.vkCreateSwapchainKHR(device->device, &ci, nullptr, &chain);
  // The old swapchain goes even when creation failed: being passed as oldSwapchain retires it
  // either way, and no more images could be acquired from it.
  if (old) {
    SurfaceConfiguration keep = s.config;
    destroy_swapchain(s);
    s.config = keep;
  }
  if (r != VK_SUCCESS) return error(std::string("vkCreateSwapchainKHR failed: ") + vk_result_name(r));
  s.device = device;
  s.swapchain = chain;
  s.config = config;
  // Keeps the size really used, which can differ from the request; the textures below are
  // described with it.
  s.config.width = ci.imageExtent.width;
  s.config.height = ci.imageExtent.height;
  uint32_t n = 0;
  f.vkGetSwapchainImagesKHR(device->device, chain, &n, nullptr);
  std::vector<VkImage> images(n);
  f.vkGetSwapchainImagesKHR(device->device, chain, &n, images.data());
  // An image's place in this list is the index that vkAcquireNextImageKHR returns, so s.images and
  // s.present_semaphores must be filled in step.
  for (VkImage img : images) {
    auto t = std::make_shared<TextureObj>();
    t->device = device;
    t->label = "surface";
    t->desc = TextureDescriptor{"surface", s.config.width, s.config.height, 1, 1, 1, config.format, config.usage};
    t->image = img;
    // The swapchain owns the image, so the texture's destructor must leave it alone.
    t->owned = false;
    t->view_formats = config.view_formats;
    t->layouts.assign(1, VK_IMAGE_LAYOUT_UNDEFINED);
    s.images.push_back(t);
    // One per image, not per frame: presenting signals no fence, so only acquiring the same image
    // again shows that its semaphore is free for reuse.
    auto sci = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore sem = VK_NULL_HANDLE;
    f.vkCreateSemaphore(device->device, &sci, nullptr, &sem);
    s.present_semaphores.push_back(sem);
  }
  return {};
}

SurfaceTexture surface_acquire(const Surface& surface, bool poll_device) {
  SurfaceObj& s = *surface;
  SurfaceTexture out;
  if (!s.swapchain || !s.device) return out;
  // Comes after the check for a swapchain, so an unconfigured surface uses up no status. No image
  // is acquired on this path.
  if (std::optional<AcquireStatus> forced = take_injected_status()) {
    out.status = *forced;
    return out;
  }
  DeviceObj& d = *s.device;
  if (poll_device) device_poll(s.device, false);
  VkSemaphore sem = take_semaphore(d);
  uint32_t index = 0;
  VkResult r = take_fault(FaultSite::AcquireImage);
  // The timeout is in nanoseconds: 1000000000 is one second, after which the caller gets Timeout.
  if (r == VK_SUCCESS) r = d.fns.vkAcquireNextImageKHR(d.device, s.swapchain, 1000000000ull, sem, VK_NULL_HANDLE, &index);
  // A suboptimal result still hands over an image and signals the semaphore, so it goes on as a
  // success. After other results the semaphore has no signal pending and can return to the free
  // list.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
    {
      std::lock_guard g(d.lock);
      d.free_semaphores.push_back(sem);
    }
    switch (r) {
      case VK_TIMEOUT:
      case VK_NOT_READY: out.status = AcquireStatus::Timeout; break;
      case VK_ERROR_OUT_OF_DATE_KHR: out.status = AcquireStatus::Outdated; break;
      case VK_ERROR_SURFACE_LOST_KHR: out.status = AcquireStatus::Lost; break;
      case VK_ERROR_DEVICE_LOST: mark_device_lost(d, "vkAcquireNextImageKHR failed: VK_ERROR_DEVICE_LOST"); break;
      default: out.status = AcquireStatus::Error; break;
    }
    return out;
  }
  s.acquired = static_cast<int32_t>(index);
  Texture t = s.images[index];
  t->layouts[0] = VK_IMAGE_LAYOUT_UNDEFINED;  // the previous frame's contents are not kept
  // The image may still be on its way out of the display, so the first work that touches it must
  // wait for this semaphore.
  t->pending_acquire = sem;
  out.texture = t;
  out.status = r == VK_SUBOPTIMAL_KHR ? AcquireStatus::Suboptimal : AcquireStatus::Success;
  return out;
}

// Undoes the layout reset in surface_acquire, so that the next transition preserves the last
// presented pixels. It has to come after the acquire and before the image is used. An image not
// yet presented has no contents to keep and gives false.
bool surface_texture_keep(const Texture& texture) {
  if (!texture || !texture->presented || texture->layouts.empty()) return false;
  texture->layouts[0] = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  return true;
}

void surface_present(const Surface& surface) {
  SurfaceObj& s = *surface;
  if (s.acquired < 0 || !s.device) return;
  DeviceObj& d = *s.device;
  const uint32_t index = static_cast<uint32_t>(s.acquired);
  // Cleared before anything can fail, so a second call without a new acquire does nothing.
  s.acquired = -1;
  Texture t = s.images[index];
  VkSemaphore done = s.present_semaphores[index];
  VkResult r = VK_SUCCESS;
  {
    // Held through both the submit and the present, because Vulkan wants a queue and a command
    // pool used by one thread at a time.
    std::lock_guard g(d.lock);
    if (d.lost.load()) return;
    // An image the last submission left ready needs no barrier: the submit only signals. A CPU
    // device runs each command buffer with a fresh state of some hundred kilobytes.
    VkCommandBuffer cb = VK_NULL_HANDLE;
    if (t->layouts[0] != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR) {
      auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
      ai.commandPool = d.pool;
      ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      ai.commandBufferCount = 1;
      d.fns.vkAllocateCommandBuffers(d.device, &ai, &cb);
      auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
      bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
      d.fns.vkBeginCommandBuffer(cb, &bi);
      auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
      b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
      b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
      // If nothing has drawn to the image this is still UNDEFINED, and the transition may discard
      // its contents.
      b.oldLayout = t->layouts[0];
      b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = t->image;
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      // Waits for all earlier work on the queue. Nothing later in the command buffer needs the
      // image, as the presentation engine waits for the semaphore instead.
      d.fns.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &b);
      d.fns.vkEndCommandBuffer(cb);
    }
    t->layouts[0] = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    t->presented = true;
    // Moved out of the texture so that it is waited on only once: each wait uses up the one
    // signal. It is null when earlier work has already taken it, and the submit then waits for
    // nothing.
    VkSemaphore wait = t->pending_acquire;
    t->pending_acquire = VK_NULL_HANDLE;
    VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    auto si = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = wait ? 1 : 0;
    si.pWaitSemaphores = &wait;
    si.pWaitDstStageMask = &stage;
    si.commandBufferCount = cb ? 1 : 0;
    si.pCommandBuffers = cb ? &cb : nullptr;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &done;
    VkFence fence = VK_NULL_HANDLE;
    auto fci = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    d.fns.vkCreateFence(d.device, &fci, nullptr, &fence);
    r = d.fns.vkQueueSubmit(d.queue, 1, &si, fence);
    // Holds the command buffer, the semaphore and the texture while the GPU uses them; the fence
    // tells when that ends.
    Submission sub;
    sub.serial = d.next_serial++;
    sub.fence = fence;
    if (cb) sub.command_buffers.push_back(cb);
    if (wait) sub.semaphores.push_back(wait);
    sub.keep.push_back(t);
    if (r == VK_SUCCESS) {
      d.in_flight.push_back(std::move(sub));
      auto pi = vk_struct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
      pi.waitSemaphoreCount = 1;
      pi.pWaitSemaphores = &done;
      pi.swapchainCount = 1;
      pi.pSwapchains = &s.swapchain;
      pi.pImageIndices = &index;
      r = d.fns.vkQueuePresentKHR(d.queue, &pi);
      if (r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR) r = VK_SUCCESS;  // the next acquire says so
    } else {
      // The submit was refused, so the GPU holds neither of these and they can be released without
      // waiting.
      if (cb) d.fns.vkFreeCommandBuffers(d.device, d.pool, 1, &cb);
      d.fns.vkDestroyFence(d.device, fence, nullptr);
    }
  }
  // The result is carried out of the block so that it is reported after the lock is released.
  if (r != VK_SUCCESS) report_vk(d, r, "vkQueuePresentKHR");
}

}  // namespace zarn::gpu
