/*
 * Turns a recording overlay's state into an element tree: a root filling its parent, holding one
 * column of key caps placed by the chosen corner, then one circle per ripple. The view keeps no
 * state of its own and ignores its context argument; each call rebuilds the tree from the entries.
 * Keys derived from entry ids tie an element to its entry across builds, so ids must be unique
 * within each list.
 */
#include "zarn/src/el/recording_overlay.h"

#include <string>
#include <utility>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"

namespace zarn {

namespace {

using layout::LengthPercentageAuto;

struct CapColors {
  Color background, border, shadow, label;
};

CapColors cap_colors(bool dark) {
  if (dark) {
    return {{0.010648f, 0.010648f, 0.010648f, 0.96f}, {1, 1, 1, 0.16f}, {0, 0, 0, 0.4f}, {1, 1, 1, 1}};
  }
  return {{0.970299f, 0.970299f, 0.970299f, 0.96f}, {0, 0, 0, 0.12f}, {0, 0, 0, 0.18f}, {0.008f, 0.008f, 0.008f, 1}};
}

// The two effects differ in the second value of each block and in the last byte.
LayerEffect overlay_effect(float first, float second, uint8_t last) {
  LayerEffect e;
  e.p0 = 0.3f;
  e.p1 = 0.24f;
  // Each value lands in a[1] of its block: a key cap gets 0.85 in the first and 1.0 in the second,
  // a ripple 0.4 and 2.2. All other block values are the same for both.
  const float seconds[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    LayerEffectBlock& b = e.blocks[i];
    b.value.reset();
    b.a[0] = 0;
    b.a[1] = seconds[i];
    b.a[2] = 0.5f;
    b.a[3] = 0.5f;
    b.c = 0;
    b.d = 1.0f;
    b.flag = 0;
  }
  e.last = last;
  return e;
}

El bordered(El e, Color color, float width) {
  Border& b = e.visual.border.mut();
  b.color = color;
  b.width = width;
  return e;
}

El key_cap(const KeyCapEntry& entry, const CapColors& c) {
  El cap;
  // The prefix keeps a cap and a ripple with the same id from sharing a key.
  cap.key = "cap-" + std::to_string(entry.id);
  cap.style.padding_left = 12;
  cap.style.padding_right = 12;
  cap.style.padding_top = 6;
  cap.style.padding_bottom = 6;
  cap = el_corner_radius(std::move(cap), 9);
  cap.visual.background = c.background;
  cap = bordered(std::move(cap), c.border, 1);
  cap = el_shadow(std::move(cap), c.shadow, 4, 14);

  El label = text_from_str(entry.label);
  TextContent& t = label.text.mut();
  t.base.size = 18;
  t.base.weight = 600;
  t.color = c.label;
  // Marks the colour as explicitly set, as el_text_color does.
  t.color_set = 1;
  cap = el_child(std::move(cap), std::move(label));
  return el_set_layer_effect(std::move(cap), overlay_effect(0.85f, 1.0f, 0));
}

El ripple(const RippleEntry& r) {
  El e;
  e.key = "ripple-" + std::to_string(r.id);
  const auto a = LengthPercentageAuto::automatic();
  e.style.set_dim(layout::DimSlot::Width, layout::SizeUnit::Length, 28);
  e.style.set_dim(layout::DimSlot::Height, layout::SizeUnit::Length, 28);
  // Insets go left, right, top, bottom. Half of the 28 size is subtracted to centre the circle on
  // the point: x = 100 gives left 86, and 86 + 14 = 100. Changing the size means changing both
  // offsets and the corner radius of 14 with it.
  layout::style_set_inset(e.style, LengthPercentageAuto::length(r.x - 14), a, LengthPercentageAuto::length(r.y - 14), a);
  e = el_corner_radius(std::move(e), 14);
  e.visual.background = {0.125f, 0.125f, 0.125f, 0.3f};
  e = bordered(std::move(e), {1, 1, 1, 0.95f}, 2);
  e = el_shadow(std::move(e), {0, 0, 0, 0.55f}, 0, 6);
  return el_set_layer_effect(std::move(e), overlay_effect(0.4f, 2.2f, 1));
}

El key_cap_column(const RecordingOverlayState& state) {
  struct Place {
    float left, right, top, bottom;  // < 0: auto
    layout::ItemAlign align;
  };
  // Indexed by the corner's numeric value, so the order must match that enum: bottom left, centre,
  // right, then top left, centre, right. The centred places pin both sides at 0, which stretches
  // the column across the parent so that its alignment can centre the caps.
  static constexpr Place kPlaces[6] = {
      {24, -1, -1, 24, layout::ItemAlign::kFlexStart}, {0, 0, -1, 24, layout::ItemAlign::kCenter},
      {-1, 24, -1, 24, layout::ItemAlign::kFlexEnd},   {24, -1, 24, -1, layout::ItemAlign::kFlexStart},
      {0, 0, 24, -1, layout::ItemAlign::kCenter},      {-1, 24, 24, -1, layout::ItemAlign::kFlexEnd},
  };
  const uint8_t code = static_cast<uint8_t>(state.corner);
  // A value outside the table falls back to entry 0, bottom left.
  const Place& p = kPlaces[code < 6 ? code : 0];
  // Zero is a real inset; only negative numbers mean automatic.
  auto inset = [](float v) { return v < 0 ? LengthPercentageAuto::automatic() : LengthPercentageAuto::length(v); };

  El col;
  col.style.set_flex_direction(layout::FlexDirection::kColumn);
  col.style.column_gap = layout::bf16_from_f32(8);
  col.style.row_gap = layout::bf16_from_f32(8);
  col.style.align_items = layout::align_byte(static_cast<uint8_t>(p.align));
  layout::style_set_inset(col.style, inset(p.left), inset(p.right), inset(p.top), inset(p.bottom));

  // Only the value 1 selects the dark colours; anything else gives the light ones.
  const CapColors colors = cap_colors(state.dark == 1);
  std::vector<El> caps;
  caps.reserve(state.key_caps.size());
  for (const KeyCapEntry& e : state.key_caps) caps.push_back(key_cap(e, colors));
  return el_children(std::move(col), std::move(caps));
}

}  // namespace

El recording_overlay_view(const RecordingOverlayState& state, ViewCx*) {
  El root;
  root.style.set_dim(layout::DimSlot::Width, layout::SizeUnit::Percent, 1.0f);
  root.style.set_dim(layout::DimSlot::Height, layout::SizeUnit::Percent, 1.0f);
  std::vector<El> children;
  children.reserve(1 + state.ripples.size());
  // The column is added even without key caps, so it stays the first child and ripples follow from
  // index 1.
  children.push_back(key_cap_column(state));
  for (const RippleEntry& r : state.ripples) children.push_back(ripple(r));
  return el_children(std::move(root), std::move(children));
}

}  // namespace zarn
