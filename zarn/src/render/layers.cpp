/*
 * Turns one frame's flat stream of instance records into a plan for its nested layers and the GPU
 * targets they need. The scan walks the records once with a stack of open scopes and fills a table
 * of bounds, regions and visibility; planning then picks a mode per scope and keeps its target in
 * the slot of the same index. LayerState carries slots, a spare pool reused by size and cached
 * targets reused by key from frame to frame. The order is fixed: cached targets leave their slots,
 * then scan, pipeline check, planning, buffer writes and last the bind groups, which name the
 * chosen targets.
 */
#include "zarn/src/render/layers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layer_blur.h"
#include "zarn/src/render/layer_pipelines.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn::render {

namespace {

// The negated test also counts a box with a NaN edge as empty, along with inverted and zero-width
// ones.
bool is_empty(const Vec4& r) { return !(r.x < r.z && r.y < r.w); }

// An empty operand is not skipped: its edges still widen the result, so the scan tests is_empty
// before it unites.
Vec4 unite(const Vec4& a, const Vec4& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

// Boxes that do not meet give an inverted result, which is_empty recognises.
Vec4 intersect(const Vec4& a, const Vec4& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

bool unbounded(const Vec4& clip) {
  return clip.x <= kUnboundedClip.x && clip.y <= kUnboundedClip.y && clip.z >= kUnboundedClip.z &&
         clip.w >= kUnboundedClip.w;
}

// The bounding box of r's corners turned by `angle` about (px, py), as the shader turns them.
Vec4 turned_box(const Vec4& r, float angle, float px, float py) {
  // For example {0, 0, 10, 20} turned a quarter turn about (0, 0) gives {-20, 0, 0, 10}.
  const float c = std::cos(angle), s = std::sin(angle);
  // Starts inverted, so the first corner united replaces all four edges.
  Vec4 out{1e30f, 1e30f, -1e30f, -1e30f};
  for (const auto& [x, y] : {std::pair{r.x, r.y}, {r.z, r.y}, {r.x, r.w}, {r.z, r.w}}) {
    const float dx = x - px, dy = y - py;
    const float tx = px + c * dx - s * dy, ty = py + s * dx + c * dy;
    out = unite(out, {tx, ty, tx, ty});
  }
  return out;
}

// The window pixels a record can touch, before its clip.
Vec4 record_box(const Instance& in) {
  // How far the drawing may reach past the rectangle on each side. A shadow with params.z of 4
  // grows by 3 * 4 + 1 = 13 pixels, a box with the same value by 9.
  float g = 1;
  switch (instance_kind(in)) {
    case InstanceKind::Glyph: g = 0; break;
    case InstanceKind::Shadow: g = 3 * in.params.z + 1; break;
    case InstanceKind::EffectSlot: g = in.params.z + 1; break;
    case InstanceKind::Box:
    case InstanceKind::VerticalGradientBox:
    case InstanceKind::DashedBorder:
    case InstanceKind::GradientStopSegment: g = 2 * in.params.z + 1; break;
    default: break;
  }
  Vec4 box{in.rect.x - g, in.rect.y - g, in.rect.x + in.rect.z + g, in.rect.y + in.rect.w + g};
  // Only glyphs carry a turn of their own here; it is about the centre of their rectangle.
  if (instance_kind(in) == InstanceKind::Glyph && in.params.x != 0)
    box = turned_box(box, in.params.x, in.rect.x + in.rect.z / 2, in.rect.y + in.rect.w / 2);
  return box;
}

// Reads a begin record into a scope. The parent must already be in the table, since margins,
// region, space and visibility build on its values; bounds start as the record's own rectangle.
LayerScope open_scope(const Instance& in, uint32_t at, int32_t parent_index, const std::vector<LayerScope>& table,
                      std::span<const CacheKey> kept, uint32_t width, uint32_t height) {
  LayerScope s;
  s.parent = parent_index;
  s.start = at;
  s.opacity = std::clamp(in.fill.w, 0.0f, 1.0f);
  // std::clamp passes NaN through, and NaN is the one value unequal to itself, so a NaN opacity
  // ends as 0 and the scope is dropped.
  if (!(s.opacity == s.opacity)) s.opacity = 0;
  s.blur = std::clamp(in.params.z, 0.0f, 64.0f);
  if (!(s.blur == s.blur)) s.blur = 0;
  s.additive = in.params.x == 1.0f;
  s.cache = in.params.w == 1.0f;
  s.angle = in.border.y;
  s.pivot_x = in.border.z;
  s.pivot_y = in.border.w;
  s.bounds = {in.rect.x, in.rect.y, in.rect.x + in.rect.z, in.rect.y + in.rect.w};
  s.clip = in.clip;
  s.fade = in.fade;
  // The radii field has two uses: a cache layer keeps half of its key there, so it can have no
  // hole; for other scopes it is the hole.
  s.hole = s.cache ? Vec4{} : in.radii;
  if (s.cache) s.key = {join_id_u64(in.radii), join_id_u64(in.uv)};
  // A blur spreads three times its value, so a blur of 2.5 needs ceil(7.5) = 8 pixels around the
  // contents.
  const float own_margin = std::ceil(3 * s.blur);
  if (parent_index < 0) {
    s.visibility = s.opacity > 0 ? 2 : 0;
    s.margin_sum = own_margin;
  } else {
    const LayerScope& p = table[parent_index];
    // Inside a cache whose picture is kept nothing is drawn this frame.
    const bool held = p.cache && std::find(kept.begin(), kept.end(), p.key) != kept.end();
    // 2 is live, 1 lies inside a cache whose picture is kept, 0 is dropped. Zero opacity wins,
    // then a parent below 2 passes its own value down, and only then does the parent's kept
    // picture count.
    s.visibility = s.opacity == 0 ? 0 : p.visibility != 2 ? p.visibility : held ? 1 : 2;
    // Margins add up through nesting: a blur of 2 inside a blur of 4 gives 6 + 12 = 18, because
    // the inner pixels may be spread by both.
    s.margin_sum = own_margin + p.margin_sum;
    const float m = std::ceil(3 * p.blur);
    const Vec4 inner = intersect(p.clip, p.region);
    // Contents just outside the parent's clip can still be blurred into it, so the region handed
    // down is wider by the parent's blur margin.
    s.region = {inner.x - m, inner.y - m, inner.z + m, inner.w + m};
  }
  const bool turned = s.angle != 0;
  const LayerScope* parent = parent_index < 0 ? nullptr : &table[parent_index];
  // Once a scope or an ancestor is turned, window edges no longer line up with its axes. From
  // there down, space holds the area that can be seen, in the scope's own unturned coordinates.
  if ((parent && parent->has_space) || turned) {
    const float pm = parent ? parent->margin_sum : 0;
    Vec4 space = parent && parent->has_space ? parent->space
                                             : Vec4{-pm, -pm, float(width) + pm, float(height) + pm};
    space = intersect(space, s.clip);
    // The composite does the turning, so the area is turned the opposite way here to find which
    // unturned pixels end up inside it.
    if (!is_empty(space) && turned) space = turned_box(space, -s.angle, s.pivot_x, s.pivot_y);
    s.space = space;
    s.has_space = true;
  }
  return s;
}

// Runs at the end record, when bounds have taken in all contents. It adds the blur margin, cuts to
// what can be seen and rounds outwards to whole pixels: edges 10.4 to 20.2 with a blur of 2 become
// 4 to 27 when nothing cuts them.
void close_scope(LayerScope& s, uint32_t width, uint32_t height) {
  const float m = std::ceil(3 * s.blur);
  const Vec4& b = s.bounds;
  float lo_x, lo_y, hi_x, hi_y;
  if (s.has_space) {
    lo_x = std::floor(std::max(b.x - m, s.space.x - m));
    lo_y = std::floor(std::max(b.y - m, s.space.y - m));
    hi_x = std::ceil(std::min(b.z + m, s.space.z + m));
    hi_y = std::ceil(std::min(b.w + m, s.space.w + m));
  } else {
    const Vec4 inner = intersect(s.clip, s.region);
    // Without a turn the limits are the clip, the region from the parent, and the window widened
    // by the summed margins.
    lo_x = std::floor(std::max({b.x - m, inner.x - m, -s.margin_sum}));
    lo_y = std::floor(std::max({b.y - m, inner.y - m, -s.margin_sum}));
    hi_x = std::ceil(std::min({b.z + m, inner.z + m, float(width) + s.margin_sum}));
    hi_y = std::ceil(std::min({b.w + m, inner.w + m, float(height) + s.margin_sum}));
  }
  s.visible = {lo_x, lo_y, hi_x, hi_y};
  // A cache layer keeps its full rectangle, rounded outwards, so its picture does not depend on
  // the current clip. The visible part only decides whether it is dropped.
  if (s.cache) {
    if (is_empty(s.visible)) s.visibility = 0;
    s.bounds = {std::floor(b.x), std::floor(b.y), std::ceil(b.z), std::ceil(b.w)};
  } else {
    s.bounds = s.visible;
  }
}

// Rounds up to a multiple of 64, so small size changes keep the same target: 65 to 128 all give
// 128, and 0 stays 0.
uint32_t bucket(uint32_t side) { return (side + 63) / 64 * 64; }

// A texel of kLayerFormat takes 8 bytes, and a blur adds one or two textures of the same size. At
// 256 x 256 that is 524288 bytes plain and three times as much with a blur and its work texture.
uint64_t target_bytes(const LayerTarget& t) {
  uint64_t bytes = uint64_t{t.width} * t.height * 8;
  if (t.blur) bytes += uint64_t{t.width} * t.height * 8 * (t.blur->work ? 2 : 1);
  return bytes;
}

// Released targets wait in the pool for a slot of their size; past its budget the least
// recently used go first.
void release_slot(LayerState& s, uint32_t slot) {
  // An index past the end or an empty slot is ignored, so callers release without checking first.
  if (slot >= s.slots.size() || !s.slots[slot]) return;
  s.spare.push_back(std::move(*s.slots[slot]));
  s.slots[slot].reset();
  uint64_t bytes = 0;
  for (const LayerTarget& t : s.spare) bytes += target_bytes(t);
  while (bytes > kSparePoolBytes && !s.spare.empty()) {
    auto oldest = std::min_element(s.spare.begin(), s.spare.end(),
                                   [](const LayerTarget& a, const LayerTarget& b) { return a.last_used < b.last_used; });
    // The size has to be taken off before the entry is overwritten by the last one.
    bytes -= target_bytes(*oldest);
    *oldest = std::move(s.spare.back());
    s.spare.pop_back();
  }
}

LayerTarget target_new(LayerState& s, const gpu::GpuContext& ctx, uint32_t width, uint32_t height) {
  LayerTarget t;
  t.texture = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"isolated group", width, height, 1, 1, 1, kLayerFormat,
                                                                     gpu::kTextureRenderAttachment | gpu::kTextureBinding |
                                                                         gpu::kTextureCopySrc});
  t.view = gpu::create_view(t.texture);
  t.width = width;
  t.height = height;
  // Sixteen bytes are four floats: the origin and size of the area the target covers.
  t.projection = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"layer projection", 16,
                                                                      gpu::kBufferUniform | gpu::kBufferCopyDst, false});
  t.instances = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"instances", sizeof(Instance),
                                                                     gpu::kBufferVertex | gpu::kBufferCopyDst, false});
  // Each new target gets its own number, which lets refresh_composite_groups notice that an
  // enclosing target was replaced.
  t.generation = ++s.target_generation;
  return t;
}

// Keeps the slot's target when it is large enough and not wastefully large; else a pooled one
// of about the size, else a new one of the bucketed size.
void place_target(LayerState& s, const gpu::GpuContext& ctx, uint32_t slot, uint32_t w, uint32_t h) {
  const uint32_t bw = bucket(w), bh = bucket(h);
  if (std::optional<LayerTarget>& held = s.slots[slot]) {
    const bool fits = held->width >= w && held->height >= h;
    // Snug means the exact bucketed size or at most twice the wanted area. For 100 x 100 a 128 x
    // 128 target stays, while one of 256 x 192 goes back to the pool.
    const bool snug = (held->width == bw && held->height == bh) ||
                      uint64_t{w} * h * 2 >= uint64_t{held->width} * held->height;
    if (fits && snug) return;
    release_slot(s, slot);
  }
  // Each side counts as at least 64 because no bucketed side above 0 is smaller. A 10 x 10 request
  // would otherwise allow 200 texels and refuse a pooled 64 x 64 target.
  const uint64_t most = uint64_t{std::max(w, 64u)} * std::max(h, 64u) * 2;
  for (size_t i = 0; i < s.spare.size(); ++i) {
    const LayerTarget& t = s.spare[i];
    if (t.width >= w && t.height >= h && uint64_t{t.width} * t.height <= most) {
      s.slots[slot] = std::move(s.spare[i]);
      s.spare.erase(s.spare.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  s.slots[slot] = target_new(s, ctx, bw, bh);
}

// Destroys least-recent cached targets while they take more than `room` bytes.
void evict_cached_to(LayerState& s, uint64_t room) {
  uint64_t bytes = 0;
  for (const LayerTarget& t : s.cached) bytes += target_bytes(t);
  while (bytes > room && !s.cached.empty()) {
    auto oldest = std::min_element(s.cached.begin(), s.cached.end(),
                                   [](const LayerTarget& a, const LayerTarget& b) { return a.last_used < b.last_used; });
    bytes -= target_bytes(*oldest);
    *oldest = std::move(s.cached.back());
    s.cached.pop_back();
  }
}

// The index holds only until the list next changes, since removals move the last entry into the
// gap.
std::optional<size_t> find_cached(const LayerState& s, const CacheKey& key) {
  for (size_t i = 0; i < s.cached.size(); ++i)
    if (s.cached[i].cache && *s.cached[i].cache == key) return i;
  return std::nullopt;
}

// Moves the cached entry into the slot, whatever the slot held going to the pool.
void claim_cached(LayerState& s, size_t entry, uint32_t slot) {
  // Assigning over an occupied slot would destroy its target, so that one is released to the pool
  // first.
  release_slot(s, slot);
  s.slots[slot] = std::move(s.cached[entry]);
  s.cached[entry] = std::move(s.cached.back());
  s.cached.pop_back();
}

// Decides every scope's mode in two passes. Kept pictures are claimed first, which takes them off
// the cached list before the second pass evicts from it; the second pass then chooses between
// dropping, inline drawing and rendering. `used` sums the cache bytes of this frame across both.
void plan_scopes(Renderer& r, const gpu::GpuContext& ctx) {
  LayerState& s = r.layers;
  const bool isolated = s.pipeline_sets[size_t(LayerPipelineSet::Isolated)] == PipelineSetState::Ready;
  const size_t n = s.scopes.size();
  s.plans.assign(n, ScopePlan{});
  if (s.slots.size() < n) s.slots.resize(n);
  auto target_size = [](const LayerScope& sc) {
    return std::pair{std::max(sc.bounds.z - sc.bounds.x, 0.0f), std::max(sc.bounds.w - sc.bounds.y, 0.0f)};
  };
  uint64_t used = 0;

  // Claims of kept targets come first, in scope order, while they fit the budget.
  for (uint32_t i = 0; i < n; ++i) {
    const LayerScope& sc = s.scopes[i];
    const auto [w, h] = target_size(sc);
    if (sc.visibility != 2 || !sc.cache || w <= 0 || h <= 0) continue;
    const std::optional<size_t> found = find_cached(s, sc.key);
    if (!found) continue;
    used += target_bytes(s.cached[*found]);
    const bool fits = used <= kCacheBudgetBytes;
    // A scope whose end directly follows its begin has no contents to redraw, so its kept picture
    // is claimed even over the budget. A scope with contents can be drawn again, so claiming stops
    // there.
    if (!fits && sc.start + 1 < sc.end) break;
    ScopePlan& plan = s.plans[i];
    plan.mode = PlanMode::Cached;
    plan.origin[0] = sc.bounds.x;
    plan.origin[1] = sc.bounds.y;
    plan.size[0] = std::min(w, float(kLargestTargetSide));
    plan.size[1] = std::min(h, float(kLargestTargetSide));
    // Over the budget the picture is still shown, but without a key, so it is not kept for the
    // next frame.
    plan.cache = fits;
    plan.key = sc.key;
    claim_cached(s, *found, i);
  }

  for (uint32_t i = 0; i < n; ++i) {
    const LayerScope& sc = s.scopes[i];
    ScopePlan& plan = s.plans[i];
    if (plan.mode == PlanMode::Cached) continue;
    Vec4 rect = sc.bounds;
    float w = std::max(rect.z - rect.x, 0.0f), h = std::max(rect.w - rect.y, 0.0f);
    // Scopes are in the order of their begin records, so a parent's plan is settled before its
    // children ask. Nothing is drawn inside a dropped parent or one shown from its kept picture.
    const bool parent_drawn =
        sc.parent < 0 || (s.plans[sc.parent].mode != PlanMode::None && s.plans[sc.parent].mode != PlanMode::Cached);
    if (sc.visibility == 0 || w <= 0 || h <= 0 || !parent_drawn) {
      release_slot(s, i);
      continue;
    }
    if (!isolated) {
      plan.mode = PlanMode::Inline;
      release_slot(s, i);
      continue;
    }
    bool needs = false;
    if (sc.cache) {
      // A cache layer keeps its whole bounds when they fit a target and the budget; else it is
      // drawn as an ordinary scope at its visible size.
      const uint64_t bytes = uint64_t{bucket(uint32_t(w))} * bucket(uint32_t(h)) * 8;
      const std::optional<size_t> found = find_cached(s, sc.key);
      // The budget is charged at bucketed size: 1000 x 500 becomes 1024 x 512, or 4 MiB of the 64.
      if (bucket(uint32_t(w)) <= kLargestTargetSide && bucket(uint32_t(h)) <= kLargestTargetSide &&
          used + bytes <= kCacheBudgetBytes) {
        used += bytes;
        if (found) {
          claim_cached(s, *found, i);
        } else {
          // Older pictures make way before the new target is made.
          evict_cached_to(s, kCacheBudgetBytes - used);
        }
        plan.cache = true;
        plan.key = sc.key;
        needs = true;
      } else {
        // This scope gets no key now, so the picture kept under it is let go.
        if (found) {
          s.cached[*found] = std::move(s.cached.back());
          s.cached.pop_back();
        }
        rect = sc.visible;
        w = std::max(rect.z - rect.x, 0.0f);
        h = std::max(rect.w - rect.y, 0.0f);
      }
    }
    const bool parent_additive = sc.parent >= 0 && s.scopes[sc.parent].additive;
    // A scope with full opacity, no clip and no other effect changes nothing as a group, so it can
    // go straight into its parent without a target.
    needs = needs || sc.opacity != 1 || sc.additive || parent_additive || sc.blur > 0 || sc.fade.w != 0 ||
            !unbounded(sc.clip) || sc.angle != 0 || sc.hole.w != 0;
    if (!needs) {
      plan.mode = PlanMode::Inline;
      release_slot(s, i);
      continue;
    }
    // A target never outgrows the device's largest side: what lies beyond is not drawn.
    w = std::min(w, float(kLargestTargetSide));
    // 4096 is itself a multiple of 64, so bucketing cannot push the clamped size past the limit.
    h = std::min(h, float(kLargestTargetSide));
    plan.mode = PlanMode::Render;
    plan.origin[0] = rect.x;
    plan.origin[1] = rect.y;
    plan.size[0] = w;
    plan.size[1] = h;
    place_target(s, ctx, i, uint32_t(w), uint32_t(h));
    // A reused target may still hold blur textures; dropping them also takes them out of
    // target_bytes.
    if (sc.blur <= 0) s.slots[i]->blur.reset();
  }
  // `used` may pass the budget through claims of scopes without contents, and the unsigned
  // subtraction would then wrap around to a huge room.
  evict_cached_to(s, used > kCacheBudgetBytes ? 0 : kCacheBudgetBytes - used);
}

// Packs the group's effects into the fields open_scope reads them from, with the planned rectangle
// in place of the record's own.
Instance composite_record(const LayerScope& sc, const ScopePlan& plan, const LayerTarget& t) {
  Instance c;
  c.rect = {plan.origin[0], plan.origin[1], plan.size[0], plan.size[1]};
  // A kept picture of another size is stretched over the claim's rectangle.
  if (plan.mode == PlanMode::Cached &&
      (std::fabs(t.rendered[0] - plan.size[0]) > 0.5f || std::fabs(t.rendered[1] - plan.size[1]) > 0.5f))
    c.uv = {0, 0, t.rendered[0], t.rendered[1]};
  c.radii = sc.hole;
  c.fill = {0, 0, 0, sc.opacity};
  if (sc.angle != 0) c.border = {0, sc.angle, sc.pivot_x, sc.pivot_y};
  c.params = {sc.additive ? 1.0f : 0.0f, 8.0f, 0, 0};
  c.clip = sc.clip;
  c.fade = sc.fade;
  return c;
}

// Puts a target's composite record where its draw reads it, with the pipeline kind that draws it.
void write_composite(LayerState& s, const staging::StagingBelt& belt, LayerTarget& t, const Instance& c) {
  // The target's instance buffer holds this one record, so it is written at offset 0.
  staging::staging_write_buffer(belt, t.instances, 0, &c, sizeof c);
  t.composite_kind = composite_pipeline_kind(c);
  // One bit per pipeline kind in use, so kind 3 sets the value 8. prepare_layer_scopes clears the
  // mask each frame.
  s.composite_kinds |= uint32_t{1} << t.composite_kind;
}

// The nearest enclosing scope that renders into a target of its own, or -1 for the window.
int32_t enclosing_target(const LayerState& s, int32_t scope) {
  // Inline scopes are passed over, as their contents land in whatever target lies further out.
  for (int32_t p = s.scopes[scope].parent; p >= 0; p = s.scopes[p].parent)
    if ((s.plans[p].mode == PlanMode::Render || s.plans[p].mode == PlanMode::Cached) && s.slots[p]) return p;
  return -1;
}

void refresh_composite_groups(Renderer& r, const gpu::GpuContext& ctx) {
  LayerState& s = r.layers;
  const gpu::TextureView outlines = renderer_outlines_view(r);
  for (uint32_t i = 0; i < s.plans.size(); ++i) {
    if ((s.plans[i].mode != PlanMode::Render && s.plans[i].mode != PlanMode::Cached) || !s.slots[i]) continue;
    LayerTarget& t = *s.slots[i];
    const int32_t outer = enclosing_target(s, int32_t(i));
    const uint64_t key = outer < 0 ? 0 : s.slots[outer]->generation;
    // A group stays valid while the same enclosing target and the same renderer bindings stand
    // behind it. Key 0 means the window.
    if (t.composite_group && t.composite_key == key && t.composite_binding == r.binding_generation) continue;
    t.composite_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines,
                                              r.glyph_atlas, t.texture,
                                              outer < 0 ? gpu::Buffer{} : s.slots[outer]->projection);
    t.composite_key = key;
    t.composite_binding = r.binding_generation;
  }
}

// Whether a live scope needs more than inline drawing.
bool needs_isolation(const LayerState& s, const LayerScope& sc) {
  const bool parent_additive = sc.parent >= 0 && s.scopes[sc.parent].additive;
  return sc.cache || sc.opacity < 1 || sc.additive || parent_additive || sc.blur > 0 || sc.fade.w != 0 ||
         !unbounded(sc.clip) || sc.angle != 0 || sc.hole.x != 0 || sc.hole.y != 0 || sc.hole.z != 0 ||
         sc.hole.w != 0;
}

// Asks for the pipeline sets this frame's live scopes need; what is not ready is drawn without:
// plus-lighter as source-over, blurs skipped, every scope inline.
void settle_pipeline_sets(Renderer& r, const gpu::GpuContext& ctx) {
  LayerState& s = r.layers;
  bool isolate = false, additive = false, blurred = false;
  for (const LayerScope& sc : s.scopes) {
    // Scopes that will not be drawn must not cause pipelines to be requested.
    if (sc.visibility != 2) continue;
    isolate = isolate || needs_isolation(s, sc);
    additive = additive || sc.additive;
    blurred = blurred || sc.blur > 0;
  }
  if (isolate) layer_pipelines_ready(r, ctx, LayerPipelineSet::Isolated);
  if (additive) layer_pipelines_ready(r, ctx, LayerPipelineSet::PlusLighter);
  if (blurred) layer_pipelines_ready(r, ctx, LayerPipelineSet::Gaussian);
  // Clearing the fields before planning makes plan_scopes and composite_record treat such a scope
  // as having no such effect. Its bounds keep the blur margin, since the scan has already run.
  auto ready = [&](LayerPipelineSet set) { return s.pipeline_sets[size_t(set)] == PipelineSetState::Ready; };
  if (!ready(LayerPipelineSet::PlusLighter))
    for (LayerScope& sc : s.scopes) sc.additive = false;
  if (!ready(LayerPipelineSet::Gaussian))
    for (LayerScope& sc : s.scopes) sc.blur = 0;
}

// A work list gives back what lies beyond twice this frame's need, keeping room for 64.
template <typename T>
void trim_capacity(std::vector<T>& v) {
  // With 10 entries the limit is 64, with 100 it is 200, so a single busy frame does not hold its
  // memory for good.
  const size_t keep = std::max<size_t>(2 * v.size(), kWorkListFloor);
  if (v.capacity() <= keep) return;
  std::vector<T> t;
  t.reserve(keep);
  std::move(v.begin(), v.end(), std::back_inserter(t));
  v.swap(t);
}

void scan_layer_scopes_into(std::vector<LayerScope>& table, std::vector<int32_t>& open,
                            std::span<const Instance> records, std::span<const CacheKey> kept, uint32_t width,
                            uint32_t height) {
  // Both lists are emptied but keep their memory, which lets the frame loop reuse them.
  table.clear();
  open.clear();
  for (uint32_t i = 0; i < records.size(); ++i) {
    const Instance& in = records[i];
    const InstanceKind kind = instance_kind(in);
    if (kind == InstanceKind::LayerBegin) {
      const int32_t parent = open.empty() ? -1 : open.back();
      // open_scope returns by value before push_back can move the table, so the parent it reads
      // stays valid during the call. For the same reason the stack holds indices.
      table.push_back(open_scope(in, i, parent, table, kept, width, height));
      open.push_back(int32_t(table.size() - 1));
    } else if (kind == InstanceKind::LayerEnd) {
      if (open.empty()) fatal("unbalanced layer end");
      LayerScope& s = table[open.back()];
      open.pop_back();
      s.end = i;
      close_scope(s, width, height);
      // A closed child counts in its parent with margins added and turned as it will appear. A
      // cache parent is left alone because its bounds are declared by its record.
      if (s.parent >= 0 && !table[s.parent].cache && !is_empty(s.bounds)) {
        const Vec4 box = s.angle != 0 ? turned_box(s.bounds, s.angle, s.pivot_x, s.pivot_y) : s.bounds;
        table[s.parent].bounds = unite(table[s.parent].bounds, box);
      }
    } else if (!open.empty()) {
      LayerScope& top = table[open.back()];
      if (top.cache) continue;
      // Cut to its own clip first, so that hidden parts of a record do not enlarge the target.
      const Vec4 box = intersect(record_box(in), in.clip);
      if (!is_empty(box)) top.bounds = unite(top.bounds, box);
    }
  }
  if (!open.empty()) fatal("unclosed layer scope");
}

}  // namespace

std::vector<LayerScope> scan_layer_scopes(std::span<const Instance> records, uint32_t width, uint32_t height,
                                          std::span<const CacheKey> kept) {
  std::vector<LayerScope> table;
  std::vector<int32_t> open;
  scan_layer_scopes_into(table, open, records, kept, width, height);
  return table;
}

void prepare_layer_scopes(Renderer& r, const gpu::GpuContext& ctx, std::span<const Instance> records,
                          uint32_t width, uint32_t height) {
  LayerState& s = r.layers;
  s.viewport[0] = width;
  s.viewport[1] = height;
  // Cache targets leave their slots and wait to be claimed by key.
  for (std::optional<LayerTarget>& slot : s.slots) {
    // Targets without a key stay where they are and are reused by index.
    if (!slot || !slot->cache) continue;
    s.cached.push_back(std::move(*slot));
    slot.reset();
  }
  s.kept.clear();
  // The keys are gathered before the scan, which needs them to tell which nested scopes are held
  // by a kept picture.
  for (const LayerTarget& t : s.cached)
    if (t.cache) s.kept.push_back(*t.cache);
  scan_layer_scopes_into(s.scopes, s.open, records, s.kept, width, height);
  settle_pipeline_sets(r, ctx);
  // Surplus slots are released before the shrink, which would otherwise destroy their targets
  // instead of pooling them.
  for (uint32_t i = uint32_t(s.scopes.size()); i < s.slots.size(); ++i) release_slot(s, i);
  if (s.slots.size() > s.scopes.size()) s.slots.resize(s.scopes.size());
  if (!s.scopes.empty() || !s.cached.empty()) s.frame_stamp += 1;
  if (s.scopes.empty()) evict_cached_to(s, kCacheBudgetBytes);
  plan_scopes(r, ctx);

  bool any_target = false, any_additive = false;
  s.composite_kinds = 0;
  const staging::StagingBelt* belt = nullptr;
  for (uint32_t i = 0; i < s.plans.size(); ++i) {
    const ScopePlan& plan = s.plans[i];
    if (plan.mode == PlanMode::Cached) {
      if (!s.slots[i]) fatal("a claimed cache has its target");
      LayerTarget& t = *s.slots[i];
      // A claim over the budget loses its key here, so next frame its target stays in the slot as
      // an ordinary one.
      t.cache = plan.cache ? std::optional<CacheKey>(plan.key) : std::nullopt;
      if (plan.cache) t.last_used = s.frame_stamp;
      any_target = true;
      ++s.cache_reuses;
      // The belt is fetched at the first write, so a frame without targets does not ask for it.
      if (!belt) belt = &renderer_belt(r, ctx);
      // The picture is reused but its opacity, clip or place may have changed, so the record is
      // written anew. t.rendered keeps the size it was drawn at, which composite_record compares
      // with the claim.
      write_composite(s, *belt, t, composite_record(s.scopes[i], plan, t));
      continue;
    }
    if (plan.mode != PlanMode::Render) continue;
    if (!s.slots[i]) fatal("a rendering layer has its target");
    LayerTarget& t = *s.slots[i];
    const LayerScope& sc = s.scopes[i];
    any_target = true;
    any_additive = any_additive || sc.additive;
    t.last_used = s.frame_stamp;
    t.cache = plan.cache ? std::optional<CacheKey>(plan.key) : std::nullopt;
    t.rendered[0] = plan.size[0];
    t.rendered[1] = plan.size[1];
    if (plan.cache) ++s.cache_renders;
    if (!belt) belt = &renderer_belt(r, ctx);
    if (sc.blur > 0)
      prepare_layer_blur(r, ctx, *belt, t, sc.blur, uint32_t(plan.size[0]), uint32_t(plan.size[1]), sc.additive);
    const float projection[4] = {plan.origin[0], plan.origin[1], plan.size[0], plan.size[1]};
    staging::staging_write_buffer(*belt, t.projection, 0, projection, sizeof projection);
    write_composite(s, *belt, t, composite_record(sc, plan, t));
  }
  // Trimming moves the lists to new memory, so it waits until the loop's references into them are
  // gone.
  trim_capacity(s.scopes);
  trim_capacity(s.plans);
  trim_capacity(s.open);
  trim_capacity(s.kept);
  r.has_layer_targets = any_target;
  if (!any_target) return;
  renderer_add_format(r, ctx, kLayerFormat);
  if (any_additive) layer_pipelines_ready(r, ctx, LayerPipelineSet::PlusLighter);
  // Runs after planning has settled the slots, because the groups name both a target's texture and
  // the projection buffer of the one around it.
  refresh_composite_groups(r, ctx);
  refresh_layer_bindings(r, ctx);
}

}  // namespace zarn::render
