// What the walk records for the renderer and the window host to draw apart from the uber
// shader: system material regions, video and native surfaces, and effect slots.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/paint/surfaces.h"
#include "zarn/src/video/player.h"

namespace zarn {

namespace {

constexpr size_t kMaxMaterials = 4;

Vec4 radii_of(const ElementPaint& ep) { return {ep.radii[0], ep.radii[1], ep.radii[2], ep.radii[3]}; }

}  // namespace

// At full opacity this is one record. Below that, the slot sits between a begin and an end record,
// and the begin record carries the opacity, clip and fade. The slot's own clip and fade are then
// cleared so that they apply once. The returned index is the slot's, not that of the begin record.
EffectSlotPush push_effect_slot(InstanceStream& s, const EffectSlotInput& e, const Vec4& rect, const Vec4& radii,
                                const Vec4& clip, const UVec4& fade, float sd, float opacity) {
  Instance slot;
  slot.rect = rect;
  slot.radii = radii;
  slot.fill = {0, 0, 0, 1};
  // The id is split into 16-bit halves because a float cannot hold every 32-bit integer exactly.
  // 0x00012345 becomes 9029 and 1.
  slot.border = {float(e.spring_id & 0xffff), float(e.spring_id >> 16), 0, 0};
  slot.params = {e.mode == 1 ? 1.0f : 0.0f, 12.0f, e.strength * sd, sd};
  slot.uv = {e.parameters[0], e.parameters[1], e.parameters[2], e.parameters[3]};
  slot.clip = clip;
  slot.fade = fade;
  if (opacity >= 1.0f) return {false, instance_stream_push(s, slot)};
  Instance begin;
  begin.rect = rect;
  begin.fill = {0, 0, 0, std::max(opacity, 0.0f)};
  begin.border = slot.border;
  begin.params = {slot.params.x, 8.0f, slot.params.z, slot.params.w};
  begin.clip = clip;
  begin.fade = fade;
  instance_stream_push(s, begin);
  slot.clip = kUnboundedClip;
  slot.fade = UVec4{};
  const uint32_t at = instance_stream_push(s, slot);
  instance_stream_push(s, layer_end_instance());
  return {true, at};
}

// Each surface adds its own mixed term, so the order of folding does not matter, and the same
// surface folded twice does not cancel out as it would with xor. Overflow wraps, as unsigned
// arithmetic defines.
uint64_t video_key_fold(uint64_t key, uint64_t surface_address, uint64_t frame) {
  const uint64_t mixed = (std::rotl(surface_address + 16, 32) ^ frame) * 0x9e3779b97f4a7c15ull;
  return key + std::rotl(mixed, 31);
}

// Returns true only when a region was recorded. Once the list is full, further materials get false
// and leave the list unchanged.
bool Walk::paint_material(const ElementPaint& ep) {
  const Decoration* d = ep.rec->visual.decoration.get();
  if (!d || d->material == kNoMaterial || out.materials.size() >= kMaxMaterials) return false;
  const float alpha = ep.own * ep.rec->visual.opacity;
  // Written as a negated comparison so that a NaN alpha is rejected as well.
  if (!(alpha > 0.001f)) return false;
  MaterialRegion m;
  // ep.rect holds left, top, right and bottom; the region wants width and height.
  m.rect = {ep.rect.x, ep.rect.y, ep.rect.z - ep.rect.x, ep.rect.w - ep.rect.y};
  m.node = ep.rec->node_id;
  float largest = 0;
  for (float r : ep.radii) largest = std::max(largest, std::fabs(r));
  // A region has one radius, so the largest corner by magnitude stands for all four. Corners of 4,
  // 8 and 20 in a 30 by 24 box give 20, capped to 12. The inner max keeps the upper bound from
  // going below zero for an inverted rect, which clamp does not allow.
  m.radius = std::clamp(largest, 0.0f, std::max(std::min(m.rect.z, m.rect.w) / 2, 0.0f));
  m.alpha = alpha;
  m.kind = d->material;
  m.continuous = ep.continuous ? 1 : 0;
  out.materials.push_back(m);
  return true;
}

void Walk::fold_video_key(const ElementPaint& ep) {
  const Decoration* d = ep.rec->visual.decoration.get();
  if (!d || !d->video) return;
  NativeSurface& surface = *d->video;
  if (native_surface_player(surface)) {
    out.video_key = video_frame_key(out.video_key, surface);
    return;
  }
  // Without a player, the current frame's pointer identifies what is shown. It is read under the
  // surface's lock.
  std::lock_guard g(surface.lock);
  out.video_key = video_key_fold(out.video_key, native_surface_identity(surface),
                                 reinterpret_cast<uintptr_t>(surface.current.get()));
}

void Walk::paint_video(const ElementPaint& ep, const Vec4& clip, const UVec4& fade) {
  const Decoration* d = ep.rec->visual.decoration.get();
  if (!d || !d->video) return;
  NativeSurface& surface = *d->video;
  const std::optional<double> media = video_media_clock();
  // The media clock wins when there is one; otherwise playback follows the steady clock.
  const VideoFrameTime time = media ? VideoFrameTime{*media} : VideoFrameTime{std::chrono::steady_clock::now()};
  const VideoPaint p = video_paint(surface, time, in.video_wake);
  // A playing video without a later deadline wants the next frame at once.
  if (p.marker == -1 && p.playing) out.request_frame = true;
  fold_video_key(ep);
  VideoSurfaceDraw v;
  v.rect = {ep.rect.x, ep.rect.y, ep.rect.z - ep.rect.x, ep.rect.w - ep.rect.y};
  v.radii = radii_of(ep);
  v.clip = clip;
  v.fade = fade;
  v.surface = d->video;
  v.natural_size = d->video_present.natural_size;
  v.align_x = d->video_present.align_x;
  v.align_y = d->video_present.align_y;
  v.cover = d->video_present.cover;
  // The number of records pushed so far marks the video's place in the painting order: lower
  // indices were pushed before it, later ones after.
  v.stream_index = static_cast<uint32_t>(stream.instances.size());
  v.opacity = ep.paint_opacity;
  stream.videos.push_back(std::move(v));
}

void Walk::paint_effect(ElementPaint& ep, const Vec4& clip, const UVec4& fade) {
  const Decoration* d = ep.rec->visual.decoration.get();
  if (!d || !d->effect || d->effect->mode == 2) return;
  EffectSlotInput e;
  e.strength = d->effect->strength;
  std::copy(std::begin(d->effect->parameters), std::end(d->effect->parameters), e.parameters);
  e.mode = d->effect->mode;
  // An element beyond the end of the spring list gets id 0.
  e.spring_id = ep.index < in.spring_ids.size() ? in.spring_ids[ep.index] : 0;
  const Vec4 rect{ep.rect.x, ep.rect.y, ep.rect.z - ep.rect.x, ep.rect.w - ep.rect.y};
  const EffectSlotPush pushed = push_effect_slot(stream, e, rect, radii_of(ep), clip, fade, ds * ep.acc, ep.paint_opacity);
  // Only a wrapped slot is remembered, which makes clear_wrapped_slot do nothing for the others.
  if (pushed.wrapped) ep.wrapped_slot = pushed.index;
}

// Relies on push_effect_slot pushing the end record directly after the slot. Both lose their fade,
// while the begin record at index at - 1 keeps its own.
void Walk::clear_wrapped_slot(const ElementPaint& ep) {
  if (!ep.wrapped_slot) return;
  const uint32_t at = *ep.wrapped_slot;
  if (at + 1 >= stream.instances.size()) fatal("a wrapped effect slot has its scope end");
  stream.instances[at].fade = UVec4{};
  stream.instances[at + 1].fade = UVec4{};
}

}  // namespace zarn
