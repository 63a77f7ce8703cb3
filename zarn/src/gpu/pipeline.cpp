/*
 * Builds the Vulkan objects that drawing needs, from bind group layouts up to render pipelines,
 * and destroys them with their owners. Each create function returns an object even when it fails:
 * the failure is reported on the device, and the object stays without the handle a later step
 * needs. Pipeline layouts check their group layouts this way, and render pipelines check their
 * layout and shader entries, so one failure carries down the chain. Descriptors are translated by
 * the small mapping functions, and a render pipeline is first tried as a link of cached stage
 * libraries, then compiled whole.
 */
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/objects.h"
#include "zarn/src/gpu/pipeline_library.h"

#include <cstring>

#include "zarn-base/src/log.h"

namespace zarn::gpu {

BindGroupLayoutObj::~BindGroupLayoutObj() {
  if (layout) device->fns.vkDestroyDescriptorSetLayout(device->device, layout, nullptr);
}
// Destroying the pool also frees the one set allocated from it, so the set is not freed by itself.
BindGroupObj::~BindGroupObj() {
  if (pool) device->fns.vkDestroyDescriptorPool(device->device, pool, nullptr);
}
PipelineLayoutObj::~PipelineLayoutObj() {
  if (layout) device->fns.vkDestroyPipelineLayout(device->device, layout, nullptr);
}
// Entries whose creation failed stay in the list with a null module and are skipped here.
ShaderModuleObj::~ShaderModuleObj() {
  for (Entry& e : entries)
    if (e.module) device->fns.vkDestroyShaderModule(device->device, e.module, nullptr);
}
// The body runs before the members are destroyed, so a linked pipeline goes before its references
// to the stage libraries do.
RenderPipelineObj::~RenderPipelineObj() {
  if (pipeline) device->fns.vkDestroyPipeline(device->device, pipeline, nullptr);
}

namespace {

// Translates bit by bit because the two sets of flags need not share values; bits other than these
// three are dropped. Vertex and fragment together give 0x1 | 0x10 = 0x11.
VkShaderStageFlags stages(uint32_t v) {
  VkShaderStageFlags r = 0;
  if (v & kStageVertex) r |= VK_SHADER_STAGE_VERTEX_BIT;
  if (v & kStageFragment) r |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if (v & kStageCompute) r |= VK_SHADER_STAGE_COMPUTE_BIT;
  return r;
}

// The layout, the pool sizes and the descriptor writes all take their type from here, which keeps
// the three in agreement as Vulkan requires. What is neither a buffer nor a texture counts as a
// sampler, so a new kind of binding needs its own branch before the last return.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& e) {
  if (auto* b = std::get_if<BufferBindingLayout>(&e.type)) {
    if (b->type == BufferBindingType::Uniform)
      return b->has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    return b->has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  }
  if (std::holds_alternative<TextureBindingLayout>(e.type)) return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  return VK_DESCRIPTOR_TYPE_SAMPLER;
}

VkFormat vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
    case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
    case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new format is not handled.
  return VK_FORMAT_UNDEFINED;
}

VkBlendFactor blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::Src: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDst: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::Src1: return VK_BLEND_FACTOR_SRC1_COLOR;
    case BlendFactor::OneMinusSrc1: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case BlendFactor::Src1Alpha: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case BlendFactor::OneMinusSrc1Alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
  }
  return VK_BLEND_FACTOR_ONE;
}

// True when either factor reads the fragment shader's second colour output. Vulkan allows these
// factors only with the dual-source feature, so create_render_pipeline asks this of the colour and
// the alpha part of each blended target.
bool uses_src1(const BlendComponent& c) {
  auto is1 = [](BlendFactor f) {
    return f == BlendFactor::Src1 || f == BlendFactor::OneMinusSrc1 || f == BlendFactor::Src1Alpha ||
           f == BlendFactor::OneMinusSrc1Alpha;
  };
  return is1(c.src) || is1(c.dst);
}

VkBlendOp blend_op(BlendOperation o) {
  switch (o) {
    case BlendOperation::Add: return VK_BLEND_OP_ADD;
    case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperation::Min: return VK_BLEND_OP_MIN;
    case BlendOperation::Max: return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

VkPrimitiveTopology topology(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  }
  return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Specialization data: every constant is 4 bytes (VkBool32 for booleans).
struct Specialization {
  // `info` points into `map` and `data`, so this object must stay in place, unchanged, until the
  // pipeline has been created.
  std::vector<VkSpecializationMapEntry> map;
  std::vector<uint32_t> data;
  VkSpecializationInfo info{};
  // Packs the constants one after another and returns null when there are none, which Vulkan takes
  // as no specialization. Call it once per object, since it appends. For constant 0 = true and
  // constant 7 = a 4-byte 5, the map is {0, 0, 4}, {7, 4, 4}, the data is {1, 5} and dataSize is
  // 8.
  const VkSpecializationInfo* build(const std::vector<PipelineConstant>& constants) {
    if (constants.empty()) return nullptr;
    for (const PipelineConstant& c : constants) {
      uint32_t word = 0;
      std::visit(
          [&](auto v) {
            using T = decltype(v);
            // A bool is usually a single byte, so copying 4 bytes from it would read past it; it
            // is widened to a VkBool32 instead. The other alternatives are copied bit for bit and
            // must be 4 bytes wide.
            if constexpr (std::is_same_v<T, bool>)
              word = v ? 1u : 0u;
            else
              std::memcpy(&word, &v, 4);
          },
          c.value);
      // The offset is taken before the word is pushed, so it names the place the word is about to
      // get.
      map.push_back({c.id, static_cast<uint32_t>(data.size() * 4), 4});
      data.push_back(word);
    }
    // The pointers are taken only after the loop, because growing the vectors may move their
    // storage.
    info.mapEntryCount = static_cast<uint32_t>(map.size());
    info.pMapEntries = map.data();
    info.dataSize = data.size() * 4;
    info.pData = data.data();
    return &info;
  }
};

// Matches both name and stage, and passes over entries without a Vulkan module. A module with one
// refused entry can therefore still serve pipelines that use its other entries. The result points
// into the module's own list and lives no longer than that.
const ShaderModuleObj::Entry* find_entry(const ShaderModule& m, const std::string& name, ShaderStage stage) {
  if (!m) return nullptr;
  for (const ShaderModuleObj::Entry& e : m->entries)
    if (e.name == name && e.stage == stage && e.module) return &e;
  return nullptr;
}

}  // namespace

BindGroupLayout create_bind_group_layout(const Device& device, const BindGroupLayoutDescriptor& desc) {
  auto l = std::make_shared<BindGroupLayoutObj>();
  l->device = device;
  l->label = desc.label;
  // The entries are kept because create_bind_group sizes its pool and checks its bindings against
  // them.
  l->entries = desc.entries;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const BindGroupLayoutEntry& e : desc.entries) {
    VkDescriptorSetLayoutBinding b{};
    b.binding = e.binding;
    b.descriptorType = descriptor_type(e);
    b.descriptorCount = 1;
    b.stageFlags = stages(e.visibility);
    bindings.push_back(b);
  }
  auto ci = vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  ci.bindingCount = static_cast<uint32_t>(bindings.size());
  ci.pBindings = bindings.data();
  VkResult r = device->fns.vkCreateDescriptorSetLayout(device->device, &ci, nullptr, &l->layout);
  if (r != VK_SUCCESS) {
    // Null marks the layout as unusable; create_bind_group and create_pipeline_layout both test
    // for it.
    l->layout = VK_NULL_HANDLE;
    report_vk(*device, r, "vkCreateDescriptorSetLayout");
  }
  return l;
}

// Makes a pool, allocates one set from it, turns the entries into writes and submits them
// together. `g->set` is assigned only at the very end, so a group that fails on the way never
// exposes a half-written set.
BindGroup create_bind_group(const Device& device, const BindGroupDescriptor& desc) {
  auto g = std::make_shared<BindGroupObj>();
  g->device = device;
  g->layout = desc.layout;
  g->entries = desc.entries;
  DeviceObj& d = *device;
  if (!desc.layout || !desc.layout->layout) {
    report_error(d, ErrorType::Validation, "bind group \"" + desc.label + "\" has an invalid layout");
    return g;
  }
  // One small pool per group: groups are few and long-lived.
  std::vector<VkDescriptorPoolSize> sizes;
  // Each binding adds its own size of 1, even when a type repeats, as Vulkan adds up sizes of the
  // same type: two uniform buffers and a sampler give three entries and room for all three. The
  // dynamic buffers are counted because binding the set takes one offset for each.
  for (const BindGroupLayoutEntry& e : desc.layout->entries) {
    sizes.push_back({descriptor_type(e), 1});
    if (auto* b = std::get_if<BufferBindingLayout>(&e.type); b && b->has_dynamic_offset) ++g->dynamic_count;
  }
  auto pci = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  pci.maxSets = 1;
  pci.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pci.pPoolSizes = sizes.data();
  VkResult r = d.fns.vkCreateDescriptorPool(d.device, &pci, nullptr, &g->pool);
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (r == VK_SUCCESS) {
    auto ai = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    ai.descriptorPool = g->pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &desc.layout->layout;
    r = d.fns.vkAllocateDescriptorSets(d.device, &ai, &set);
  }
  // A failed pool creation skips the allocation and arrives here as well, so the report names the
  // allocation in both cases.
  if (r != VK_SUCCESS) {
    report_vk(d, r, "vkAllocateDescriptorSets");
    return g;
  }
  // Only the counts are compared here; whether each binding number exists in the layout is checked
  // in the loop.
  if (desc.entries.size() != desc.layout->entries.size()) {
    report_error(d, ErrorType::Validation, "bind group \"" + desc.label + "\" does not match its layout");
    return g;
  }
  std::vector<VkWriteDescriptorSet> writes;
  // Both arrays get their full size up front because the writes keep pointers to their elements
  // until vkUpdateDescriptorSets; growing them in the loop could leave those pointers dangling.
  // Entry i uses slot i of one array and leaves the other's unused.
  std::vector<VkDescriptorBufferInfo> buffers(desc.entries.size());
  std::vector<VkDescriptorImageInfo> images(desc.entries.size());
  for (size_t i = 0; i < desc.entries.size(); ++i) {
    const BindGroupEntry& e = desc.entries[i];
    const BindGroupLayoutEntry* le = nullptr;
    for (const BindGroupLayoutEntry& x : desc.layout->entries)
      if (x.binding == e.binding) le = &x;
    if (!le) {
      report_error(d, ErrorType::Validation, "bind group \"" + desc.label + "\": binding " +
                                                 std::to_string(e.binding) + " is not in the layout");
      return g;
    }
    auto w = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.dstBinding = e.binding;
    w.descriptorCount = 1;
    w.descriptorType = descriptor_type(*le);
    if (auto* b = std::get_if<BufferBinding>(&e.resource)) {
      if (!b->buffer || !b->buffer->valid() || b->offset + b->size > b->buffer->size) {
        report_error(d, ErrorType::Validation, "bind group \"" + desc.label + "\": bad buffer binding");
        return g;
      }
      // A size of 0 means the rest of the buffer from the offset. Vulkan does not accept a range
      // of zero and has VK_WHOLE_SIZE for this.
      buffers[i] = {b->buffer->buffer, b->offset, b->size ? b->size : VK_WHOLE_SIZE};
      w.pBufferInfo = &buffers[i];
    } else if (auto* v = std::get_if<TextureView>(&e.resource)) {
      if (!*v || !(*v)->valid()) {
        report_error(d, ErrorType::Validation, "bind group \"" + desc.label + "\": invalid texture view");
        return g;
      }
      // Textures and samplers are separate bindings, so the sampler stays null. The layout is a
      // promise: the image must be in SHADER_READ_ONLY_OPTIMAL whenever a shader reads it through
      // this group.
      images[i] = {VK_NULL_HANDLE, (*v)->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      w.pImageInfo = &images[i];
    } else {
      const Sampler& s = std::get<Sampler>(e.resource);
      images[i] = {s ? s->sampler : VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
      w.pImageInfo = &images[i];
    }
    writes.push_back(w);
  }
  d.fns.vkUpdateDescriptorSets(d.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  g->set = set;
  return g;
}

// The position in `bind_group_layouts` becomes the set number in the shaders, so the order
// matters: the layout at index 1 is set 1. One invalid group stops the whole creation, since
// leaving it out would shift the numbers of those after it.
PipelineLayout create_pipeline_layout(const Device& device, const PipelineLayoutDescriptor& desc) {
  auto l = std::make_shared<PipelineLayoutObj>();
  l->device = device;
  l->groups = desc.bind_group_layouts;
  std::vector<VkDescriptorSetLayout> sets;
  for (const BindGroupLayout& g : desc.bind_group_layouts) {
    if (!g || !g->layout) {
      report_error(*device, ErrorType::Validation, "pipeline layout \"" + desc.label + "\" names an invalid group");
      return l;
    }
    sets.push_back(g->layout);
  }
  auto ci = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  ci.setLayoutCount = static_cast<uint32_t>(sets.size());
  ci.pSetLayouts = sets.data();
  VkResult r = device->fns.vkCreatePipelineLayout(device->device, &ci, nullptr, &l->layout);
  if (r != VK_SUCCESS) {
    l->layout = VK_NULL_HANDLE;
    report_vk(*device, r, "vkCreatePipelineLayout");
  }
  return l;
}

// Makes one Vulkan module per entry, so each entry has its own SPIR-V and its own handle. A
// failure marks the whole module invalid but does not stop the loop, and the failed entry is still
// added, with a null handle.
ShaderModule create_shader_module(const Device& device, const ShaderModuleDescriptor& desc) {
  auto m = std::make_shared<ShaderModuleObj>();
  m->device = device;
  m->label = desc.label;
  for (const ShaderEntry& e : desc.entries) {
    ShaderModuleObj::Entry out{e.name, e.stage, VK_NULL_HANDLE};
    auto ci = vk_struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes while `spirv` holds 32-bit words: 5 words give 20.
    ci.codeSize = e.spirv.size() * 4;
    ci.pCode = e.spirv.data();
    // A result other than success from take_fault stands in for the driver's and skips the real
    // call, so the failure path below runs as it would for a driver error.
    VkResult r = take_fault(FaultSite::CreateShaderModule);
    // A SPIR-V module opens with a five-word header whose first word is the magic number. Checking
    // this first keeps an empty or foreign blob from reaching the driver. The result code is
    // borrowed so that this case is reported as a validation error, like a driver's own refusal
    // with that code.
    if (r == VK_SUCCESS && (e.spirv.size() < 5 || e.spirv[0] != 0x07230203u)) r = VK_ERROR_INVALID_SHADER_NV;
    if (r == VK_SUCCESS) r = device->fns.vkCreateShaderModule(device->device, &ci, nullptr, &out.module);
    if (r != VK_SUCCESS) {
      out.module = VK_NULL_HANDLE;
      m->valid = false;
      if (r == VK_ERROR_INVALID_SHADER_NV)
        report_error(*device, ErrorType::Validation,
                     "shader module \"" + desc.label + "\": entry " + e.name + " is not valid SPIR-V");
      else
        report_vk(*device, r, "vkCreateShaderModule");
    }
    m->entries.push_back(std::move(out));
  }
  return m;
}

// Checks the layout and entry points, fills the fixed-function state on the stack, then creates
// the pipeline. The create info points at these locals, so all of them must live until the last
// Vulkan call. The result is never null; a refused pipeline carries no handle.
RenderPipeline create_render_pipeline(const Device& device, const RenderPipelineDescriptor& desc) {
  auto p = std::make_shared<RenderPipelineObj>();
  p->device = device;
  p->label = desc.label;
  p->layout = desc.layout;
  // The copy is made before the first check, so render_pipeline_descriptor works for a refused
  // pipeline too.
  p->desc = std::make_shared<const RenderPipelineDescriptor>(desc);
  DeviceObj& d = *device;
  // Returns the same object, still without a pipeline, so callers get the label, device and
  // descriptor along with the reported reason.
  auto fail = [&](const std::string& why) {
    report_error(d, ErrorType::Validation, "render pipeline \"" + desc.label + "\": " + why);
    return p;
  };
  if (!desc.layout || !desc.layout->layout) return fail("invalid layout");
  const ShaderModuleObj::Entry* vs = find_entry(desc.vertex.module, desc.vertex.entry_point, kStageVertex);
  if (!vs) return fail("no vertex entry point " + desc.vertex.entry_point);
  const ShaderModuleObj::Entry* fs = nullptr;
  if (desc.fragment) {
    fs = find_entry(desc.fragment->module, desc.fragment->entry_point, kStageFragment);
    if (!fs) return fail("no fragment entry point " + desc.fragment->entry_point);
  }

  // Declared at function level, not inside the `if` below, because the stages point to their data
  // until the pipeline is made.
  Specialization vspec, fspec;
  VkPipelineShaderStageCreateInfo st[2]{};
  st[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  st[0].module = vs->module;
  // The entry's own name serves only find_entry. Inside its SPIR-V, every entry point must be
  // called "main".
  st[0].pName = "main";
  st[0].pSpecializationInfo = vspec.build(desc.vertex.constants);
  uint32_t stage_count = 1;
  if (fs) {
    st[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    st[1].module = fs->module;
    st[1].pName = "main";
    st[1].pSpecializationInfo = fspec.build(desc.fragment->constants);
    stage_count = 2;
  }

  std::vector<VkVertexInputBindingDescription> vb;
  std::vector<VkVertexInputAttributeDescription> va;
  // The index of a buffer is its Vulkan binding number, and its attributes refer back to it. A
  // Float32x2 at location 2 and offset 8 in buffer 1 becomes {2, 1, VK_FORMAT_R32G32_SFLOAT, 8}.
  for (uint32_t i = 0; i < desc.vertex.buffers.size(); ++i) {
    const VertexBufferLayout& l = desc.vertex.buffers[i];
    vb.push_back({i, static_cast<uint32_t>(l.array_stride),
                  l.step_mode == VertexStepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    for (const VertexAttribute& a : l.attributes)
      va.push_back({a.location, i, vertex_format(a.format), static_cast<uint32_t>(a.offset)});
  }
  auto vi = vk_struct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  vi.vertexBindingDescriptionCount = static_cast<uint32_t>(vb.size());
  vi.pVertexBindingDescriptions = vb.data();
  vi.vertexAttributeDescriptionCount = static_cast<uint32_t>(va.size());
  vi.pVertexAttributeDescriptions = va.data();

  auto ia = vk_struct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  ia.topology = topology(desc.topology);
  auto vp = vk_struct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  // Only the counts are fixed here. The rectangles are dynamic state, so they must be set while
  // recording, before a draw, and a resize needs no new pipeline.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  auto rs = vk_struct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = desc.cull_mode == CullMode::None    ? VK_CULL_MODE_NONE
                : desc.cull_mode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                    : VK_CULL_MODE_BACK_BIT;
  rs.frontFace = desc.front_face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  rs.lineWidth = 1.0f;
  auto ms = vk_struct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  // Vulkan's sample count bits have the value of the count itself, 4 for VK_SAMPLE_COUNT_4_BIT, so
  // the cast holds for powers of two up to 64.
  ms.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.sample_count);
  // Vulkan takes the mask by pointer, hence the named copy. One 32-bit word covers up to 32
  // samples.
  VkSampleMask mask = desc.sample_mask;
  ms.pSampleMask = &mask;
  ms.alphaToCoverageEnable = desc.alpha_to_coverage;

  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> formats;
  // Blend state, Vulkan format and recorded format are added together for each target, so index i
  // means colour attachment i in all three lists. Without a fragment stage the lists stay empty.
  if (desc.fragment) {
    for (const ColorTargetState& t : desc.fragment->targets) {
      VkPipelineColorBlendAttachmentState b{};
      // Without a blend state blending stays off, and the shader's output replaces the target's
      // value in the channels of the write mask.
      if (t.blend) {
        if ((uses_src1(t.blend->color) || uses_src1(t.blend->alpha)) &&
            !(d.features & kFeatureDualSourceBlending))
          return fail("dual-source blending needs the dual-source feature");
        b.blendEnable = VK_TRUE;
        b.srcColorBlendFactor = blend_factor(t.blend->color.src);
        b.dstColorBlendFactor = blend_factor(t.blend->color.dst);
        b.colorBlendOp = blend_op(t.blend->color.op);
        b.srcAlphaBlendFactor = blend_factor(t.blend->alpha.src);
        b.dstAlphaBlendFactor = blend_factor(t.blend->alpha.dst);
        b.alphaBlendOp = blend_op(t.blend->alpha.op);
      }
      b.colorWriteMask = t.write_mask;  // the same bit order as Vulkan's
      blends.push_back(b);
      formats.push_back(to_vk(t.format));
      p->target_formats.push_back(t.format);
    }
  }
  auto cb = vk_struct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  cb.attachmentCount = static_cast<uint32_t>(blends.size());
  cb.pAttachments = blends.data();
  VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  auto ds = vk_struct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  ds.dynamicStateCount = 2;
  ds.pDynamicStates = dyn;
  // The formats take the place of a render pass, as dynamic rendering has it. This structure must
  // come first in the pNext chain, since create_linked_pipeline looks for it there and otherwise
  // declines to link.
  auto ri = vk_struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  ri.colorAttachmentCount = static_cast<uint32_t>(formats.size());
  ri.pColorAttachmentFormats = formats.data();

  auto ci = vk_struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  ci.pNext = &ri;
  ci.stageCount = stage_count;
  ci.pStages = st;
  ci.pVertexInputState = &vi;
  ci.pInputAssemblyState = &ia;
  ci.pViewportState = &vp;
  ci.pRasterizationState = &rs;
  ci.pMultisampleState = &ms;
  ci.pColorBlendState = &cb;
  ci.pDynamicState = &ds;
  ci.layout = desc.layout->layout;
  VkResult r = take_fault(FaultSite::CreatePipeline);
  if (r == VK_SUCCESS) {
    // Empty means linking did not apply, a value is the result of the link. Either an empty or a
    // failed attempt falls through to compiling the whole pipeline, and only a failure of that is
    // reported. A vertex-only pipeline goes there directly.
    std::optional<VkResult> linked;
    // Both modules can be dereferenced because find_entry returned an entry from each.
    if (fs) linked = create_linked_pipeline(device, ci, {*desc.vertex.module, *desc.fragment->module, desc.layout}, *p);
    if (!linked || *linked != VK_SUCCESS)
      r = d.fns.vkCreateGraphicsPipelines(d.device, VK_NULL_HANDLE, 1, &ci, nullptr, &p->pipeline);
  }
  if (r != VK_SUCCESS) {
    p->pipeline = VK_NULL_HANDLE;
    report_vk(d, r, "vkCreateGraphicsPipelines");
  }
  return p;
}

// Ends in fatal for a null pipeline or one without a descriptor. The reference lives as long as
// the pipeline's stored copy.
const RenderPipelineDescriptor& render_pipeline_descriptor(const RenderPipeline& pipeline) {
  if (!pipeline || !pipeline->desc) fatal("render_pipeline_descriptor needs a pipeline made by create_render_pipeline");
  return *pipeline->desc;
}

// Unlike render_pipeline_descriptor, this and render_pipeline_valid do not test for null: the
// caller must hold a pipeline, though it may be a refused one.
const Device& render_pipeline_device(const RenderPipeline& pipeline) { return pipeline->device; }

bool render_pipeline_valid(const RenderPipeline& pipeline) { return pipeline->valid(); }

}  // namespace zarn::gpu
