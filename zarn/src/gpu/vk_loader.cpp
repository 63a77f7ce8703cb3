/*
 * Resolves Vulkan entry points in stages and lets tests force results. The process-wide table gets
 * the global functions once; a copy of it then takes the instance entries from vk_load_instance
 * and after that the device entries from vk_load_device, as each stage needs a lookup function
 * found by the one before. Separately, one slot per fault site holds an armed result until
 * take_fault uses it up.
 */
#include "zarn/src/gpu/vk_loader.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <mutex>

namespace zarn::gpu {

namespace {

struct Loader {
  VkFns fns;
  std::string why;
  bool ok = false;
};

Loader& loader() {
  // The lambda runs once, even when several threads arrive first together, and a failure is kept
  // as well: later calls do not try again. The library is not closed, so the pointers stay valid
  // for the life of the process.
  static Loader l = [] {
    Loader r;
    void* lib = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      r.why = e ? e : "libvulkan.so.1 is missing";
      return r;
    }
    r.fns.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(lib, "vkGetInstanceProcAddr"));
    if (!r.fns.vkGetInstanceProcAddr) {
      r.why = "libvulkan.so.1 has no vkGetInstanceProcAddr";
      return r;
    }
#define ZARN_LOAD(name) \
  r.fns.name = reinterpret_cast<PFN_##name>(r.fns.vkGetInstanceProcAddr(nullptr, #name));
    // A null instance is valid only for global functions, so the other entries must wait for an
    // instance.
    ZARN_VK_GLOBAL_FUNCS(ZARN_LOAD)
#undef ZARN_LOAD
    if (!r.fns.vkCreateInstance) {
      r.why = "the Vulkan loader has no vkCreateInstance";
      return r;
    }
    r.ok = true;
    return r;
  }();
  return l;
}

// Atomics let a test arm a site while other threads pass through it. A slot whose times is 0 is
// idle, whatever its result holds.
struct FaultSlot {
  std::atomic<int> times{0};
  std::atomic<int> result{0};
};
std::array<FaultSlot, static_cast<size_t>(FaultSite::Count)> g_faults;

}  // namespace

const VkFns* vk_loader(std::string* why) {
  Loader& l = loader();
  if (!l.ok) {
    if (why) *why = l.why;
    return nullptr;
  }
  return &l.fns;
}

void vk_load_instance(VkFns& fns, VkInstance instance) {
#define ZARN_LOAD(name) \
  fns.name = reinterpret_cast<PFN_##name>(fns.vkGetInstanceProcAddr(instance, #name));
  ZARN_VK_INSTANCE_FUNCS(ZARN_LOAD)
#undef ZARN_LOAD
}

// Needs vkGetDeviceProcAddr, which vk_load_instance fills. The entries found belong to this one
// device, so another device needs its own table.
void vk_load_device(VkFns& fns, VkDevice device) {
#define ZARN_LOAD(name) fns.name = reinterpret_cast<PFN_##name>(fns.vkGetDeviceProcAddr(device, #name));
  ZARN_VK_DEVICE_FUNCS(ZARN_LOAD)
#undef ZARN_LOAD
  // Drivers of Vulkan 1.2 offer dynamic rendering only under its extension name.
  if (!fns.vkCmdBeginRendering)
    fns.vkCmdBeginRendering =
        reinterpret_cast<PFN_vkCmdBeginRendering>(fns.vkGetDeviceProcAddr(device, "vkCmdBeginRenderingKHR"));
  if (!fns.vkCmdEndRendering)
    fns.vkCmdEndRendering =
        reinterpret_cast<PFN_vkCmdEndRendering>(fns.vkGetDeviceProcAddr(device, "vkCmdEndRenderingKHR"));
}

void inject_fault(FaultSite site, VkResult result, int times) {
  FaultSlot& s = g_faults[static_cast<size_t>(site)];
  // The result goes in before the count, so a thread that sees the new count finds the result
  // already there.
  s.result.store(static_cast<int>(result));
  s.times.store(times);
}

void clear_faults() {
  for (FaultSlot& s : g_faults) s.times.store(0);
}

VkResult take_fault(FaultSite site) {
  FaultSlot& s = g_faults[static_cast<size_t>(site)];
  int t = s.times.load();
  while (t > 0) {
    // A failed exchange reloads t, so the loop tests the current count again. With one fault armed
    // and two threads here, one takes the count from 1 to 0 and the other sees 0 and gets
    // VK_SUCCESS.
    if (s.times.compare_exchange_weak(t, t - 1)) return static_cast<VkResult>(s.result.load());
  }
  return VK_SUCCESS;
}

const char* vk_result_name(VkResult r) {
  switch (r) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    default: return "VkResult error";
  }
}

}  // namespace zarn::gpu
