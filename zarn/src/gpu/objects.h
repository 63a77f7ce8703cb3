#pragma once
// The objects behind the GPU interface's handles, internal to the layer in zarn/src/gpu/:
// callers outside it see only the handles (handles.h). Each object keeps its device alive; a
// submission keeps every object it uses alive until the GPU has finished with it.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarn/src/gpu/handles.h"
#include "zarn/src/gpu/vk_loader.h"

namespace zarn::gpu {

struct InstanceObj {
  VkFns fns;
  VkInstance instance = VK_NULL_HANDLE;
  uint32_t api_version = 0;
  bool surfaces = false;  // VK_KHR_surface was enabled
  // Listed once: an implicit layer may open a display connection on every listing.
  std::once_flag physical_listed;
  std::vector<VkPhysicalDevice> physical;
  ~InstanceObj();
};

struct AdapterObj {
  Instance instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  AdapterInfo info;
  Limits limits;
  uint32_t features = 0;  // Feature bits
  uint32_t queue_family = 0;
  uint32_t api_version = 0;
  float timestamp_period = 1.0f;
};

struct Submission {
  uint64_t serial = 0;
  VkFence fence = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> command_buffers;
  std::vector<std::shared_ptr<void>> keep;
  std::vector<DoneCallback> callbacks;
  std::vector<VkSemaphore> semaphores;  // returned to the device's pool when done
};

struct ErrorScope {
  ErrorType filter;
  std::optional<GpuError> error;
};

struct DeviceObj {
  Adapter adapter;
  VkFns fns;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::string label;
  Limits limits;
  uint32_t features = 0;
  VkPhysicalDeviceMemoryProperties memory{};
  bool mutable_swapchain = false;  // VK_KHR_swapchain_mutable_format was enabled
  bool pipeline_libraries = false;  // VK_EXT_graphics_pipeline_library was enabled

  std::mutex lock;  // guards everything below
  VkCommandPool pool = VK_NULL_HANDLE;
  std::deque<Submission> in_flight;
  std::vector<DoneCallback> ready;  // callbacks due at the next poll
  uint64_t next_serial = 1;
  uint64_t completed_serial = 0;
  std::vector<VkSemaphore> free_semaphores;
  // New objects read as zeros, as the interface promises: the next submission clears them first.
  std::vector<std::weak_ptr<BufferObj>> zero_buffers;
  std::vector<std::weak_ptr<TextureObj>> zero_textures;

  std::mutex error_lock;
  std::vector<ErrorScope> scopes;
  ErrorCallback uncaptured;
  DeviceLostCallback lost_callback;
  std::atomic<bool> lost{false};

  ~DeviceObj();
};

struct BufferObj {
  Device device;
  std::string label;
  uint64_t size = 0;
  uint32_t usage = 0;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint8_t* host = nullptr;  // persistent mapping of host-visible buffers
  bool mapped = false;      // the interface's map state
  uint64_t last_use = 0;    // serial of the last submission that used it
  // Encoders not yet submitted that use it; a mapping asked for meanwhile waits for them.
  uint32_t pending_uses = 0;
  std::vector<DoneCallback> deferred_maps;
  bool valid() const { return buffer != VK_NULL_HANDLE; }
  ~BufferObj();
};

struct TextureObj {
  Device device;
  std::string label;
  TextureDescriptor desc;
  std::vector<TextureFormat> view_formats;  // other formats its views may take
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  bool owned = true;  // false for swapchain images
  std::vector<VkImageLayout> layouts;  // per mip, as the queue last left it
  VkSemaphore pending_acquire = VK_NULL_HANDLE;
  bool presented = false;  // a swapchain image presented at least once
  bool valid() const { return image != VK_NULL_HANDLE; }
  ~TextureObj();
};

struct TextureViewObj {
  Texture texture;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t base_mip = 0, mip_count = 1;
  uint32_t width = 0, height = 0;  // of the base mip
  TextureFormat format = TextureFormat::Undefined;
  bool valid() const { return view != VK_NULL_HANDLE; }
  ~TextureViewObj();
};

struct SamplerObj {
  Device device;
  VkSampler sampler = VK_NULL_HANDLE;
  ~SamplerObj();
};

struct BindGroupLayoutObj {
  Device device;
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  ~BindGroupLayoutObj();
};

struct BindGroupObj {
  Device device;
  BindGroupLayout layout;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::vector<BindGroupEntry> entries;  // keeps the resources alive
  uint32_t dynamic_count = 0;
  bool valid() const { return set != VK_NULL_HANDLE; }
  ~BindGroupObj();
};

struct PipelineLayoutObj {
  Device device;
  std::vector<BindGroupLayout> groups;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  ~PipelineLayoutObj();
};

// A pipeline library of one stage; StageLibrary keeps what it was made from.
struct PipelineLibraryObj {
  Device device;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ~PipelineLibraryObj();
};

struct StageLibrary {
  std::string key;  // the entry's code, its constants and the stage's fixed state
  std::weak_ptr<PipelineLayoutObj> layout;
  // Made once, by whichever pipeline asks first; null where the device refused it.
  std::once_flag made;
  std::shared_ptr<PipelineLibraryObj> library;
};

struct ShaderModuleObj {
  Device device;
  std::string label;
  struct Entry {
    std::string name;
    ShaderStage stage;
    VkShaderModule module = VK_NULL_HANDLE;
  };
  std::vector<Entry> entries;
  bool valid = true;
  // The stage libraries made from its entries (pipeline_library.cpp), which die with it.
  std::mutex library_lock;
  std::vector<std::shared_ptr<StageLibrary>> libraries;
  ~ShaderModuleObj();
};

struct RenderPipelineObj {
  Device device;
  std::string label;
  PipelineLayout layout;
  // What it was made from, for the same pipeline with other fragment constants.
  std::shared_ptr<const RenderPipelineDescriptor> desc;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::vector<TextureFormat> target_formats;
  // The stage libraries it was linked from, kept while it lives.
  std::vector<std::shared_ptr<PipelineLibraryObj>> libraries;
  bool valid() const { return pipeline != VK_NULL_HANDLE; }
  ~RenderPipelineObj();
};

struct QuerySetObj {
  Device device;
  uint32_t count = 0;
  VkQueryPool pool = VK_NULL_HANDLE;
  ~QuerySetObj();
};

struct CommandBufferObj {
  Device device;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  std::string label;
  // per (texture, mip): the layout the buffer expects on entry and leaves on exit
  struct Use {
    Texture texture;
    uint32_t mip;
    VkImageLayout first, last;
    bool cleared_whole = false;  // the first use is a pass that clears all of it
  };
  std::vector<Use> uses;
  std::vector<std::shared_ptr<void>> keep;
  std::vector<Buffer> buffers;  // for the buffers' last use
  bool submitted = false;
  // Its textures' first layouts are those they were in as it was recorded, the transitions its
  // own: submitted with none changed since, it goes without a preamble.
  bool own_layouts = false;
  ~CommandBufferObj();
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

// Errors of the layer reach the innermost matching error scope, else the uncaptured handler.
void report_error(DeviceObj& d, ErrorType type, std::string message);
// Reports a failed Vulkan result of `what`; a lost device runs the device-lost path.
void report_vk(DeviceObj& d, VkResult r, const char* what);
void mark_device_lost(DeviceObj& d, const std::string& message);

VkFormat to_vk(TextureFormat f);
TextureFormat from_vk(VkFormat f);

}  // namespace zarn::gpu
