/*
 * Builds a render pipeline by linking two precompiled parts, the vertex stage with its
 * rasterization state and the fragment stage with its multisample state, so pipelines that differ
 * only in formats, blending or vertex input share the compiled stages. create_linked_pipeline asks
 * stage_library for each part, which finds it in the shader module's cache by key and layout or
 * has make_library compile it. The cache list is guarded by the module's lock, the compiling by a
 * once flag per slot. When a part cannot be had, the caller gets an empty result and can compile
 * the pipeline whole.
 */
#include "zarn/src/gpu/pipeline_library.h"

#include <cstdint>
#include <string>

namespace zarn::gpu {

PipelineLibraryObj::~PipelineLibraryObj() {
  if (pipeline) device->fns.vkDestroyPipeline(device->device, pipeline, nullptr);
}

namespace {

void append_bytes(std::string& key, const void* p, size_t n) { key.append(static_cast<const char*>(p), n); }

template <class T>
void append(std::string& key, const T& v) {
  // Copies the raw bytes, padding included, so use it only for types without padding; otherwise
  // equal states could give different keys and miss the cache.
  append_bytes(key, &v, sizeof v);
}

// What decides a stage's code: the entry, whose handle is unique within the module that holds
// the cache, and its constants.
std::string stage_key(const VkPipelineShaderStageCreateInfo& stage) {
  std::string key;
  append(key, stage.module);
  if (const VkSpecializationInfo* s = stage.pSpecializationInfo) {
    // The map entries go in with the data because the same bytes under other constant ids make
    // different code. With one constant the key is 8 bytes of handle, 16 of map entry on a 64-bit
    // build and 4 of data, 28 in all.
    for (uint32_t i = 0; i < s->mapEntryCount; ++i) append(key, s->pMapEntries[i]);
    append_bytes(key, s->pData, s->dataSize);
  }
  return key;
}

std::string pre_rasterization_key(const VkGraphicsPipelineCreateInfo& ci) {
  // The prefix separates these keys from the fragment keys, as one module may hold both stages in
  // the same list. make_library passes on the whole rasterization state, so a further field that
  // pipelines set differently must be added here, or they would share a library built for another
  // state.
  std::string key = "pre " + stage_key(ci.pStages[0]);
  const VkPipelineRasterizationStateCreateInfo& rs = *ci.pRasterizationState;
  append(key, rs.polygonMode);
  append(key, rs.cullMode);
  append(key, rs.frontFace);
  append(key, rs.lineWidth);
  return key;
}

// The same rule holds here for the multisample state: what varies between pipelines has to be in
// the key.
std::string fragment_key(const VkGraphicsPipelineCreateInfo& ci) {
  std::string key = "fragment " + stage_key(ci.pStages[1]);
  const VkPipelineMultisampleStateCreateInfo& ms = *ci.pMultisampleState;
  append(key, ms.rasterizationSamples);
  append(key, ms.alphaToCoverageEnable);
  if (ms.pSampleMask) append(key, *ms.pSampleMask);
  return key;
}

// Libraries are made without the target formats, so one serves every format.
std::shared_ptr<PipelineLibraryObj> make_library(const Device& device, const VkGraphicsPipelineCreateInfo& whole,
                                                 VkGraphicsPipelineLibraryFlagsEXT part) {
  // Left without formats on purpose; the final link supplies them.
  auto rendering = vk_struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  auto parts = vk_struct<VkGraphicsPipelineLibraryCreateInfoEXT>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_LIBRARY_CREATE_INFO_EXT);
  parts.flags = part;
  parts.pNext = &rendering;
  // lavapipe reads it for a fragment stage even without a depth attachment: every test off.
  auto depth = vk_struct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  auto ci = vk_struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  ci.pNext = &parts;
  ci.flags = VK_PIPELINE_CREATE_LIBRARY_BIT_KHR;
  ci.layout = whole.layout;
  ci.stageCount = 1;
  ci.pDynamicState = whole.pDynamicState;
  // Each part is given only the state that belongs to it. The stage index is fixed, vertex at 0
  // and fragment at 1, which create_linked_pipeline ensures by requiring two stages.
  if (part == VK_GRAPHICS_PIPELINE_LIBRARY_PRE_RASTERIZATION_SHADERS_BIT_EXT) {
    ci.pStages = &whole.pStages[0];
    ci.pViewportState = whole.pViewportState;
    ci.pRasterizationState = whole.pRasterizationState;
  } else {
    ci.pStages = &whole.pStages[1];
    ci.pMultisampleState = whole.pMultisampleState;
    ci.pDepthStencilState = &depth;
  }
  auto lib = std::make_shared<PipelineLibraryObj>();
  lib->device = device;
  if (device->fns.vkCreateGraphicsPipelines(device->device, VK_NULL_HANDLE, 1, &ci, nullptr, &lib->pipeline) !=
      VK_SUCCESS) {
    lib->pipeline = VK_NULL_HANDLE;
    return nullptr;
  }
  return lib;
}

// The module's library for `key` and `layout`, made here by the first pipeline to ask.
std::shared_ptr<PipelineLibraryObj> stage_library(const Device& device, ShaderModuleObj& module, std::string key,
                                                  const PipelineLayout& layout,
                                                  const VkGraphicsPipelineCreateInfo& whole,
                                                  VkGraphicsPipelineLibraryFlagsEXT part) {
  // Holding the slot by shared pointer keeps it alive after the lock is released, even if another
  // thread removes it from the list meanwhile.
  std::shared_ptr<StageLibrary> slot;
  {
    std::lock_guard g(module.library_lock);
    // A layout that died may come back at the same address: its libraries go with it.
    std::erase_if(module.libraries, [](const std::shared_ptr<StageLibrary>& s) { return s->layout.expired(); });
    for (const std::shared_ptr<StageLibrary>& s : module.libraries)
      if (s->key == key && s->layout.lock() == layout) slot = s;
    if (!slot) {
      slot = std::make_shared<StageLibrary>();
      slot->key = std::move(key);
      slot->layout = layout;
      module.libraries.push_back(slot);
    }
  }
  // Pipelines made at once on several threads wait here for the one that compiles the stage.
  std::call_once(slot->made, [&] { slot->library = make_library(device, whole, part); });
  return slot->library;
}

}  // namespace

std::optional<VkResult> create_linked_pipeline(const Device& device, const VkGraphicsPipelineCreateInfo& whole,
                                               const LinkedStages& stages, RenderPipelineObj& out) {
  // Linking needs device support, both stages and the rendering info at the head of the chain,
  // because that structure is copied below.
  const auto* next = static_cast<const VkBaseInStructure*>(whole.pNext);
  if (!device->pipeline_libraries || whole.stageCount != 2 || !next ||
      next->sType != VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO)
    return std::nullopt;
  std::shared_ptr<PipelineLibraryObj> pre =
      stage_library(device, stages.vertex_module, pre_rasterization_key(whole), stages.layout, whole,
                    VK_GRAPHICS_PIPELINE_LIBRARY_PRE_RASTERIZATION_SHADERS_BIT_EXT);
  if (!pre) return std::nullopt;
  std::shared_ptr<PipelineLibraryObj> fragment =
      stage_library(device, stages.fragment_module, fragment_key(whole), stages.layout, whole,
                    VK_GRAPHICS_PIPELINE_LIBRARY_FRAGMENT_SHADER_BIT_EXT);
  if (!fragment) return std::nullopt;

  // The pipeline itself holds the vertex input and the output: formats, blending.
  const VkPipeline libraries[2] = {pre->pipeline, fragment->pipeline};
  auto linked = vk_struct<VkPipelineLibraryCreateInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_LIBRARY_CREATE_INFO_KHR);
  linked.libraryCount = 2;
  linked.pLibraries = libraries;
  auto parts = vk_struct<VkGraphicsPipelineLibraryCreateInfoEXT>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_LIBRARY_CREATE_INFO_EXT);
  parts.flags = VK_GRAPHICS_PIPELINE_LIBRARY_VERTEX_INPUT_INTERFACE_BIT_EXT |
                VK_GRAPHICS_PIPELINE_LIBRARY_FRAGMENT_OUTPUT_INTERFACE_BIT_EXT;
  parts.pNext = &linked;
  // The chain becomes create info, rendering, parts, libraries. The copy's own pNext is
  // overwritten, so anything chained behind the original rendering info would not carry over.
  VkPipelineRenderingCreateInfo rendering = *static_cast<const VkPipelineRenderingCreateInfo*>(whole.pNext);
  rendering.pNext = &parts;
  // The copy keeps the vertex input, input assembly, multisample, blend and dynamic state and the
  // layout. What the two libraries already contain is cleared below.
  VkGraphicsPipelineCreateInfo ci = whole;
  ci.pNext = &rendering;
  ci.stageCount = 0;
  ci.pStages = nullptr;
  ci.pViewportState = nullptr;
  ci.pRasterizationState = nullptr;
  ci.pDepthStencilState = nullptr;
  const VkResult r = device->fns.vkCreateGraphicsPipelines(device->device, VK_NULL_HANDLE, 1, &ci, nullptr, &out.pipeline);
  // The pipeline shares ownership of its libraries, so they outlive their removal from a module's
  // cache for as long as it exists.
  if (r == VK_SUCCESS) out.libraries = {std::move(pre), std::move(fragment)};
  return r;
}

}  // namespace zarn::gpu
