#pragma once
// The Vulkan loader, opened at run time so that the program starts where no Vulkan exists.
// Every Vulkan call of the layer goes through this table.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <string>

namespace zarn::gpu {

// A zeroed Vulkan structure with its type set.
template <class T>
T vk_struct(VkStructureType type) {
  T v{};
  v.sType = type;
  return v;
}

#define ZARN_VK_GLOBAL_FUNCS(X) \
  X(vkCreateInstance)           \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceVersion)

#define ZARN_VK_INSTANCE_FUNCS(X)                 \
  X(vkDestroyInstance)                            \
  X(vkEnumeratePhysicalDevices)                   \
  X(vkGetPhysicalDeviceProperties)                \
  X(vkGetPhysicalDeviceProperties2)               \
  X(vkGetPhysicalDeviceFeatures)                  \
  X(vkGetPhysicalDeviceFeatures2)                 \
  X(vkGetPhysicalDeviceQueueFamilyProperties)     \
  X(vkGetPhysicalDeviceMemoryProperties)          \
  X(vkGetPhysicalDeviceFormatProperties)          \
  X(vkEnumerateDeviceExtensionProperties)         \
  X(vkCreateDevice)                               \
  X(vkGetDeviceProcAddr)                          \
  X(vkDestroySurfaceKHR)                          \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)         \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)    \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)         \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR)

#define ZARN_VK_DEVICE_FUNCS(X)      \
  X(vkDestroyDevice)                 \
  X(vkGetDeviceQueue)                \
  X(vkDeviceWaitIdle)                \
  X(vkCreateBuffer)                  \
  X(vkDestroyBuffer)                 \
  X(vkGetBufferMemoryRequirements)   \
  X(vkAllocateMemory)                \
  X(vkFreeMemory)                    \
  X(vkBindBufferMemory)              \
  X(vkBindImageMemory)               \
  X(vkMapMemory)                     \
  X(vkUnmapMemory)                   \
  X(vkCreateImage)                   \
  X(vkDestroyImage)                  \
  X(vkGetImageMemoryRequirements)    \
  X(vkCreateImageView)               \
  X(vkDestroyImageView)              \
  X(vkCreateSampler)                 \
  X(vkDestroySampler)                \
  X(vkCreateShaderModule)            \
  X(vkDestroyShaderModule)           \
  X(vkCreateDescriptorSetLayout)     \
  X(vkDestroyDescriptorSetLayout)    \
  X(vkCreatePipelineLayout)          \
  X(vkDestroyPipelineLayout)         \
  X(vkCreateGraphicsPipelines)       \
  X(vkDestroyPipeline)               \
  X(vkCreateDescriptorPool)          \
  X(vkDestroyDescriptorPool)         \
  X(vkAllocateDescriptorSets)        \
  X(vkUpdateDescriptorSets)          \
  X(vkCreateCommandPool)             \
  X(vkDestroyCommandPool)            \
  X(vkAllocateCommandBuffers)        \
  X(vkFreeCommandBuffers)            \
  X(vkBeginCommandBuffer)            \
  X(vkEndCommandBuffer)              \
  X(vkCreateFence)                   \
  X(vkDestroyFence)                  \
  X(vkWaitForFences)                 \
  X(vkGetFenceStatus)                \
  X(vkCreateSemaphore)               \
  X(vkDestroySemaphore)              \
  X(vkQueueSubmit)                   \
  X(vkCmdPipelineBarrier)            \
  X(vkCmdBeginRendering)             \
  X(vkCmdEndRendering)               \
  X(vkCmdBindPipeline)               \
  X(vkCmdBindDescriptorSets)         \
  X(vkCmdBindVertexBuffers)          \
  X(vkCmdSetViewport)                \
  X(vkCmdSetScissor)                 \
  X(vkCmdDraw)                       \
  X(vkCmdCopyBuffer)                 \
  X(vkCmdCopyBufferToImage)          \
  X(vkCmdCopyImageToBuffer)          \
  X(vkCmdCopyImage)                  \
  X(vkCmdFillBuffer)                 \
  X(vkCmdClearColorImage)            \
  X(vkCmdWriteTimestamp)             \
  X(vkCmdResetQueryPool)             \
  X(vkCreateQueryPool)               \
  X(vkDestroyQueryPool)              \
  X(vkCmdCopyQueryPoolResults)       \
  X(vkCreateSwapchainKHR)            \
  X(vkDestroySwapchainKHR)           \
  X(vkGetSwapchainImagesKHR)         \
  X(vkAcquireNextImageKHR)           \
  X(vkQueuePresentKHR)

struct VkFns {
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define ZARN_DECLARE(name) PFN_##name name = nullptr;
  ZARN_VK_GLOBAL_FUNCS(ZARN_DECLARE)
  ZARN_VK_INSTANCE_FUNCS(ZARN_DECLARE)
  ZARN_VK_DEVICE_FUNCS(ZARN_DECLARE)
#undef ZARN_DECLARE
};

// Opens libvulkan.so.1 once per process. Null, with why in `why`, when it is absent.
const VkFns* vk_loader(std::string* why = nullptr);

// Fills the instance-level entries of `fns` for `instance`.
void vk_load_instance(VkFns& fns, VkInstance instance);
// Fills the device-level entries of `fns` for `device`.
void vk_load_device(VkFns& fns, VkDevice device);

// Places where tests can force a Vulkan result, to reach the failure paths that a healthy
// driver never takes.
enum class FaultSite : uint8_t {
  CreateDevice,
  CreateBuffer,
  CreateImage,
  CreatePipeline,
  CreateShaderModule,
  Submit,
  AcquireImage,
  AllocateCommandBuffer,
  Count,
};

// The next `times` calls at `site` return `result` instead of calling Vulkan.
void inject_fault(FaultSite site, VkResult result, int times = 1);
void clear_faults();
// Returns the forced result at `site` when one is armed (consuming it), else VK_SUCCESS.
VkResult take_fault(FaultSite site);

const char* vk_result_name(VkResult r);

}  // namespace zarn::gpu
