/*
 * Records GPU work into Vulkan command buffers and submits it, working out image layout
 * transitions and barriers on the way. While recording, an encoder notes for each texture mip the
 * first layout its commands expect and the last one they leave; moves between those become
 * barriers in the recording itself. The move from a texture's real layout to that first one is
 * left to submission, which puts a preamble command buffer in front where one is needed and then
 * writes the final layouts back to the textures. Render pass calls are only listed until the pass
 * ends, because transitions must be recorded before rendering begins. Counts, layouts and waiting
 * callbacks shared between encoders are changed under the device lock.
 */
#include "zarn/src/gpu/encoder.h"

#include <cstring>
#include <map>
#include <set>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

// The handle is still set here only if the buffer was never submitted: queue_submit hands it to
// the submission and nulls it. Callbacks are queued on `ready` rather than called, since the
// device lock is held.
CommandBufferObj::~CommandBufferObj() {
  std::lock_guard g(device->lock);
  if (cb) device->fns.vkFreeCommandBuffers(device->device, device->pool, 1, &cb);
  // queue_submit has already lowered the buffers' counts, so lowering them again would take them
  // below zero.
  if (submitted) return;
  // Work that is never submitted never completes the mappings that waited for it.
  for (const Buffer& b : buffers)
    if (--b->pending_uses == 0)
      for (DoneCallback& done : b->deferred_maps) device->ready.push_back([done](bool) { done(false); });
  // The queued closures hold copies of the callbacks, so the originals can go. A buffer that
  // another unsubmitted command buffer still uses has a count above zero and keeps its waiting
  // maps.
  for (const Buffer& b : buffers)
    if (b->pending_uses == 0) b->deferred_maps.clear();
}

// Shared by the encoder and the render passes opened from it, so a pass can still be ended through
// its own reference.
struct EncoderState {
  Device device;
  CommandBuffer out;
  // Maps a texture and mip to its entry in `out->uses`. The raw pointer stays valid because that
  // entry holds a reference to the texture.
  std::map<std::pair<TextureObj*, uint32_t>, size_t> index;
  // Transitions queued by `need` and not yet recorded; they take effect only at the next
  // flush_barriers.
  std::vector<VkImageMemoryBarrier> barriers;
  // Buffers already counted for this encoder, so that each adds one to `pending_uses` however many
  // commands use it.
  std::set<BufferObj*> buffers;
  bool finished = false;
  bool pass_open = false;
};

namespace {

// Covers one mip and all its array layers, which is why layouts are tracked per mip and never per
// layer. The ignored queue families mean that no ownership transfer takes place.
VkImageMemoryBarrier image_barrier(VkImage image, uint32_t mip, VkImageLayout from, VkImageLayout to) {
  auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 1, 0, VK_REMAINING_ARRAY_LAYERS};
  return b;
}

// Every barrier is a full one: the layer favours being right over being fast, and the
// renderer's passes are few.
void flush_barriers(EncoderState& e) {
  // The memory barrier is recorded even when no image changes layout; it is what orders one buffer
  // copy after another. This has to run outside a rendering, as the queued layout transitions may
  // not be recorded inside one.
  auto mb = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
  mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  e.device->fns.vkCmdPipelineBarrier(e.out->cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr,
                                     static_cast<uint32_t>(e.barriers.size()), e.barriers.data());
  e.barriers.clear();
}

// Declares that the next command wants this mip in `layout`. Example: a mip first needed as
// TRANSFER_DST gets an entry with first and last both TRANSFER_DST and no barrier; needing it
// later as SHADER_READ_ONLY queues a move between the two and changes only `last`. Callers must
// flush before recording the command that relies on it.
void need(EncoderState& e, const Texture& t, uint32_t mip, VkImageLayout layout) {
  auto key = std::make_pair(t.get(), mip);
  auto it = e.index.find(key);
  if (it == e.index.end()) {
    e.index.emplace(key, e.out->uses.size());
    // The real layout can't be known yet, as other command buffers may be submitted before this
    // one. queue_submit compares it with `first` and adds the missing move.
    e.out->uses.push_back({t, mip, layout, layout});
    return;
  }
  CommandBufferObj::Use& u = e.out->uses[it->second];
  if (u.last != layout) {
    e.barriers.push_back(image_barrier(t->image, mip, u.last, layout));
    u.last = layout;
  }
}

// False after a failed allocation or once finished; the recording functions then return without an
// error of their own.
bool usable(EncoderState& e) { return e.out && e.out->cb && !e.finished; }

// Each buffer enters `out->buffers` once, which matches the single decrement made on submission or
// on destruction. The reference stored there also keeps the raw pointer in the set valid.
void keep_buffer(EncoderState& e, const Buffer& b) {
  if (!e.buffers.insert(b.get()).second) return;
  // The same count is changed by other encoders, by queue_submit and by the command buffer's
  // destructor, all under this lock.
  std::lock_guard g(e.device->lock);
  ++b->pending_uses;
  e.out->buffers.push_back(b);
}

}  // namespace

// Never returns null. If allocation fails, the encoder carries a null handle: recording does
// nothing, encoder_finish still returns an object, and queue_submit skips it.
CommandEncoder create_command_encoder(const Device& device, const std::string& label) {
  auto st = std::make_shared<EncoderState>();
  st->device = device;
  st->out = std::make_shared<CommandBufferObj>();
  st->out->device = device;
  st->out->label = label;
  DeviceObj& d = *device;
  std::lock_guard g(d.lock);
  auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  ai.commandPool = d.pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkResult r = d.fns.vkAllocateCommandBuffers(d.device, &ai, &st->out->cb);
  if (r != VK_SUCCESS) {
    st->out->cb = VK_NULL_HANDLE;
    return CommandEncoder{st};
  }
  auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  // One-time use fits the `submitted` flag, which keeps queue_submit from running a command buffer
  // a second time.
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  d.fns.vkBeginCommandBuffer(st->out->cb, &bi);
  return CommandEncoder{st};
}

// Records nothing in Vulkan: the descriptor is copied and the commands gather in the returned
// object until pass_end replays them.
RenderPass begin_render_pass(CommandEncoder& encoder, const RenderPassDescriptor& desc) {
  RenderPass p;
  p.encoder = encoder.state;
  p.desc = desc;
  if (encoder.state->pass_open)
    report_error(*encoder.state->device, ErrorType::Validation, "a render pass is open already");
  encoder.state->pass_open = true;
  return p;
}

// Neither validity nor target formats are looked at here; pass_end judges both when it replays the
// list.
void pass_set_pipeline(RenderPass& pass, const RenderPipeline& pipeline) {
  pass.commands.push_back(SetPipelineCmd{pipeline});
}
void pass_set_bind_group(RenderPass& pass, uint32_t index, const BindGroup& group,
                         std::span<const uint32_t> dynamic_offsets) {
  // The offsets are copied because the span refers to the caller's memory, which need not last
  // until pass_end.
  pass.commands.push_back(SetBindGroupCmd{index, group, {dynamic_offsets.begin(), dynamic_offsets.end()}});
}
void pass_set_vertex_buffer(RenderPass& pass, uint32_t slot, const Buffer& buffer, uint64_t offset) {
  pass.commands.push_back(SetVertexBufferCmd{slot, buffer, offset});
}
void pass_set_viewport(RenderPass& pass, float x, float y, float w, float h, float min_depth, float max_depth) {
  pass.commands.push_back(SetViewportCmd{x, y, w, h, min_depth, max_depth});
}
void pass_set_scissor(RenderPass& pass, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  pass.commands.push_back(SetScissorCmd{x, y, w, h});
}
void pass_draw(RenderPass& pass, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
               uint32_t first_instance) {
  pass.commands.push_back(DrawCmd{vertex_count, instance_count, first_vertex, first_instance});
}

// Goes over the commands twice. The first walk finds the textures and buffers they use, so that
// one flush before the rendering covers all transitions; the second replays them as Vulkan calls.
// A second call does nothing, and a bad attachment drops the whole pass.
void pass_end(RenderPass& pass) {
  if (pass.ended) return;
  pass.ended = true;
  EncoderState& e = *pass.encoder;
  e.pass_open = false;
  if (!usable(e)) return;
  DeviceObj& d = *e.device;
  const VkFns& f = d.fns;
  auto fail = [&](const std::string& why) {
    report_error(d, ErrorType::Validation, "render pass \"" + pass.desc.label + "\": " + why);
  };
  if (pass.desc.color_attachments.empty()) return fail("no colour attachment");

  std::vector<VkRenderingAttachmentInfo> atts;
  // Taken from the first attachment; they set the render area and the default viewport and
  // scissor.
  uint32_t width = 0, height = 0;
  // Compared as a list with a pipeline's target formats, so both the number and the order of the
  // attachments matter.
  std::vector<TextureFormat> formats;
  for (const ColorAttachment& a : pass.desc.color_attachments) {
    if (!a.view || !a.view->valid()) return fail("invalid attachment view");
    if (!(a.view->texture->desc.usage & kTextureRenderAttachment)) return fail("attachment lacks render usage");
    // Has to be asked before `need`, which adds the entry. When it is true, `need` has just
    // appended this attachment's entry, so `uses.back()` below is the right one.
    const bool first_use = !e.index.contains({a.view->texture.get(), a.view->base_mip});
    need(e, a.view->texture, a.view->base_mip, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // The rendering clears the whole of the first attachment's size, and only the view's first layer.
    const ColorAttachment& first_attachment = pass.desc.color_attachments.front();
    // The flag lets clear_new_objects skip zeroing this mip, so it may be set only if no texel is
    // left unwritten. Example: with a first attachment of 800x600, a second of 1024x1024 is
    // cleared only in its 800x600 corner and must still be zeroed.
    if (first_use && a.store && std::holds_alternative<LoadClear>(a.load) && a.view->texture->desc.depth_or_layers == 1 &&
        a.view->width == first_attachment.view->width && a.view->height == first_attachment.view->height)
      e.out->uses.back().cleared_whole = true;
    // Held until it can pass to the submission, since the GPU uses the view after this function
    // has returned.
    e.out->keep.push_back(a.view);
    auto ai = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    ai.imageView = a.view->view;
    ai.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if (auto* c = std::get_if<LoadClear>(&a.load)) {
      ai.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
      ai.clearValue.color.float32[0] = static_cast<float>(c->color.r);
      ai.clearValue.color.float32[1] = static_cast<float>(c->color.g);
      ai.clearValue.color.float32[2] = static_cast<float>(c->color.b);
      ai.clearValue.color.float32[3] = static_cast<float>(c->color.a);
    } else {
      ai.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    }
    ai.storeOp = a.store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    atts.push_back(ai);
    // Zero means that no attachment has been taken yet.
    if (width == 0) {
      width = a.view->width;
      height = a.view->height;
    }
    formats.push_back(a.view->format);
  }
  // Textures the pass samples must be readable before the rendering begins.
  for (const PassCommand& c : pass.commands) {
    // Each group set anywhere in the pass is prepared, even if no draw ends up using it, because
    // the transitions can't be added once the rendering has begun.
    if (auto* g = std::get_if<SetBindGroupCmd>(&c)) {
      if (!g->group) continue;
      e.out->keep.push_back(g->group);
      // Layouts are per mip, so a view with base mip 2 and three mips declares mips 2, 3 and 4 one
      // by one.
      for (const BindGroupEntry& be : g->group->entries)
        if (auto* v = std::get_if<TextureView>(&be.resource); v && *v && (*v)->valid())
          for (uint32_t m = 0; m < (*v)->mip_count; ++m)
            need(e, (*v)->texture, (*v)->base_mip + m, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        else if (auto* b = std::get_if<BufferBinding>(&be.resource); b && b->buffer)
          keep_buffer(e, b->buffer);
    } else if (auto* vb = std::get_if<SetVertexBufferCmd>(&c)) {
      if (vb->buffer) keep_buffer(e, vb->buffer);
    }
  }
  // Records the moves of attachments and sampled textures together and makes earlier writes
  // visible to the pass.
  flush_barriers(e);
  const std::optional<TimestampWrites>& ts = pass.desc.timestamps;
  // Without a set or its pool the pass still renders, just without timestamps.
  const bool ts_ok = ts && ts->set && ts->set->pool;
  if (ts_ok) {
    e.out->keep.push_back(ts->set);
    // A query must be reset before it is written, and a reset isn't allowed inside a rendering.
    // Both are therefore reset here, though the end one is written only after the rendering.
    for (std::optional<uint32_t> i : {ts->beginning, ts->end})
      if (i) f.vkCmdResetQueryPool(e.out->cb, ts->set->pool, *i, 1);
    if (ts->beginning)
      f.vkCmdWriteTimestamp(e.out->cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, ts->set->pool, *ts->beginning);
  }

  auto ri = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
  ri.renderArea = {{0, 0}, {width, height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = static_cast<uint32_t>(atts.size());
  ri.pColorAttachments = atts.data();
  f.vkCmdBeginRendering(e.out->cb, &ri);
  // Defaults for passes that set neither: the whole render area and the full depth range. Commands
  // in the list override them from that point on.
  VkViewport vp{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  VkRect2D sc{{0, 0}, {width, height}};
  f.vkCmdSetViewport(e.out->cb, 0, 1, &vp);
  f.vkCmdSetScissor(e.out->cb, 0, 1, &sc);

  RenderPipeline current;
  // What the pass last set at one group index. `dirty` means that it must be bound before the next
  // draw; binding waits until then because it needs the pipeline's layout, and a group may be set
  // before any pipeline.
  struct Bound {
    BindGroup group;
    std::vector<uint32_t> offsets;
    bool dirty = false;
  };
  // Starts with four slots and only ever grows, so `groups[0]` always exists.
  std::vector<Bound> groups(4);
  // Bad draws report once per pass, not once per draw, and this one flag serves both kinds of draw
  // error.
  bool reported = false;
  for (const PassCommand& c : pass.commands) {
    if (auto* p = std::get_if<SetPipelineCmd>(&c)) {
      current = p->pipeline;
      if (!current || !current->valid()) continue;
      // Clearing `current` makes the following draws fail their check; otherwise they would run
      // with whichever pipeline was bound before.
      if (current->target_formats != formats) {
        fail("pipeline \"" + current->label + "\" is for other target formats");
        current.reset();
        continue;
      }
      e.out->keep.push_back(current);
      f.vkCmdBindPipeline(e.out->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, current->pipeline);
      // The new pipeline may have a different layout, which can disturb sets bound under the old
      // one, so each group that is set gets bound again.
      for (Bound& b : groups) b.dirty = b.group != nullptr;
    } else if (auto* g = std::get_if<SetBindGroupCmd>(&c)) {
      // Index 5, for instance, grows the list to six slots; the new ones hold no group and count
      // as missing if a layout asks for them.
      if (g->index >= groups.size()) groups.resize(g->index + 1);
      groups[g->index] = Bound{g->group, g->offsets, true};
    } else if (auto* vb = std::get_if<SetVertexBufferCmd>(&c)) {
      if (!vb->buffer || !vb->buffer->valid()) continue;
      VkDeviceSize off = vb->offset;
      f.vkCmdBindVertexBuffers(e.out->cb, vb->slot, 1, &vb->buffer->buffer, &off);
    } else if (auto* v = std::get_if<SetViewportCmd>(&c)) {
      VkViewport x{v->x, v->y, v->w, v->h, v->min_depth, v->max_depth};
      f.vkCmdSetViewport(e.out->cb, 0, 1, &x);
    } else if (auto* s = std::get_if<SetScissorCmd>(&c)) {
      VkRect2D x{{static_cast<int32_t>(s->x), static_cast<int32_t>(s->y)}, {s->w, s->h}};
      f.vkCmdSetScissor(e.out->cb, 0, 1, &x);
    } else if (auto* dr = std::get_if<DrawCmd>(&c)) {
      if (!current || !current->valid()) {
        if (!reported) fail("draw without a valid pipeline");
        reported = true;
        continue;
      }
      bool ok = true;
      // Only the groups that the pipeline's layout declares are checked and bound. A missing or
      // invalid one skips this draw, and the pass goes on with its next command.
      for (size_t i = 0; i < current->layout->groups.size(); ++i) {
        // The reference needs something to refer to when `i` is past the end; `groups[0]` merely
        // fills in, and the next test rejects the draw before it is used.
        Bound& b = groups.size() > i ? groups[i] : groups[0];
        if (i >= groups.size() || !b.group || !b.group->valid()) {
          ok = false;
          break;
        }
        // Two draws with the same group bind it once. Setting it again, even with only other
        // dynamic offsets, marks it for another bind.
        if (b.dirty) {
          f.vkCmdBindDescriptorSets(e.out->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, current->layout->layout,
                                    static_cast<uint32_t>(i), 1, &b.group->set,
                                    static_cast<uint32_t>(b.offsets.size()), b.offsets.data());
          b.dirty = false;
        }
      }
      if (!ok) {
        if (!reported) fail("draw with a missing or invalid bind group");
        reported = true;
        continue;
      }
      f.vkCmdDraw(e.out->cb, dr->vertex_count, dr->instance_count, dr->first_vertex, dr->first_instance);
    }
  }
  f.vkCmdEndRendering(e.out->cb);
  // Written after the rendering has ended and at the bottom of the pipe, so that it is taken once
  // the pass's work is complete.
  if (ts_ok && ts->end)
    f.vkCmdWriteTimestamp(e.out->cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, ts->set->pool, *ts->end);
}

void copy_buffer_to_buffer(CommandEncoder& enc, const Buffer& src, uint64_t src_offset, const Buffer& dst,
                           uint64_t dst_offset, uint64_t size) {
  EncoderState& e = *enc.state;
  // A zero-sized copy returns before the checks, so it reports no error even with null buffers.
  if (!usable(e) || size == 0) return;
  DeviceObj& d = *e.device;
  if (!src || !dst || !src->valid() || !dst->valid() || src_offset + size > src->size ||
      dst_offset + size > dst->size || size % 4 || src_offset % 4 || dst_offset % 4) {
    report_error(d, ErrorType::Validation, "copy between buffers out of bounds or unaligned");
    return;
  }
  // Lets this copy see what earlier commands wrote, such as a previous copy into `src`.
  flush_barriers(e);
  VkBufferCopy r{src_offset, dst_offset, size};
  d.fns.vkCmdCopyBuffer(e.out->cb, src->buffer, dst->buffer, 1, &r);
  keep_buffer(e, src);
  keep_buffer(e, dst);
}

namespace {

// Checks a buffer and texture region for copies in either direction; the usage flags depend on the
// direction and are left to the callers. They have also turned away zero extents, so `depth - 1`
// below can't wrap.
bool check_layout(DeviceObj& d, const BufferCopyLayout& b, const TextureCopyPlace& t, uint32_t w, uint32_t h,
                  uint32_t depth) {
  auto bad = [&](const std::string& why) {
    report_error(d, ErrorType::Validation, "texture copy: " + why);
    return false;
  };
  if (!b.buffer || !b.buffer->valid() || !t.texture || !t.texture->valid()) return bad("invalid buffer or texture");
  const uint32_t texel = format_texel_size(t.texture->desc.format);
  // Stopping here also protects the remainder below and the division in `region` from a zero
  // divisor.
  if (texel == 0) return bad("a color format");
  if (b.bytes_per_row % 256 != 0) return bad("bytes per row must be a multiple of 256");
  // With the 256-byte rule, a row of 100 texels of 4 bytes takes 400 bytes and so needs at least
  // 512 bytes per row.
  if (b.bytes_per_row < w * texel) return bad("bytes per row shorter than a row");
  if (b.offset % texel) return bad("offset not a multiple of the texel size");
  const TextureDescriptor& td = t.texture->desc;
  // Each mip halves the size, down to 1 at the least: 300x5 at mip 3 is 37x1.
  const uint32_t mw = std::max(td.width >> t.mip, 1u), mh = std::max(td.height >> t.mip, 1u);
  if (t.mip >= td.mip_level_count || t.x + w > mw || t.y + h > mh || t.z + depth > td.depth_or_layers)
    return bad("region outside \"" + t.texture->label + "\"");
  // Zero rows per image means that the layers follow each other with no gap, `h` rows apart.
  const uint64_t rows = b.rows_per_image ? b.rows_per_image : h;
  // The last row counts only its texels, not its padding. Example: 100x10 texels of 4 bytes, two
  // layers, 512 bytes per row and offset 0 need 5120 for the first layer, 4608 for nine rows of
  // the second and 400 for the last row, 10128 in all.
  const uint64_t need = b.offset + (depth - 1) * rows * b.bytes_per_row + (h ? (h - 1) * uint64_t{b.bytes_per_row} + w * texel : 0);
  if (need > b.buffer->size) return bad("buffer \"" + b.buffer->label + "\" too small");
  return true;
}

// Relies on check_layout having passed for the same arguments.
VkBufferImageCopy region(const BufferCopyLayout& b, const TextureCopyPlace& t, uint32_t w, uint32_t h, uint32_t depth) {
  const uint32_t texel = format_texel_size(t.texture->desc.format);
  VkBufferImageCopy r{};
  r.bufferOffset = b.offset;
  // Vulkan counts the row length in texels, not bytes: 512 bytes per row with 4-byte texels gives
  // 128.
  r.bufferRowLength = b.bytes_per_row / texel;
  r.bufferImageHeight = b.rows_per_image ? b.rows_per_image : h;
  // `z` and `depth` select array layers, so z 2 with depth 3 copies layers 2 to 4, while the
  // extent's own depth stays 1.
  r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, t.mip, t.z, depth};
  r.imageOffset = {static_cast<int32_t>(t.x), static_cast<int32_t>(t.y), 0};
  r.imageExtent = {w, h, 1};
  return r;
}

}  // namespace

void copy_buffer_to_texture(CommandEncoder& enc, const BufferCopyLayout& src, const TextureCopyPlace& dst,
                            uint32_t width, uint32_t height, uint32_t depth) {
  EncoderState& e = *enc.state;
  if (!usable(e) || width == 0 || height == 0 || depth == 0) return;
  DeviceObj& d = *e.device;
  if (!check_layout(d, src, dst, width, height, depth)) return;
  if (!(dst.texture->desc.usage & kTextureCopyDst)) {
    report_error(d, ErrorType::Validation, "texture \"" + dst.texture->label + "\" lacks copy-destination usage");
    return;
  }
  // Comes after the checks, so that a refused copy leaves no use behind, and before the flush,
  // which records the transition it may queue.
  need(e, dst.texture, dst.mip, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  flush_barriers(e);
  VkBufferImageCopy r = region(src, dst, width, height, depth);
  d.fns.vkCmdCopyBufferToImage(e.out->cb, src.buffer->buffer, dst.texture->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &r);
  keep_buffer(e, src.buffer);
}

// Makes the encoder record a texture's first transition itself, so that submission may do without
// a preamble. Mip 0 is entered with its current layout as both first and last, so the next `need`
// queues a real barrier from it. It has to come before the texture's first use, as an existing
// entry makes it do nothing. If the layout changes before submission, queue_submit notices the
// difference and adds a preamble after all.
void encoder_start_from_current_layout(CommandEncoder& enc, const Texture& texture) {
  EncoderState& e = *enc.state;
  if (!usable(e) || !texture || texture->layouts.empty() || e.index.count({texture.get(), 0})) return;
  // Nothing may be moved into the undefined layout: such a texture takes the preamble's move.
  if (texture->layouts[0] == VK_IMAGE_LAYOUT_UNDEFINED) return;
  e.index.emplace(std::make_pair(texture.get(), 0u), e.out->uses.size());
  e.out->uses.push_back({texture, 0, texture->layouts[0], texture->layouts[0]});
  e.out->own_layouts = true;
}

// Only queues the move; the next flush records it, at the latest the one in encoder_finish.
// Textures marked `owned` are left alone.
void encoder_ready_to_present(CommandEncoder& enc, const Texture& texture) {
  EncoderState& e = *enc.state;
  if (!usable(e) || !texture || texture->owned) return;
  need(e, texture, 0, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
}

void copy_texture_to_buffer(CommandEncoder& enc, const TextureCopyPlace& src, const BufferCopyLayout& dst,
                            uint32_t width, uint32_t height, uint32_t depth) {
  EncoderState& e = *enc.state;
  if (!usable(e) || width == 0 || height == 0 || depth == 0) return;
  DeviceObj& d = *e.device;
  // The helpers take the buffer side first whichever way the copy goes, hence the swapped order
  // here and in `region`.
  if (!check_layout(d, dst, src, width, height, depth)) return;
  if (!(src.texture->desc.usage & kTextureCopySrc)) {
    report_error(d, ErrorType::Validation, "texture \"" + src.texture->label + "\" lacks copy-source usage");
    return;
  }
  need(e, src.texture, src.mip, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  flush_barriers(e);
  VkBufferImageCopy r = region(dst, src, width, height, depth);
  d.fns.vkCmdCopyImageToBuffer(e.out->cb, src.texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               dst.buffer->buffer, 1, &r);
  keep_buffer(e, dst.buffer);
}

void copy_texture_to_texture(CommandEncoder& enc, const TextureCopyPlace& src, const TextureCopyPlace& dst,
                             uint32_t width, uint32_t height, uint32_t depth) {
  EncoderState& e = *enc.state;
  if (!usable(e) || width == 0 || height == 0 || depth == 0) return;
  DeviceObj& d = *e.device;
  if (!src.texture || !dst.texture || !src.texture->valid() || !dst.texture->valid() ||
      !(src.texture->desc.usage & kTextureCopySrc) || !(dst.texture->desc.usage & kTextureCopyDst) ||
      src.texture->desc.format != dst.texture->desc.format) {
    report_error(d, ErrorType::Validation, "texture to texture copy: invalid textures, usages or formats");
    return;
  }
  // A mip has a single tracked layout, so it can't be in the source and the destination layout at
  // once. Two different mips of the same texture are fine.
  if (src.texture == dst.texture && src.mip == dst.mip) {
    report_error(d, ErrorType::Validation, "texture to texture copy within one mip");
    return;
  }
  need(e, src.texture, src.mip, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  // Both moves are queued before a single flush, so one barrier command covers source and
  // destination.
  need(e, dst.texture, dst.mip, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  flush_barriers(e);
  VkImageCopy r{};
  r.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, src.mip, src.z, depth};
  r.srcOffset = {static_cast<int32_t>(src.x), static_cast<int32_t>(src.y), 0};
  r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, dst.mip, dst.z, depth};
  r.dstOffset = {static_cast<int32_t>(dst.x), static_cast<int32_t>(dst.y), 0};
  r.extent = {width, height, 1};
  d.fns.vkCmdCopyImage(e.out->cb, src.texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.texture->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &r);
}

void resolve_query_set(CommandEncoder& enc, const QuerySet& set, uint32_t first, uint32_t count, const Buffer& dst,
                       uint64_t offset) {
  EncoderState& e = *enc.state;
  if (!usable(e) || count == 0) return;
  DeviceObj& d = *e.device;
  // Each result takes 8 bytes: three queries at offset 256 need a buffer of at least 280 bytes.
  if (!set || !set->pool || first + count > set->count || !dst || !dst->valid() || offset % 256 ||
      offset + count * 8ull > dst->size) {
    report_error(d, ErrorType::Validation, "query resolve out of bounds");
    return;
  }
  flush_barriers(e);
  // With the wait flag the copy holds until the results are available, so the passes that write
  // these queries have to come before it.
  d.fns.vkCmdCopyQueryPoolResults(e.out->cb, set->pool, first, count, dst->buffer, offset, 8,
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  e.out->keep.push_back(set);
  keep_buffer(e, dst);
}

// Hands out the command buffer once; later calls return null, and `finished` turns further
// recording into no-ops. The flush also records transitions still queued, such as the one to the
// present layout.
CommandBuffer encoder_finish(CommandEncoder& enc) {
  EncoderState& e = *enc.state;
  if (e.finished) return nullptr;
  e.finished = true;
  if (e.out->cb) {
    // The last pass's writes must be visible to whatever the next submission does.
    flush_barriers(e);
    e.device->fns.vkEndCommandBuffer(e.out->cb);
  }
  return e.out;
}

namespace {

// The first use of a texture's mip among `buffers`, null when none uses it.
const CommandBufferObj::Use* first_use(std::span<const CommandBuffer> buffers, const TextureObj* t, uint32_t mip) {
  for (const CommandBuffer& cb : buffers) {
    // The same test as in queue_submit, so a command buffer that won't run doesn't count as a use.
    // The span's order is the order of execution, so the first match is the earliest use.
    if (!cb || !cb->cb || cb->submitted) continue;
    for (const CommandBufferObj::Use& u : cb->uses)
      if (u.texture.get() == t && u.mip == mip) return &u;
  }
  return nullptr;
}

// Whether `clear_new_objects` has something to clear for `buffers`: a new buffer, or a new
// texture they use (one they don't waits for its first use).
bool new_objects_to_clear(const DeviceObj& d, std::span<const CommandBuffer> buffers) {
  for (const std::weak_ptr<BufferObj>& w : d.zero_buffers)
    if (Buffer b = w.lock(); b && b->valid()) return true;
  for (const std::weak_ptr<TextureObj>& w : d.zero_textures) {
    Texture t = w.lock();
    if (!t || !t->valid()) continue;
    // A used texture counts even if clear_new_objects then finds nothing to clear in it; the cost
    // is a preamble that does little.
    for (uint32_t m = 0; m < t->desc.mip_level_count; ++m)
      if (first_use(buffers, t.get(), m)) return true;
  }
  return false;
}

// Fills buffers made since the last submission, and clears the new textures that `buffers` use,
// so that they read as zeros; a texture no buffer uses waits for the submission that does. A mip
// whose first use clears all of it is left alone: zeroing it would only be written over, and on
// a CPU device the zeroing is one thread's, which then pays for every page of the new memory,
// while a pass's clear is spread over the raster threads.
void clear_new_objects(DeviceObj& d, VkCommandBuffer pre, std::span<const CommandBuffer> buffers,
                       std::map<std::pair<TextureObj*, uint32_t>, VkImageLayout>& layouts,
                       std::vector<std::shared_ptr<void>>& keep) {
  // Runs with the device lock held by queue_submit and empties or rewrites the device's lists,
  // which is why the caller keeps copies of them to restore. The zeros become visible to later
  // commands through the memory barrier that queue_submit records at the end of the preamble.
  const VkFns& f = d.fns;
  for (std::weak_ptr<BufferObj>& w : d.zero_buffers)
    if (Buffer b = w.lock(); b && b->valid()) {
      f.vkCmdFillBuffer(pre, b->buffer, 0, VK_WHOLE_SIZE, 0);
      // The list held only weak references, so the buffer needs a strong one until the GPU is done
      // with the fill.
      keep.push_back(b);
    }
  d.zero_buffers.clear();
  std::vector<std::pair<Texture, std::vector<uint32_t>>> textures;
  std::vector<VkImageMemoryBarrier> to_dst;
  std::vector<std::weak_ptr<TextureObj>> later;
  for (std::weak_ptr<TextureObj>& w : d.zero_textures) {
    Texture t = w.lock();
    if (!t || !t->valid()) continue;
    bool used = false;
    std::vector<uint32_t> mips;
    for (uint32_t m = 0; m < t->desc.mip_level_count; ++m) {
      const CommandBufferObj::Use* u = first_use(buffers, t.get(), m);
      // A use of one mip settles the whole texture. Example: if a pass clears mip 0 of a four-mip
      // texture whole, mips 1 to 3 are zeroed now and the texture leaves the list.
      used = used || u;
      // Contents written since creation are not there yet: only untouched mips are cleared.
      if (t->layouts[m] != VK_IMAGE_LAYOUT_UNDEFINED || (u && u->cleared_whole)) continue;
      mips.push_back(m);
    }
    if (!used) {
      // Moving out of the list is fine here, as `later` replaces it after the loop.
      later.push_back(std::move(w));
      continue;
    }
    for (uint32_t m : mips)
      to_dst.push_back(image_barrier(t->image, m, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL));
    if (!mips.empty()) textures.emplace_back(std::move(t), std::move(mips));
  }
  d.zero_textures = std::move(later);
  if (!to_dst.empty())
    f.vkCmdPipelineBarrier(pre, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                           nullptr, static_cast<uint32_t>(to_dst.size()), to_dst.data());
  for (const auto& [t, mips] : textures) {
    VkClearColorValue zero{};
    for (uint32_t m : mips) {
      VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, m, 1, 0, VK_REMAINING_ARRAY_LAYERS};
      f.vkCmdClearColorImage(pre, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
      // queue_submit then starts the mip's next transition from this layout. Starting from
      // UNDEFINED would allow the zeros to be discarded.
      layouts[{t.get(), m}] = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    keep.push_back(t);
  }
}

}  // namespace

// Sends all the given command buffers in one vkQueueSubmit and returns its serial, or 0 when
// nothing was submitted. Null, failed and already submitted entries are skipped.
uint64_t queue_submit(const Device& device, std::span<const CommandBuffer> buffers) {
  DeviceObj& d = *device;
  const VkFns& f = d.fns;
  VkResult r = VK_SUCCESS;
  const char* failed_call = "vkQueueSubmit";
  uint64_t serial = 0;
  {
    std::lock_guard g(d.lock);
    if (d.lost.load()) return 0;
    std::vector<VkCommandBuffer> all;
    std::vector<VkCommandBuffer> preambles;
    std::vector<VkSemaphore> waits;
    // The layouts as they will stand at each point of this batch. The textures themselves are
    // updated only after the submit succeeds, so a failure leaves their records as they were.
    std::map<std::pair<TextureObj*, uint32_t>, VkImageLayout> layouts;
    std::vector<std::shared_ptr<void>> zeroed;
    // Kept to be put back when the submit fails: the new objects are still to be cleared then.
    const auto zero_buffers = d.zero_buffers;
    const auto zero_textures = d.zero_textures;
    bool first = true;
    for (const CommandBuffer& cb : buffers) {
      if (!cb || !cb->cb || cb->submitted) continue;
      // Only a command buffer without a preamble of its own asks: the others clear as before.
      const bool clears = first && (!cb->own_layouts || new_objects_to_clear(d, buffers));
      first = false;
      VkCommandBuffer pre = VK_NULL_HANDLE;
      // Leaves its result in `r`, so that a failure here also stops the submit below and is the
      // error reported at the end.
      auto begin_preamble = [&] {
        auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = d.pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        r = take_fault(FaultSite::AllocateCommandBuffer);
        if (r == VK_SUCCESS) r = f.vkAllocateCommandBuffers(d.device, &ai, &pre);
        if (r != VK_SUCCESS) return false;
        auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        f.vkBeginCommandBuffer(pre, &bi);
        return true;
      };
      // Without its preamble a command buffer would run on wrong layouts: nothing is submitted.
      if (clears && !begin_preamble()) {
        failed_call = "vkAllocateCommandBuffers";
        break;
      }
      if (clears) clear_new_objects(d, pre, buffers, layouts, zeroed);
      std::vector<VkImageMemoryBarrier> bars;
      std::vector<VkSemaphore> acquired;
      // Example: a texture in UNDEFINED is used by two command buffers, the first only as
      // TRANSFER_DST, the second starting as SHADER_READ_ONLY. The first preamble moves it from
      // UNDEFINED to TRANSFER_DST, the second from there to SHADER_READ_ONLY.
      for (const CommandBufferObj::Use& u : cb->uses) {
        auto key = std::make_pair(u.texture.get(), u.mip);
        auto it = layouts.find(key);
        VkImageLayout now = it != layouts.end() ? it->second : u.texture->layouts[u.mip];
        if (now != u.first) bars.push_back(image_barrier(u.texture->image, u.mip, now, u.first));
        layouts[key] = u.last;
        if (u.texture->pending_acquire) acquired.push_back(u.texture->pending_acquire);
      }
      // A command buffer opens each of its commands with a full barrier: one that records its
      // own transitions, from the layouts its textures are still in, needs no preamble.
      if (!pre && (!cb->own_layouts || !bars.empty()) && !begin_preamble()) {
        failed_call = "vkAllocateCommandBuffers";
        break;
      }
      // Done only now that the preamble is settled, so a failed allocation leaves this command
      // buffer's semaphores with their textures.
      for (const CommandBufferObj::Use& u : cb->uses) u.texture->pending_acquire = VK_NULL_HANDLE;
      waits.insert(waits.end(), acquired.begin(), acquired.end());
      if (!pre) {
        all.push_back(cb->cb);
        continue;
      }
      // Recorded even with no image barriers, to cover the clears above and the writes of earlier
      // command buffers.
      auto mb = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
      mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
      mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
      f.vkCmdPipelineBarrier(pre, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb,
                             0, nullptr, static_cast<uint32_t>(bars.size()), bars.data());
      f.vkEndCommandBuffer(pre);
      // Tracked apart from `all` because on failure only the preambles are freed; the callers'
      // command buffers keep their handles.
      preambles.push_back(pre);
      all.push_back(pre);
      all.push_back(cb->cb);
    }
    // Nothing to run is no error. A failed allocation goes on instead, to reach the clean-up
    // below.
    if (r == VK_SUCCESS && all.empty()) return 0;
    VkFence fence = VK_NULL_HANDLE;
    auto fci = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    f.vkCreateFence(d.device, &fci, nullptr, &fence);
    std::vector<VkPipelineStageFlags> stages(waits.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    auto si = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    si.pWaitSemaphores = waits.data();
    si.pWaitDstStageMask = stages.data();
    si.commandBufferCount = static_cast<uint32_t>(all.size());
    si.pCommandBuffers = all.data();
    if (r == VK_SUCCESS) r = take_fault(FaultSite::Submit);
    if (r == VK_SUCCESS) r = f.vkQueueSubmit(d.queue, 1, &si, fence);
    // Takes the batch back. The command buffers aren't marked as submitted and their buffers'
    // counts are unchanged.
    if (r != VK_SUCCESS) {
      if (!preambles.empty())
        f.vkFreeCommandBuffers(d.device, d.pool, static_cast<uint32_t>(preambles.size()), preambles.data());
      f.vkDestroyFence(d.device, fence, nullptr);
      for (VkSemaphore s : waits) d.free_semaphores.push_back(s);
      d.zero_buffers = zero_buffers;
      d.zero_textures = zero_textures;
    } else {
      serial = d.next_serial++;
      // Takes over the fence, the semaphores, the command buffer handles and a reference to each
      // object used, and holds them while the work is in flight.
      Submission s;
      s.serial = serial;
      s.fence = fence;
      s.command_buffers = std::move(preambles);
      s.semaphores = std::move(waits);
      for (const CommandBuffer& cb : buffers) {
        if (!cb || !cb->cb || cb->submitted) continue;
        cb->submitted = true;
        for (const CommandBufferObj::Use& u : cb->uses) s.keep.push_back(u.texture);
        for (const Buffer& b : cb->buffers) {
          b->last_use = serial;
          s.keep.push_back(b);
          // Waiting maps go with the last pending use. Example: a buffer in two recorded command
          // buffers has a count of 2; submitting one leaves the callbacks waiting, and submitting
          // the other attaches them to that submission.
          if (--b->pending_uses == 0) {
            for (DoneCallback& done : b->deferred_maps) s.callbacks.push_back(std::move(done));
            b->deferred_maps.clear();
          }
        }
        for (auto& k : cb->keep) s.keep.push_back(k);
        s.command_buffers.push_back(cb->cb);
        // The submission owns the handle from here on, so the destructor must not free it as well.
        cb->cb = VK_NULL_HANDLE;
      }
      // The raw texture pointers are still valid, as the command buffers and `zeroed` hold
      // references.
      for (auto& [key, layout] : layouts) key.first->layouts[key.second] = layout;
      for (auto& z : zeroed) s.keep.push_back(std::move(z));
      d.in_flight.push_back(std::move(s));
    }
  }
  // Reported after the locked block, so that the error handling doesn't run with the device lock
  // held.
  if (r != VK_SUCCESS) report_vk(d, r, failed_call);
  return serial;
}

// Copies the data into a temporary buffer and submits a GPU copy from it at once, so the caller
// may reuse `data` on return. Each call is a submission of its own; a size of zero is ignored
// before any check.
void queue_write_buffer(const Device& device, const Buffer& buffer, uint64_t offset, const void* data,
                        uint64_t size) {
  if (size == 0) return;
  if (!buffer || !buffer->valid() || offset + size > buffer->size || size % 4 || offset % 4) {
    report_error(*device, ErrorType::Validation, "buffer write out of bounds or unaligned");
    return;
  }
  // Created already mapped, so `host` can be written straight away.
  Buffer tmp = create_buffer(device, BufferDescriptor{"", size, kBufferMapWrite | kBufferCopySrc, true});
  if (!tmp->valid()) return;
  std::memcpy(tmp->host, data, size);
  tmp->mapped = false;
  CommandEncoder enc = create_command_encoder(device);
  // Also makes the command buffer, and later the submission, hold `tmp`, which therefore outlives
  // this function while the GPU reads it.
  copy_buffer_to_buffer(enc, tmp, 0, buffer, offset, size);
  CommandBuffer cb = encoder_finish(enc);
  queue_submit(device, std::span<const CommandBuffer>(&cb, 1));
}

}  // namespace zarn::gpu
