// The floor the application's start-up and memory are measured against: a plain SDL2 window
// with a Vulkan swapchain that clears one frame, presents it and then idles. It prints the
// monotonic instant of its first present and, after it has idled, its resident memory:
//   present_ns N
//   rss_kib N
// Arguments: [width height [idle_ms [click]]]; logical size, default 760 × 520, idle 1500 ms.
// With "click" it clears again, in the other of two colours, at each press of a mouse button
// while it idles: the least a window can do to answer a click.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Opens a window through SDL, builds a minimal Vulkan device and swapchain for it, clears and
// presents one frame, then waits on events until the idle time is over. The Vulkan functions are
// fetched at run time into one table, in three steps that must keep their order: the loader's
// entry point from SDL, instance functions once the instance exists, device functions once the
// device exists. Setup failures go through one helper that prints to stderr and gives exit code 1.
// Results go to stdout, flushed line by line.
#define FN(name) PFN_##name name = nullptr
struct Vk {
  FN(vkGetInstanceProcAddr);
  FN(vkCreateInstance);
  FN(vkEnumeratePhysicalDevices);
  FN(vkGetPhysicalDeviceQueueFamilyProperties);
  FN(vkGetPhysicalDeviceSurfaceSupportKHR);
  FN(vkGetPhysicalDeviceSurfaceCapabilitiesKHR);
  FN(vkGetPhysicalDeviceSurfaceFormatsKHR);
  FN(vkCreateDevice);
  FN(vkGetDeviceProcAddr);
  FN(vkGetDeviceQueue);
  FN(vkCreateSwapchainKHR);
  FN(vkGetSwapchainImagesKHR);
  FN(vkAcquireNextImageKHR);
  FN(vkQueuePresentKHR);
  FN(vkQueueSubmit);
  FN(vkQueueWaitIdle);
  FN(vkCreateCommandPool);
  FN(vkAllocateCommandBuffers);
  FN(vkBeginCommandBuffer);
  FN(vkEndCommandBuffer);
  FN(vkCmdPipelineBarrier);
  FN(vkCmdClearColorImage);
  FN(vkCreateSemaphore);
};
#undef FN

// Value initialisation zeroes the other fields, so pNext is null and callers set just what differs
// from zero.
template <class T>
T vk_struct(VkStructureType type) {
  T v{};
  v.sType = type;
  return v;
}

// The clock is system-wide on Linux, so the printed instant can be compared with one read by
// another process on the same machine. 12 s and 345 ns give 12000000345.
uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Scans the process status for its resident size. atol skips the blanks after the six-character
// label and stops at the unit, so "VmRSS:   51200 kB" gives 51200. Without such a line the result
// is -1.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int fail(const char* what) {
  std::fprintf(stderr, "window-floor: %s\n", what);
  return 1;
}

// Records a layout change for an image's single mip level and layer. Coming from UNDEFINED there
// is no earlier write to make available and the old contents may be dropped, which is fine before
// a full clear. Going to PRESENT_SRC no destination access is named, because the semaphore given
// to the present call covers that side.
void barrier(const Vk& vk, VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  b.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ? 0 : VK_ACCESS_TRANSFER_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = to;
  // One queue family does all the work, so ownership of the image never moves.
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vk.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                          nullptr, 1, &b);
}

}  // namespace

int main(int argc, char** argv) {
  // Width and height count only as a pair: with a single argument both stay at their defaults.
  const int width = argc > 2 ? std::atoi(argv[1]) : 760;
  const int height = argc > 2 ? std::atoi(argv[2]) : 520;
  const int idle_ms = argc > 3 ? std::atoi(argv[3]) : 1500;
  const bool clicks = argc > 4 && std::strcmp(argv[4], "click") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return fail(SDL_GetError());

  Vk vk;
  // SDL has loaded the Vulkan library by now because the window was created with
  // SDL_WINDOW_VULKAN, so this lookup has to follow SDL_CreateWindow.
  vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (!vk.vkGetInstanceProcAddr) return fail("no Vulkan loader");
  // Creating an instance is one of the few functions that can be looked up with a null instance.
  vk.vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(vk.vkGetInstanceProcAddr(nullptr, "vkCreateInstance"));
  unsigned ext_count = 0;
  // The first call yields the count and the second fills the names. These are the extensions SDL
  // needs to make a surface for this window, so they must be enabled on the instance.
  SDL_Vulkan_GetInstanceExtensions(window, &ext_count, nullptr);
  std::vector<const char*> exts(ext_count);
  SDL_Vulkan_GetInstanceExtensions(window, &ext_count, exts.data());
  VkApplicationInfo app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ici = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = ext_count;
  ici.ppEnabledExtensionNames = exts.data();
  VkInstance instance = VK_NULL_HANDLE;
  if (vk.vkCreateInstance(&ici, nullptr, &instance) != VK_SUCCESS) return fail("no Vulkan instance");
#define LOAD(name) vk.name = reinterpret_cast<PFN_##name>(vk.vkGetInstanceProcAddr(instance, #name))
  LOAD(vkEnumeratePhysicalDevices);
  LOAD(vkGetPhysicalDeviceQueueFamilyProperties);
  LOAD(vkGetPhysicalDeviceSurfaceSupportKHR);
  LOAD(vkGetPhysicalDeviceSurfaceCapabilitiesKHR);
  LOAD(vkGetPhysicalDeviceSurfaceFormatsKHR);
  LOAD(vkCreateDevice);
  LOAD(vkGetDeviceProcAddr);
#undef LOAD
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) return fail(SDL_GetError());

  uint32_t n = 0;
  vk.vkEnumeratePhysicalDevices(instance, &n, nullptr);
  std::vector<VkPhysicalDevice> phys(n);
  vk.vkEnumeratePhysicalDevices(instance, &n, phys.data());
  VkPhysicalDevice pd = VK_NULL_HANDLE;
  uint32_t family = 0;
  for (VkPhysicalDevice p : phys) {
    uint32_t fc = 0;
    vk.vkGetPhysicalDeviceQueueFamilyProperties(p, &fc, nullptr);
    std::vector<VkQueueFamilyProperties> fams(fc);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(p, &fc, fams.data());
    // Looks for one family that can both present to this surface and run graphics work, so a
    // single queue suffices. The `!pd` test ends the scan at the first match, and the break below
    // keeps later devices from replacing it.
    for (uint32_t i = 0; i < fc && !pd; ++i) {
      VkBool32 present = VK_FALSE;
      vk.vkGetPhysicalDeviceSurfaceSupportKHR(p, i, surface, &present);
      if (present && (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) {
        pd = p;
        family = i;
      }
    }
    if (pd) break;
  }
  if (!pd) return fail("no device presents to the window");

  const float priority = 1;
  VkDeviceQueueCreateInfo qci = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  qci.queueFamilyIndex = family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  const char* dev_ext = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo dci = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.enabledExtensionCount = 1;
  dci.ppEnabledExtensionNames = &dev_ext;
  VkDevice device = VK_NULL_HANDLE;
  if (vk.vkCreateDevice(pd, &dci, nullptr, &device) != VK_SUCCESS) return fail("no Vulkan device");
// Same macro name, now resolving through the device, so it can be used only after vkCreateDevice
// has succeeded.
#define LOAD(name) vk.name = reinterpret_cast<PFN_##name>(vk.vkGetDeviceProcAddr(device, #name))
  LOAD(vkGetDeviceQueue);
  LOAD(vkCreateSwapchainKHR);
  LOAD(vkGetSwapchainImagesKHR);
  LOAD(vkAcquireNextImageKHR);
  LOAD(vkQueuePresentKHR);
  LOAD(vkQueueSubmit);
  LOAD(vkQueueWaitIdle);
  LOAD(vkCreateCommandPool);
  LOAD(vkAllocateCommandBuffers);
  LOAD(vkBeginCommandBuffer);
  LOAD(vkEndCommandBuffer);
  LOAD(vkCmdPipelineBarrier);
  LOAD(vkCmdClearColorImage);
  LOAD(vkCreateSemaphore);
#undef LOAD
  VkQueue queue = VK_NULL_HANDLE;
  vk.vkGetDeviceQueue(device, family, 0, &queue);

  VkSurfaceCapabilitiesKHR caps{};
  vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(pd, surface, &caps);
  uint32_t fc = 0;
  vk.vkGetPhysicalDeviceSurfaceFormatsKHR(pd, surface, &fc, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(fc);
  vk.vkGetPhysicalDeviceSurfaceFormatsKHR(pd, surface, &fc, formats.data());
  if (formats.empty()) return fail("the surface has no formats");
  int dw = width, dh = height;
  // The drawable size is in pixels while the window size is logical: 760 × 520 at scale 2 is 1520
  // × 1040.
  SDL_Vulkan_GetDrawableSize(window, &dw, &dh);
  VkSwapchainCreateInfoKHR sci = vk_struct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
  sci.surface = surface;
  // Asks for one image above the minimum, capped by the maximum, where 0 means no limit. A minimum
  // of 2 gives 3 with a maximum of 0, but 2 with a maximum of 2.
  sci.minImageCount = caps.minImageCount + 1;
  if (caps.maxImageCount && sci.minImageCount > caps.maxImageCount) sci.minImageCount = caps.maxImageCount;
  sci.imageFormat = formats[0].format;
  sci.imageColorSpace = formats[0].colorSpace;
  // A current width of UINT32_MAX means that the surface takes its size from the swapchain, so the
  // drawable size is used; otherwise the surface dictates the extent.
  sci.imageExtent = caps.currentExtent.width != UINT32_MAX ? caps.currentExtent : VkExtent2D{uint32_t(dw), uint32_t(dh)};
  sci.imageArrayLayers = 1;
  // TRANSFER_DST is needed because the frame is filled by vkCmdClearColorImage, with no render
  // pass.
  sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  sci.preTransform = caps.currentTransform;
  sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one present mode that every Vulkan surface supporting presentation must offer, so
  // it needs no query.
  sci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  sci.clipped = VK_TRUE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  if (vk.vkCreateSwapchainKHR(device, &sci, nullptr, &swapchain) != VK_SUCCESS) return fail("no swapchain");
  uint32_t ic = 0;
  vk.vkGetSwapchainImagesKHR(device, swapchain, &ic, nullptr);
  std::vector<VkImage> images(ic);
  vk.vkGetSwapchainImagesKHR(device, swapchain, &ic, images.data());

  VkCommandPoolCreateInfo pci = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  pci.queueFamilyIndex = family;
  VkCommandPool pool = VK_NULL_HANDLE;
  vk.vkCreateCommandPool(device, &pci, nullptr, &pool);
  VkCommandBufferAllocateInfo cai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  cai.commandPool = pool;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cai.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  vk.vkAllocateCommandBuffers(device, &cai, &cb);
  VkSemaphoreCreateInfo semi = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  VkSemaphore acquired = VK_NULL_HANDLE, drawn = VK_NULL_HANDLE;
  vk.vkCreateSemaphore(device, &semi, nullptr, &acquired);
  vk.vkCreateSemaphore(device, &semi, nullptr, &drawn);

  SDL_ShowWindow(window);
  SDL_Event e;
  // Empties the queue of events from start-up, so they are not met again in the idle loop.
  while (SDL_PollEvent(&e)) {
  }
  // One frame: the next image cleared to `colour` and presented.
  auto draw = [&](const VkClearColorValue& colour) {
    uint32_t index = 0;
    // Waits without a time limit. `acquired` is signalled once the image can be written, and the
    // submit below waits on it.
    if (vk.vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index) != VK_SUCCESS)
      return false;
    VkCommandBufferBeginInfo bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    vk.vkBeginCommandBuffer(cb, &bi);
    barrier(vk, cb, images[index], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vk.vkCmdClearColorImage(cb, images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
    barrier(vk, cb, images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vk.vkEndCommandBuffer(cb);
    // The wait is at the transfer stage, the same stage the first barrier starts from. That chains
    // them: the layout change cannot run before the image has been acquired.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo si = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &acquired;
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &drawn;
    // No fence is passed; callers drain the queue instead before they draw again, since every draw
    // shares one command buffer and one pair of semaphores.
    vk.vkQueueSubmit(queue, 1, &si, VK_NULL_HANDLE);
    VkPresentInfoKHR present = vk_struct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &drawn;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &index;
    vk.vkQueuePresentKHR(queue, &present);
    return true;
  };
  const VkClearColorValue grey{{0.12f, 0.12f, 0.13f, 1}};
  const VkClearColorValue light{{0.5f, 0.5f, 0.52f, 1}};
  if (!draw(grey)) return fail("no swapchain image");
  // Taken once the present call has returned, so it marks when the frame was handed over. The
  // flush lets a reader on a pipe see the line before the idle period begins.
  std::printf("present_ns %llu\n", static_cast<unsigned long long>(now_ns()));
  std::fflush(stdout);
  vk.vkQueueWaitIdle(queue);

  // Idle as a window does: waiting on events.
  const uint64_t until = now_ns() + uint64_t(idle_ms) * 1000000ull;
  uint32_t presses = 0;
  while (now_ns() < until) {
    // Waits in slices of at most 50 ms, so the deadline is noticed even when no event arrives.
    if (!SDL_WaitEventTimeout(&e, 50)) continue;
    // Closing the window ends the idling early, but the memory line is still printed.
    if (e.type == SDL_QUIT) break;
    if (clicks && e.type == SDL_MOUSEBUTTONDOWN) {
      // Counting first makes odd presses light and even ones grey, so the first press changes the
      // colour of the opening frame.
      ++presses;
      (void)draw(presses % 2 ? light : grey);
      vk.vkQueueWaitIdle(queue);
    }
  }
  std::printf("rss_kib %ld\n", rss_kib());
  // Needed because _Exit does not flush stdio buffers.
  std::fflush(stdout);
  // The process ends here; the driver's objects go with it.
  std::_Exit(0);
}
