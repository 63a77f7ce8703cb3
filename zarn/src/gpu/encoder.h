#pragma once
// Command encoders, render passes and copies. The encoder tracks the layout of every texture
// mip it touches and places the barriers; the queue joins its layouts to the previous ones.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/gpu/handles.h"

namespace zarn::gpu {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

struct LoadClear {
  Color color;
};
struct LoadKeep {};
using LoadOp = std::variant<LoadClear, LoadKeep>;

struct ColorAttachment {
  TextureView view;
  LoadOp load = LoadClear{};
  bool store = true;
};

struct TimestampWrites {
  QuerySet set;
  std::optional<uint32_t> beginning, end;
};

struct RenderPassDescriptor {
  std::string label;
  std::vector<ColorAttachment> color_attachments;
  std::optional<TimestampWrites> timestamps;
};

struct EncoderState;

struct CommandEncoder {
  std::shared_ptr<EncoderState> state;
};

struct SetPipelineCmd {
  RenderPipeline pipeline;
};
struct SetBindGroupCmd {
  uint32_t index;
  BindGroup group;
  std::vector<uint32_t> offsets;
};
struct SetVertexBufferCmd {
  uint32_t slot;
  Buffer buffer;
  uint64_t offset;
};
struct SetViewportCmd {
  float x, y, w, h, min_depth, max_depth;
};
struct SetScissorCmd {
  uint32_t x, y, w, h;
};
struct DrawCmd {
  uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
using PassCommand =
    std::variant<SetPipelineCmd, SetBindGroupCmd, SetVertexBufferCmd, SetViewportCmd, SetScissorCmd, DrawCmd>;

// A pass records its commands and encodes them at pass_end, once it knows every texture the
// pass reads, so that the layout barriers can go before the rendering begins.
struct RenderPass {
  std::shared_ptr<EncoderState> encoder;
  RenderPassDescriptor desc;
  std::vector<PassCommand> commands;
  bool ended = false;
};

CommandEncoder create_command_encoder(const Device& device, const std::string& label = {});

RenderPass begin_render_pass(CommandEncoder& encoder, const RenderPassDescriptor& desc);
void pass_set_pipeline(RenderPass& pass, const RenderPipeline& pipeline);
void pass_set_bind_group(RenderPass& pass, uint32_t index, const BindGroup& group,
                         std::span<const uint32_t> dynamic_offsets = {});
void pass_set_vertex_buffer(RenderPass& pass, uint32_t slot, const Buffer& buffer, uint64_t offset = 0);
void pass_set_viewport(RenderPass& pass, float x, float y, float w, float h, float min_depth = 0,
                       float max_depth = 1);
void pass_set_scissor(RenderPass& pass, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void pass_draw(RenderPass& pass, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex = 0,
               uint32_t first_instance = 0);
// Records the pass: barriers for every texture it names, then the commands.
void pass_end(RenderPass& pass);

struct BufferCopyLayout {
  Buffer buffer;
  uint64_t offset = 0;
  uint32_t bytes_per_row = 0;   // a multiple of 256
  uint32_t rows_per_image = 0;  // 0: the copy's height
};

struct TextureCopyPlace {
  Texture texture;
  uint32_t mip = 0;
  uint32_t x = 0, y = 0, z = 0;
};

void copy_buffer_to_buffer(CommandEncoder& enc, const Buffer& src, uint64_t src_offset, const Buffer& dst,
                           uint64_t dst_offset, uint64_t size);
void copy_buffer_to_texture(CommandEncoder& enc, const BufferCopyLayout& src, const TextureCopyPlace& dst,
                            uint32_t width, uint32_t height, uint32_t depth = 1);
void copy_texture_to_buffer(CommandEncoder& enc, const TextureCopyPlace& src, const BufferCopyLayout& dst,
                            uint32_t width, uint32_t height, uint32_t depth = 1);
// Starts the encoder's use of `texture` from the layout it is in now, so that the command
// buffer records its own transitions: submitted before anything else changes that layout, it
// takes no preamble command buffer (a CPU device runs each command buffer from a fresh state
// of some hundred kilobytes). Call it before the encoder's first use of `texture`; nothing for
// a texture whose contents are undefined.
void encoder_start_from_current_layout(CommandEncoder& enc, const Texture& texture);
// Leaves `texture`, a surface image, in the layout a present takes once this encoder's work is
// done: the present then submits no command buffer of its own. Nothing for another texture.
void encoder_ready_to_present(CommandEncoder& enc, const Texture& texture);
void copy_texture_to_texture(CommandEncoder& enc, const TextureCopyPlace& src, const TextureCopyPlace& dst,
                             uint32_t width, uint32_t height, uint32_t depth = 1);
// Writes the timestamps [first, first + count) as u64 values into `dst` at `offset`.
void resolve_query_set(CommandEncoder& enc, const QuerySet& set, uint32_t first, uint32_t count,
                       const Buffer& dst, uint64_t offset);

CommandBuffer encoder_finish(CommandEncoder& enc);

}  // namespace zarn::gpu
