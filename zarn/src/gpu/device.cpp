/*
 * Finds a Vulkan adapter, opens a device with one graphics queue on it, and handles that device's
 * errors, loss and finished work. Control runs from create_instance through enumerate_adapters and
 * request_adapter to request_device; each object holds a handle to the one before, so the instance
 * outlives its devices. Submitted work waits in the device's in_flight queue until device_poll
 * retires it, oldest first, and runs its callbacks. Two locks split the shared state: error_lock
 * covers scopes and handlers, lock covers submissions. User callbacks are run with neither held,
 * so they may call back into the device.
 */
#include "zarn/src/gpu/device.h"

#include <algorithm>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

// Both are checked because an object whose creation stopped early is released through here as
// well.
InstanceObj::~InstanceObj() {
  if (instance && fns.vkDestroyInstance) fns.vkDestroyInstance(instance, nullptr);
}

// Runs when the last handle goes, possibly with work still in flight. Vulkan wants child objects
// destroyed before their device and not while the GPU uses them, hence the idle wait first and
// vkDestroyDevice last.
DeviceObj::~DeviceObj() {
  // request_device resets the handle to null when vkCreateDevice fails, so there is nothing to
  // release then.
  if (!device) return;
  fns.vkDeviceWaitIdle(device);
  for (Submission& s : in_flight) {
    if (!s.command_buffers.empty())
      fns.vkFreeCommandBuffers(device, pool, static_cast<uint32_t>(s.command_buffers.size()),
                               s.command_buffers.data());
    fns.vkDestroyFence(device, s.fence, nullptr);
    for (VkSemaphore sem : s.semaphores) fns.vkDestroySemaphore(device, sem, nullptr);
    // Callbacks that can no longer complete learn so.
    for (DoneCallback& cb : s.callbacks) cb(false);
  }
  // These callbacks were queued with nothing in flight and were never polled; they get false too,
  // so that each callback is answered once.
  for (DoneCallback& cb : ready) cb(false);
  for (VkSemaphore sem : free_semaphores) fns.vkDestroySemaphore(device, sem, nullptr);
  if (pool) fns.vkDestroyCommandPool(device, pool, nullptr);
  fns.vkDestroyDevice(device, nullptr);
}

namespace {

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  for (const VkExtensionProperties& e : list)
    if (std::strcmp(e.extensionName, name) == 0) return true;
  return false;
}

DeviceType to_device_type(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
    default: return DeviceType::Other;
  }
}

Limits to_limits(const VkPhysicalDeviceLimits& l) {
  Limits r;
  r.max_texture_dimension_1d = l.maxImageDimension1D;
  r.max_texture_dimension_2d = l.maxImageDimension2D;
  r.max_texture_dimension_3d = l.maxImageDimension3D;
  r.max_texture_array_layers = l.maxImageArrayLayers;
  r.max_bind_groups = l.maxBoundDescriptorSets;
  // Capped at 65535, since drivers may report a far larger number of resources per stage.
  r.max_bindings_per_bind_group = std::min<uint32_t>(l.maxPerStageResources, 65535);
  r.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
  r.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
  r.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
  r.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
  r.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
  r.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
  r.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
  r.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
  r.max_storage_buffer_binding_size = l.maxStorageBufferRange;
  r.min_uniform_buffer_offset_alignment = static_cast<uint32_t>(l.minUniformBufferOffsetAlignment);
  r.min_storage_buffer_offset_alignment = static_cast<uint32_t>(l.minStorageBufferOffsetAlignment);
  r.max_vertex_buffers = l.maxVertexInputBindings;
  // A fixed 2^31 bytes (2 GiB), not a value read from the driver.
  r.max_buffer_size = uint64_t{1} << 31;
  r.max_vertex_attributes = l.maxVertexInputAttributes;
  r.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
  // Vulkan counts scalar components while this limit counts four-component variables: 128
  // components make 32 variables.
  r.max_inter_stage_shader_variables = l.maxVertexOutputComponents / 4;
  r.max_color_attachments = l.maxColorAttachments;
  r.max_color_attachment_bytes_per_sample = 32;
  r.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
  r.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
  r.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
  r.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
  r.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
  r.max_compute_workgroups_per_dimension =
      std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1], l.maxComputeWorkGroupCount[2]});
  r.max_non_sampler_bindings = 1000000;
  r.max_buffers_and_acceleration_structures_per_shader_stage = l.maxPerStageDescriptorStorageBuffers +
                                                               l.maxPerStageDescriptorUniformBuffers;
  return r;
}

}  // namespace

Result<Instance> create_instance(uint32_t backends) {
  if ((backends & kAllBackends) == 0) return error("no backend was asked for");
  std::string why;
  const VkFns* base = vk_loader(&why);
  if (!base) return error("no Vulkan loader (" + why + ")");
  auto inst = std::make_shared<InstanceObj>();
  inst->fns = *base;
  uint32_t version = VK_API_VERSION_1_0;
  // A Vulkan 1.0 loader lacks this function, so the pointer may be null and the version then stays
  // 1.0.
  if (base->vkEnumerateInstanceVersion) base->vkEnumerateInstanceVersion(&version);
  // Capped at 1.3: a 1.4 loader is used as 1.3, and a 1.1 loader stays at 1.1. Adapters are later
  // held to this version too.
  inst->api_version = std::min<uint32_t>(version, VK_API_VERSION_1_3);

  uint32_t n = 0;
  // The first call asks only for the count, the second fills the array of that size.
  base->vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
  std::vector<VkExtensionProperties> exts(n);
  base->vkEnumerateInstanceExtensionProperties(nullptr, &n, exts.data());
  std::vector<const char*> enabled;
  if (has_extension(exts, VK_KHR_SURFACE_EXTENSION_NAME)) {
    enabled.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
    // request_device reads this flag: without surface support in the instance it leaves the
    // swapchain extensions off.
    inst->surfaces = true;
    for (const char* e : {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
      if (has_extension(exts, e)) enabled.push_back(e);
  }

  auto app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.pApplicationName = "zarn";
  app.pEngineName = "zarn";
  app.apiVersion = inst->api_version;
  auto ci = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  ci.pApplicationInfo = &app;
  ci.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
  ci.ppEnabledExtensionNames = enabled.data();
  VkResult r = base->vkCreateInstance(&ci, nullptr, &inst->instance);
  if (r != VK_SUCCESS) return error(std::string("vkCreateInstance failed: ") + vk_result_name(r));
  // Instance-level functions can be looked up only once the instance exists; up to here the table
  // holds just what the loader gave.
  vk_load_instance(inst->fns, inst->instance);
  return inst;
}

namespace {

// The instance's physical devices, asked for in one call where they fit: the device-select
// layer opens a display connection per call, and a display server whose last client left
// resets before it takes the next one.
const std::vector<VkPhysicalDevice>& physical_devices(InstanceObj& instance) {
  // Runs once per instance; later callers get the stored list, and the reference stays valid as
  // long as the instance does.
  std::call_once(instance.physical_listed, [&] {
    std::vector<VkPhysicalDevice> list(8);
    for (;;) {
      uint32_t n = static_cast<uint32_t>(list.size());
      const VkResult r = instance.fns.vkEnumeratePhysicalDevices(instance.instance, &n, list.data());
      // Eight slots were too few, so the list doubles to 16, then 32, and the call is repeated
      // until everything fits.
      if (r == VK_INCOMPLETE) {
        list.resize(list.size() * 2);
        continue;
      }
      // On success n is the number actually written. Any other failure stores an empty list, which
      // reads as no adapters.
      list.resize(r == VK_SUCCESS ? n : 0);
      break;
    }
    instance.physical = std::move(list);
  });
  return instance.physical;
}

}  // namespace

// Builds new AdapterObj objects on each call from the cached device list, and leaves out devices
// that cannot do dynamic rendering or have no graphics queue.
std::vector<Adapter> enumerate_adapters(const Instance& instance) {
  std::vector<Adapter> out;
  if (!instance) return out;
  const VkFns& f = instance->fns;
  for (VkPhysicalDevice pd : physical_devices(*instance)) {
    auto driver = vk_struct<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    auto props = vk_struct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    props.pNext = &driver;
    f.vkGetPhysicalDeviceProperties2(pd, &props);
    const VkPhysicalDeviceProperties& p = props.properties;
    // The usable version is the lower of the two: a 1.3 device under a 1.1 instance counts as 1.1
    // and then needs the dynamic rendering extension below.
    uint32_t api = std::min(p.apiVersion, instance->api_version);

    uint32_t en = 0;
    f.vkEnumerateDeviceExtensionProperties(pd, nullptr, &en, nullptr);
    std::vector<VkExtensionProperties> exts(en);
    f.vkEnumerateDeviceExtensionProperties(pd, nullptr, &en, exts.data());
    if (api < VK_API_VERSION_1_3 && !has_extension(exts, "VK_KHR_dynamic_rendering")) continue;

    uint32_t qn = 0;
    f.vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, nullptr);
    std::vector<VkQueueFamilyProperties> qs(qn);
    f.vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, qs.data());
    // The first family with graphics is taken. The device's single queue and its command pool both
    // come from it.
    int family = -1;
    for (uint32_t i = 0; i < qn; ++i)
      if (qs[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
        family = static_cast<int>(i);
        break;
      }
    if (family < 0) continue;

    auto a = std::make_shared<AdapterObj>();
    a->instance = instance;
    a->physical = pd;
    a->api_version = api;
    a->queue_family = static_cast<uint32_t>(family);
    a->info.name = p.deviceName;
    a->info.vendor = p.vendorID;
    a->info.device = p.deviceID;
    a->info.device_type = to_device_type(p.deviceType);
    a->info.driver = driver.driverName;
    a->info.driver_info = driver.driverInfo;
    a->limits = to_limits(p.limits);
    a->timestamp_period = p.limits.timestampPeriod;
    VkPhysicalDeviceFeatures feats{};
    f.vkGetPhysicalDeviceFeatures(pd, &feats);
    if (feats.dualSrcBlend) a->features |= kFeatureDualSourceBlending;
    // Both are needed: the device-wide limit, and a nonzero count of valid bits, since 0 means
    // this queue family writes no timestamps.
    if (p.limits.timestampComputeAndGraphics && qs[a->queue_family].timestampValidBits > 0)
      a->features |= kFeatureTimestampQuery;
    out.push_back(std::move(a));
  }
  return out;
}

namespace {
// Lower is better. The two orders differ only in whether the discrete or the integrated GPU comes
// first. PowerPreference::None does not get here, as request_adapter gives it rank 0 itself.
int power_rank(DeviceType t, PowerPreference pref) {
  if (pref == PowerPreference::HighPerformance) {
    switch (t) {
      case DeviceType::DiscreteGpu: return 0;
      case DeviceType::IntegratedGpu: return 1;
      case DeviceType::VirtualGpu: return 2;
      case DeviceType::Other: return 3;
      case DeviceType::Cpu: return 4;
    }
  }
  switch (t) {
    case DeviceType::IntegratedGpu: return 0;
    case DeviceType::DiscreteGpu: return 1;
    case DeviceType::VirtualGpu: return 2;
    case DeviceType::Other: return 3;
    case DeviceType::Cpu: return 4;
  }
  return 3;
}
}  // namespace

Result<Adapter> request_adapter(const Instance& instance, PowerPreference pref, const Surface& surface) {
  std::vector<Adapter> all = enumerate_adapters(instance);
  Adapter best;
  // Above each rank power_rank returns (0 to 4), so the first adapter that qualifies is always
  // taken.
  int best_rank = 99;
  for (const Adapter& a : all) {
    if (surface && !adapter_can_present(a, surface)) continue;
    int rank = pref == PowerPreference::None ? 0 : power_rank(a.get()->info.device_type, pref);
    // Strictly less, so the earlier of two equals wins. With no preference all rank 0 and the
    // driver's first suitable adapter stays.
    if (rank < best_rank) {
      best = a;
      best_rank = rank;
    }
  }
  if (!best) return error(surface ? "no GPU adapter can present to the surface" : "no GPU adapter found");
  return best;
}

Result<Device> request_device(const Adapter& adapter, const DeviceDescriptor& desc) {
  if (!adapter) return error("no adapter");
  if ((desc.features & ~adapter->features) != 0) return error("the adapter lacks a requested feature");
  const Limits& have = adapter->limits;
  const Limits& want = desc.limits;
  // A request may not exceed what the adapter has. Alignment runs the other way, because a smaller
  // one is the stricter demand: an adapter that needs 256 refuses a request for 64.
  if (want.max_texture_dimension_2d > have.max_texture_dimension_2d ||
      want.max_color_attachments > have.max_color_attachments ||
      want.max_bind_groups > have.max_bind_groups ||
      want.min_uniform_buffer_offset_alignment < have.min_uniform_buffer_offset_alignment ||
      want.max_uniform_buffer_binding_size > have.max_uniform_buffer_binding_size ||
      want.max_vertex_attributes > have.max_vertex_attributes)
    return error("a requested limit is beyond the adapter's");

  const VkFns& f = adapter->instance->fns;
  uint32_t en = 0;
  f.vkEnumerateDeviceExtensionProperties(adapter->physical, nullptr, &en, nullptr);
  std::vector<VkExtensionProperties> exts(en);
  f.vkEnumerateDeviceExtensionProperties(adapter->physical, nullptr, &en, exts.data());
  std::vector<const char*> enabled;
  bool mutable_swapchain = false;
  if (adapter->instance->surfaces && has_extension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
    enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // A surface that offers only sRGB formats is drawn through a linear view of its images.
    const bool list = adapter->api_version >= VK_API_VERSION_1_2 ||
                      has_extension(exts, VK_KHR_IMAGE_FORMAT_LIST_EXTENSION_NAME);
    if (list && has_extension(exts, VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME)) {
      enabled.push_back(VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME);
      // The image format list is core from Vulkan 1.2 on, so the extension is named only for older
      // versions.
      if (adapter->api_version < VK_API_VERSION_1_2) enabled.push_back(VK_KHR_IMAGE_FORMAT_LIST_EXTENSION_NAME);
      mutable_swapchain = true;
    }
  }

  float priority = 1.0f;
  auto q = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  q.queueFamilyIndex = adapter->queue_family;
  q.queueCount = 1;
  q.pQueuePriorities = &priority;

  // Feature structs form a chain through pNext that vkCreateDevice reads, so these locals must
  // live until that call.
  auto feats = vk_struct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
  feats.features.dualSrcBlend = (desc.features & kFeatureDualSourceBlending) ? VK_TRUE : VK_FALSE;
  auto v13 = vk_struct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
  auto dr = vk_struct<VkPhysicalDeviceDynamicRenderingFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES);
  // Dynamic rendering is core in 1.3 and switched on through the 1.3 struct; below that the
  // extension and its own struct do it. enumerate_adapters has already dropped devices that offer
  // neither.
  if (adapter->api_version >= VK_API_VERSION_1_3) {
    v13.dynamicRendering = VK_TRUE;
    feats.pNext = &v13;
  } else {
    dr.dynamicRendering = VK_TRUE;
    feats.pNext = &dr;
    enabled.push_back("VK_KHR_dynamic_rendering");
  }

  // A CPU device compiles each stage whenever a pipeline is made; from libraries, the pipelines
  // of one shader compile its vertex stage once and each fragment stage once for every format.
  // Only there: a GPU's fast-linked pipelines may draw slower than whole ones.
  auto gpl = vk_struct<VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT);
  if (adapter->info.device_type == DeviceType::Cpu && has_extension(exts, "VK_KHR_pipeline_library") &&
      has_extension(exts, "VK_EXT_graphics_pipeline_library")) {
    auto query = vk_struct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    auto have = vk_struct<VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT);
    query.pNext = &have;
    f.vkGetPhysicalDeviceFeatures2(adapter->physical, &query);
    // The extension being listed is not taken as enough: the device must also report the feature,
    // or the pipelines stay whole.
    if (have.graphicsPipelineLibrary) {
      gpl.graphicsPipelineLibrary = VK_TRUE;
      // Put at the head of the chain: the old head is linked behind it first, so the dynamic
      // rendering struct is not lost.
      gpl.pNext = feats.pNext;
      feats.pNext = &gpl;
      enabled.push_back("VK_KHR_pipeline_library");
      enabled.push_back("VK_EXT_graphics_pipeline_library");
    }
  }

  auto ci = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  ci.pNext = &feats;
  ci.queueCreateInfoCount = 1;
  ci.pQueueCreateInfos = &q;
  ci.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
  ci.ppEnabledExtensionNames = enabled.data();

  auto d = std::make_shared<DeviceObj>();
  // The adapter handle holds the instance in turn, so the VkInstance cannot be destroyed while
  // this device exists.
  d->adapter = adapter;
  d->fns = f;
  d->label = desc.label;
  d->limits = desc.limits;
  d->features = desc.features;
  d->mutable_swapchain = mutable_swapchain;
  d->pipeline_libraries = gpl.graphicsPipelineLibrary == VK_TRUE;
  // An injected fault takes the place of the real call: any result but VK_SUCCESS skips
  // vkCreateDevice and goes down the same failure path.
  VkResult r = take_fault(FaultSite::CreateDevice);
  if (r == VK_SUCCESS) r = f.vkCreateDevice(adapter->physical, &ci, nullptr, &d->device);
  if (r != VK_SUCCESS) {
    // Vulkan leaves the output undefined on failure; null makes the destructor return at once when
    // d is dropped here.
    d->device = VK_NULL_HANDLE;
    return error(std::string("vkCreateDevice failed: ") + vk_result_name(r));
  }
  vk_load_device(d->fns, d->device);
  d->fns.vkGetDeviceQueue(d->device, adapter->queue_family, 0, &d->queue);
  f.vkGetPhysicalDeviceMemoryProperties(adapter->physical, &d->memory);
  auto pci = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  // Buffers are short-lived, being freed when their submission retires, which the transient flag
  // tells the driver. The reset flag allows resetting one buffer without the whole pool.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT | VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pci.queueFamilyIndex = adapter->queue_family;
  r = d->fns.vkCreateCommandPool(d->device, &pci, nullptr, &d->pool);
  // The device exists by now; dropping d lets its destructor destroy it.
  if (r != VK_SUCCESS) return error(std::string("vkCreateCommandPool failed: ") + vk_result_name(r));
  return d;
}

void set_uncaptured_error_handler(const Device& device, ErrorCallback handler) {
  std::lock_guard g(device->error_lock);
  device->uncaptured = std::move(handler);
}

void set_device_lost_callback(const Device& device, DeviceLostCallback callback) {
  std::lock_guard g(device->error_lock);
  device->lost_callback = std::move(callback);
}

// Scopes are a stack on the device, shared by all its users, so each push needs a pop in reverse
// order.
void push_error_scope(const Device& device, ErrorType filter) {
  std::lock_guard g(device->error_lock);
  device->scopes.push_back(ErrorScope{filter, std::nullopt});
}

std::optional<GpuError> pop_error_scope(const Device& device) {
  std::lock_guard g(device->error_lock);
  // An unmatched pop comes back as a validation error rather than touching an empty vector.
  if (device->scopes.empty()) return GpuError{ErrorType::Validation, "no error scope to pop"};
  std::optional<GpuError> e = std::move(device->scopes.back().error);
  device->scopes.pop_back();
  return e;
}

// Gives the error to the innermost scope whose filter matches, else to the uncaptured handler.
// With a validation scope outside and an out-of-memory scope inside, a validation error passes the
// inner one and lands in the outer.
void report_error(DeviceObj& d, ErrorType type, std::string message) {
  ErrorCallback handler;
  {
    std::lock_guard g(d.error_lock);
    for (auto it = d.scopes.rbegin(); it != d.scopes.rend(); ++it) {
      if (it->filter != type) continue;
      // A scope keeps its first error; later ones of its type are swallowed without reaching outer
      // scopes or the handler.
      if (!it->error) it->error = GpuError{type, std::move(message)};
      return;
    }
    // Copied so that it runs after the lock is released: a handler that pushes a scope would
    // otherwise take error_lock a second time.
    handler = d.uncaptured;
  }
  if (handler) {
    handler(GpuError{type, std::move(message)});
    return;
  }
  // Without a handler an uncaptured error is fatal, as a headless run expects.
  fatal("zarn: a GPU error went uncaptured: " + (type == ErrorType::OutOfMemory ? std::string("Out of Memory") : message));
}

void mark_device_lost(DeviceObj& d, const std::string& message) {
  // exchange returns the old value, so only the first caller goes on and the callback runs at most
  // once per device.
  if (d.lost.exchange(true)) return;
  DeviceLostCallback cb;
  {
    std::lock_guard g(d.error_lock);
    cb = d.lost_callback;
  }
  if (cb) cb(DeviceLostReason::Unknown, message);
}

// Sorts a failed Vulkan result: a lost device goes to the lost callback and bypasses the error
// scopes, both out-of-memory results share one type, and the rest are internal errors.
void report_vk(DeviceObj& d, VkResult r, const char* what) {
  std::string msg = std::string(what) + " failed: " + vk_result_name(r);
  if (r == VK_ERROR_DEVICE_LOST) {
    mark_device_lost(d, msg);
  } else if (r == VK_ERROR_OUT_OF_DEVICE_MEMORY || r == VK_ERROR_OUT_OF_HOST_MEMORY) {
    report_error(d, ErrorType::OutOfMemory, msg);
  } else {
    report_error(d, ErrorType::Internal, msg);
  }
}

namespace {

// Whether, after a waiting round, the callbacks left work behind.
bool device_poll_once(DeviceObj& d, bool wait) {
  // Filled under the lock, used after it. queue_on_submitted_work_done takes the same lock, so
  // callbacks cannot be run while it is held.
  std::vector<std::pair<DoneCallback, bool>> run;
  std::vector<std::shared_ptr<void>> drop;
  VkResult failure = VK_SUCCESS;
  {
    std::lock_guard g(d.lock);
    for (DoneCallback& cb : d.ready) run.emplace_back(std::move(cb), !d.lost.load());
    d.ready.clear();
    // A lost device may still be running earlier work: let it stop before anything is freed.
    if (d.lost.load() && !d.in_flight.empty()) d.fns.vkDeviceWaitIdle(d.device);
    // Retires from the front and stops at the first unfinished fence. With 5 done and 6 still
    // running, only 5 is retired, even if 7 has finished. On a lost device the fences are not
    // asked and everything is retired with ok false.
    while (!d.in_flight.empty()) {
      Submission& s = d.in_flight.front();
      bool ok = !d.lost.load();
      if (ok) {
        VkResult r = wait ? d.fns.vkWaitForFences(d.device, 1, &s.fence, VK_TRUE, UINT64_MAX)
                          : d.fns.vkGetFenceStatus(d.device, s.fence);
        if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
        if (r != VK_SUCCESS) {
          failure = r;
          ok = false;
        }
      }
      // A present's submit may hold none.
      if (!s.command_buffers.empty())
        d.fns.vkFreeCommandBuffers(d.device, d.pool, static_cast<uint32_t>(s.command_buffers.size()),
                                   s.command_buffers.data());
      d.fns.vkDestroyFence(d.device, s.fence, nullptr);
      // The submission is over, so its semaphores go back to the free list for reuse; the device's
      // destructor destroys that list.
      for (VkSemaphore sem : s.semaphores) d.free_semaphores.push_back(sem);
      // Set for failed submissions as well. Taking them in queue order keeps the serial from going
      // back.
      d.completed_serial = s.serial;
      for (DoneCallback& cb : s.callbacks) run.emplace_back(std::move(cb), ok);
      for (auto& k : s.keep) drop.push_back(std::move(k));
      d.in_flight.pop_front();
    }
  }
  // Reported only after unlocking, because this can call the user's error handler or lost
  // callback.
  if (failure != VK_SUCCESS) report_vk(d, failure, "vkWaitForFences");
  // Loss is checked again for each callback: the report above or an earlier callback may have
  // marked the device lost since ok was stored.
  for (auto& [cb, ok] : run) cb(ok && !d.lost.load());
  // What the submissions kept alive is let go after their callbacks and outside the lock, as the
  // last reference may run a destructor.
  drop.clear();
  if (!wait) return false;
  std::lock_guard g(d.lock);
  // Looks again because the callbacks may just have added work; device_poll uses the answer to
  // decide on another round.
  return !d.in_flight.empty() || !d.ready.empty();
}

}  // namespace

void device_poll(const Device& device, bool wait) {
  // A callback may submit work or map a buffer of its own, as a frame's timestamps do. Waiting
  // takes that too, a few rounds deep: a callback left waiting holds its buffer, and the buffer
  // the device, which would then never be freed.
  constexpr int kWaitRounds = 8;
  // This call is round 0, so a waiting poll makes at most 8 rounds in all. Without wait the result
  // is false and there is just this one.
  bool more = device_poll_once(*device, wait);
  for (int round = 1; more && round < kWaitRounds; ++round) more = device_poll_once(*device, true);
}

// Submissions retire in order, so hanging the callback on the newest one covers all before it.
// With nothing in flight it goes to the ready list and runs at the next device_poll, not inside
// this call.
void queue_on_submitted_work_done(const Device& device, DoneCallback done) {
  std::lock_guard g(device->lock);
  if (device->in_flight.empty())
    device->ready.push_back(std::move(done));
  else
    device->in_flight.back().callbacks.push_back(std::move(done));
}

float queue_timestamp_period(const Device& device) { return device->adapter->timestamp_period; }

const AdapterInfo& adapter_info(const Adapter& adapter) { return adapter->info; }
uint32_t adapter_features(const Adapter& adapter) { return adapter->features; }
const Limits& adapter_limits(const Adapter& adapter) { return adapter->limits; }
// Compares Vulkan handles rather than the shared pointers, since each enumeration makes new
// adapter objects for the same device.
bool same_physical_adapter(const Adapter& a, const Adapter& b) { return a->physical == b->physical; }
uint32_t device_features(const Device& device) { return device->features; }
const Limits& device_limits(const Device& device) { return device->limits; }

}  // namespace zarn::gpu
