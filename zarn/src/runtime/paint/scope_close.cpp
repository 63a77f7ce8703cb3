/*
 * Works on the tail of the stream: whatever was appended after the begin record and after the
 * video mark counts as the scope's content. Conditions are gathered first and nothing is changed
 * until they are settled; then either an end record is appended, or the child is rewritten in
 * place and the begin record erased.
 */
#include "zarn/src/runtime/paint/scope_close.h"

#include <algorithm>
#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

bool unbounded_clear(const Vec4& clip, const UVec4& fade) {
  return clip == kUnboundedClip && fade == UVec4{};
}

Vec4 scaled(const Vec4& v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

}  // namespace

bool close_layer_scope(InstanceStream& s, uint32_t begin, size_t video_mark) {
  if (begin >= s.instances.size() || instance_kind(s.instances[begin]) != InstanceKind::LayerBegin) {
    fatal("a layer scope is closed at its begin record (record " + std::to_string(begin) + ")");
  }
  if (video_mark > s.videos.size()) {
    fatal("a layer scope's video mark lies past the video list");
  }
  const Instance scope = s.instances[begin];
  const size_t n = s.instances.size() - begin - 1;
  const size_t m = s.videos.size() - video_mark;
  const float opacity = std::clamp(scope.fill.w, 0.0f, 1.0f);

  // A single child with the unbounded clip and no fades takes the scope's clip; a rounded scope
  // clip cannot be handed on.
  bool child_takes_clip = true;
  if (n == 1) child_takes_clip = unbounded_clear(s.instances[begin + 1].clip, s.instances[begin + 1].fade);
  if (n == 0 && m == 1) child_takes_clip = unbounded_clear(s.videos[video_mark].clip, s.videos[video_mark].fade);
  if (scope.fade.w != 0) child_takes_clip = false;

  const bool one_child = n + m == 1;
  const bool turned_or_holed = scope.border.y != 0.0f || scope.radii != Vec4{};
  // Fading two overlapping children singly differs from fading the group: at opacity 0.5, two
  // opaque ones would cover 0.75 of the backdrop, not 0.5.
  bool stays = n + m > 1;
  stays = stays || (n == 1 && instance_kind(s.instances[begin + 1]) == InstanceKind::EffectSlot && opacity != 1.0f);
  stays = stays || (one_child && turned_or_holed);
  stays = stays || scope.params.x != 0.0f || scope.params.z != 0.0f || scope.params.w != 0.0f;
  // Two clips are never intersected here: a child with its own clip is freed only from a scope
  // that clips and fades nothing.
  stays = stays || (!child_takes_clip && !unbounded_clear(scope.clip, scope.fade));

  if (stays) {
    // Read before the push, so the end record carries the same spring id as its begin.
    const bool had_id = s.spring_ids.size() > begin;
    const uint32_t id = instance_stream_spring_id(s, begin);
    s.instances.push_back(layer_end_instance());
    if (had_id) s.spring_ids.push_back(id);
    return false;
  }

  if (n == 1) {
    Instance& c = s.instances[begin + 1];
    if (child_takes_clip) {
      c.clip = scope.clip;
      c.fade = scope.fade;
    }
    const InstanceKind kind = instance_kind(c);
    // All four components scale because colours are premultiplied.
    c.fill = scaled(c.fill, opacity);
    if (kind != InstanceKind::Glyph) c.border = scaled(c.border, opacity);
    if (kind == InstanceKind::VerticalGradientBox) c.uv = scaled(c.uv, opacity);
    if (kind == InstanceKind::Box || kind == InstanceKind::VerticalGradientBox) c.params.w *= opacity;
  } else if (m == 1) {
    VideoSurfaceDraw& v = s.videos[video_mark];
    if (child_takes_clip) {
      v.clip = scope.clip;
      v.fade = scope.fade;
    }
    v.opacity *= opacity;
    // Erasing the begin record moves later positions down by one: with begin 4, index 5 becomes 4,
    // while 4 stays.
    if (v.stream_index > begin) --v.stream_index;
  }
  s.instances.erase(s.instances.begin() + begin);
  // Erased in step with the records, or every later id would belong to the wrong record.
  if (s.spring_ids.size() > begin) s.spring_ids.erase(s.spring_ids.begin() + begin);
  return true;
}

}  // namespace zarn
