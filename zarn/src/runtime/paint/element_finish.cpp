// Finishing an element's records once its box and content are in the stream: they all take the
// element's final soft edges and the rounded clip of an enclosing rounded element, a one-line
// field's glyphs its own clip, and the spring ids keep step with the records.
#include "zarn/src/runtime/paint/paint_walk.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/paint/layer_scopes.h"
#include "zarn/src/runtime/paint/text_field_clip.h"

namespace zarn {

namespace {

// An x, y, width, height rectangle inside edges.
bool within(const Vec4& r, const Vec4& edges) {
  return r.x >= edges.x && r.y >= edges.y && r.x + r.z <= edges.z && r.y + r.w <= edges.w;
}

// A one-line field's overflow fade is this many font sizes wide.
constexpr float kFieldFadeFactor = 1.5f;

}  // namespace

TextFieldClip text_field_clip(const ElementRecord& rec, const Vec4& box, float scale, float device_scale,
                              const Vec4& running_clip, float scrolled) {
  TextFieldClip out;
  const TextContent* text = rec.text.get();
  const EditState* edit = rec.edit_state().get();
  if (!text || !edit || !edit->single_line || !rec.text_layout) return out;
  const TextLayout* layout = std::get_if<TextLayout>(&*rec.text_layout);
  if (!layout) return out;

  const float k = scale * device_scale;
  const float* inset = rec.insets();
  const float pl = inset[0] * k, pt = inset[1] * k, pr = inset[2] * k, pb = inset[3] * k;
  Vec4 content{box.x + pl, box.y + pt, box.z - pr, box.w - pb};
  const bool rtl = ((*layout)->base_rtl & 1) != 0;
  const float t = (*layout)->width;  // device px at scale 1
  const float a = t * scale;
  const float w = std::max(rec.rect[2] - inset[0] - inset[2], 0.0f) * device_scale;
  const float g = (box.z - box.x) - pl - pr;
  const float b = std::max(g, a);
  if (t > w + 0.5f && a > std::max(content.z - content.x, g) + 0.5f * scale) {
    out.tag = TextFieldClipTag::Overflows;
  } else {
    out.tag = TextFieldClipTag::Fits;
    if (rtl) {
      content.x = std::min(content.x, content.z - b);
    } else {
      content.z = std::max(content.z, content.x + b);
    }
  }
  out.content = content;
  out.clip = {std::max(content.x, running_clip.x), std::max(content.y, running_clip.y),
              std::min(content.z, running_clip.z), std::min(content.w, running_clip.w)};
  if (out.tag != TextFieldClipTag::Overflows) return out;

  // Unscrolled, text runs out past the edge it is not aligned to; a field scrolled to keep its
  // caret in view also has text past the other edge, and its end may have come into view.
  const uint8_t align = text->wrap_c;  // 0 start, 1 centre, 2 end
  const bool end_is_left = rtl ? align != 2 : align == 2;
  const float width = std::max(content.z - content.x, 0.0f);
  const bool past_end = scrolled <= 0.5f || a - scrolled > width + 0.5f;
  const bool past_start = scrolled > 0.5f;
  out.fade_left = end_is_left ? past_end : past_start;
  out.fade_right = end_is_left ? past_start : past_end;
  out.fade = std::min(text->base.size * kFieldFadeFactor * k, width);
  return out;
}

void Walk::finish_records(const ElementPaint& ep) {
  const PaintNodeState& st = ep.st;
  const ClipSet& run = st.running_clip;
  const size_t end = stream.instances.size();
  const UVec4 fades = ep.first_record < end ? pack_clip_fade(run.fades, run.origin, run.clip) : UVec4{};
  for (size_t i = ep.first_record; i < end; ++i) {
    Instance& r = stream.instances[i];
    r.fade.x = fades.x;
    r.fade.y = fades.y;
    r.fade.z = fades.z;
  }
  std::optional<Vec4> content = ep.rect;
  if (ep.first_record < end)
    if (std::optional<Vec4> field = field_glyph_clip(ep)) content = field;
  if (st.pending_rounded) {
    // Each record's corners are limited by its own clip rectangle; text that keeps clear of the
    // corners is never cut by them, so its glyphs go without.
    const bool glyphs_clear = content_keeps_clear(*st.pending_rounded, content);
    for (size_t i = ep.first_record; i < end; ++i) {
      Instance& r = stream.instances[i];
      if (glyphs_clear && instance_kind(r) == InstanceKind::Glyph && within(r.rect, *content)) continue;
      r.fade.w = pack_clip_radii(r.clip, st.pending_rounded->radii);
    }
    // A video drawn inside is rounded with the rest.
    for (size_t v = ep.first_video; v < stream.videos.size(); ++v)
      stream.videos[v].fade.w = pack_clip_radii(run.clip, st.pending_rounded->radii);
  }
  const uint32_t spring = ep.index < in.spring_ids.size() ? in.spring_ids[ep.index] : 0;
  instance_stream_pad_spring_ids(stream, spring);
}

// A one-line field's glyphs stay inside its content box, and text that runs past it fades out
// at the edge instead of being cut mid-letter.
std::optional<Vec4> Walk::field_glyph_clip(const ElementPaint& ep) {
  float scrolled = 0;
  if (in.content && ep.rec->edit_state() && ep.rec->edit_state()->active) {
    const auto it = in.content->field_scroll.find(ep.rec->key_path);
    if (it != in.content->field_scroll.end()) scrolled = std::fabs(it->second) * ep.acc * ds;
  }
  const TextFieldClip f = text_field_clip(*ep.rec, ep.rect, ep.acc, ds, ep.st.running_clip.clip, scrolled);
  if (f.tag == TextFieldClipTag::NotAField) return std::nullopt;
  ClipSet run = ep.st.running_clip;
  run.clip = f.clip;
  if (f.tag == TextFieldClipTag::Overflows) {
    if (f.fade_left) clip_fade_merge(run, 0, f.fade, f.content.x);
    if (f.fade_right) clip_fade_merge(run, 2, f.fade, f.content.z);
  }
  const UVec4 fades = pack_clip_fade(run.fades, run.origin, run.clip);
  for (size_t i = ep.first_record; i < stream.instances.size(); ++i) {
    Instance& r = stream.instances[i];
    if (instance_kind(r) != InstanceKind::Glyph) continue;
    r.clip = run.clip;
    r.fade.x = fades.x;
    r.fade.y = fades.y;
    r.fade.z = fades.z;
  }
  return f.content;
}

void Walk::hit_region(const ElementPaint& ep) {
  const ElementRecord& r = *ep.rec;
  if (r.hidden || !ep.visible || ep.effective <= 0.001f) return;
  // A modal element takes the presses that land on it, even with no handler of its own: a
  // dialog's backdrop swallows them. The title bar takes them to move the window.
  const bool reachable = has_press_handlers(r) || r.edit_state() || r.role_name() == "textbox" ||
                         record_focus(r).focusable != 0 || record_plain_selectable_text(r) ||
                         record_handlers(r).on_link ||
                         record_handlers(r).dismiss || record_handlers(r).on_hover_change ||
                         record_props(r).title_bar != 0 || record_handlers(r).drop_target;
  const bool help = record_props(r).tooltip.has_value();
  if (!reachable && !help) return;
  const Vec4 b = out.bounds[ep.index];
  const auto clipped = [&](float x0, float y0, float x1, float y1) {
    if (r.parent) {
      const Vec4& c = ep.st.running_clip.clip;
      x0 = std::max(x0, c.x / ds);
      y0 = std::max(y0, c.y / ds);
      x1 = std::min(x1, c.z / ds);
      y1 = std::min(y1, c.w / ds);
    }
    return HitRect{x0, y0, x1, y1};
  };
  // Help follows what is drawn, scaled by a press or not; it counts the hit entries from where
  // the element's own begin.
  const uint32_t hits_before = uint32_t(out.hit_regions.size());
  if (help) {
    const HitRect h = clipped(b.x, b.y, b.x + b.z, b.y + b.w);
    if (h.x1 > h.x0 && h.y1 > h.y0) out.help_regions.push_back({h, r.node_id, hits_before, std::nullopt});
  }
  if (!reachable) return;
  float x0 = b.x, y0 = b.y, x1 = b.x + b.z, y1 = b.y + b.w;
  // A press shrinks what is drawn, not what can be pressed: the target stays put under the pointer.
  if (std::fabs(ep.own_scale - 1.0f) > 1e-5f && ep.own_scale != 0.0f) {
    const float px = ep.pivot.x / ds, py = ep.pivot.y / ds, s = ep.own_scale;
    x0 = px + (x0 - px) / s;
    y0 = py + (y0 - py) / s;
    x1 = px + (x1 - px) / s;
    y1 = py + (y1 - py) / s;
  }
  out.hit_regions.push_back({r.node_id, clipped(x0, y0, x1, y1)});
}

}  // namespace zarn
