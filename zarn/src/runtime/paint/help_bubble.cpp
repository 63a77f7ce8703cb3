/*
 * Measures, places and emits a hover-help bubble as records appended to the target's stream. Every
 * row is laid out first, because the bubble's size decides where it fits; then a side is picked,
 * the box is clamped into the window and each piece is mapped through one Appear transform as it
 * is pushed. Measuring and placing run in logical pixels, drawing in device pixels. Push order is
 * draw order, so shadows precede the background and the background precedes the rows. The style
 * helpers pick a light or dark look from the root element's fill when the application supplies no
 * style.
 */
#include "zarn/src/runtime/paint/help_bubble.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/paint/box_shadow.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/text/window_title.h"

namespace zarn {

namespace {

constexpr std::string_view kRowSeparator = "\x1e";
constexpr std::string_view kFieldSeparator = "\x1f";

// The pieces are views into s, so its text must outlive them. n separators give n + 1 pieces,
// empty ones included; an empty string still gives one piece, so a bubble has at least one row.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep)) {
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
  out.push_back(s);
  return out;
}

struct Chip {
  TextLayout layout;
  float width = 0;  // logical
};

struct Row {
  TextLayout text;  // none for an empty main text
  std::vector<Chip> chips;
  float text_w = 0, text_h = 0;  // logical, rounded up
  float height = 0;
  // Chip widths, the gaps between them and, when the row has main text, the space before the first
  // chip.
  float chips_width = 0;
};

// max_width is in device pixels, as are the sizes of the layout that comes back: the caller
// multiplies by s going in and divides by s coming out.
TextLayout lay_out(TextState& state, std::string_view text, const TextStyle& style, std::optional<float> max_width,
                   float s) {
  TextLayoutRequest q;
  q.text = text;
  q.style = &style;
  q.max_width = max_width;
  q.scale = s;
  return build_text_layout(state, q);
}

// An explicit root index wins, and one past the end gives null instead of falling back to the
// first element. Without one the first element counts, unless it is the window frame, whose
// follower in the list is taken.
const ElementRecord* root_element(const FrameLook& look) {
  if (look.root) return *look.root < look.elements.size() ? &look.elements[*look.root] : nullptr;
  if (look.elements.empty()) return nullptr;
  const ElementRecord& first = look.elements[0];
  if (first.key() && *first.key() == "zarn-frame") return look.elements.size() > 1 ? &look.elements[1] : nullptr;
  return &first;
}

// Scales about the fixed point (ox, oy): with ox 100 and k 0.5, x 140 lands on 120 while 100 stays
// put.
struct Appear {
  float ox = 0, oy = 0, k = 1;
  float x(float v) const { return (v - ox) * k + ox; }
  float y(float v) const { return (v - oy) * k + oy; }
};

}  // namespace

HelpStyle default_help_style(bool dark) {
  HelpStyle h;
  h.text_style.size = 12;
  h.text_style.weight = 400;
  h.text_style.line_height = 16;
  h.chip_text_style.size = 11;
  h.chip_text_style.weight = 500;
  h.chip_text_style.line_height = 11;
  const float t = dark ? 0.93f : 0.11f;
  const float bg = dark ? 0.17f : 0.98f;
  // Text, chip fill and chip text share the grey t and differ only in alpha.
  h.text = {t, t, t, 1};
  h.background = {bg, bg, bg, 1};
  h.chip_background = {t, t, t, 0.08f};
  h.chip_text = {t, t, t, 0.7f};
  h.border = dark ? Color{1, 1, 1, 0.14f} : Color{0, 0, 0, 0.16f};
  return h;
}

FrameTone frame_is_dark(const FrameLook& look) {
  if (look.transparent) return FrameTone::Undecided;
  const ElementRecord* root = root_element(look);
  if (!root) return FrameTone::Undecided;
  Color c = root->visual.background;
  if (look.scene) c = motion::prop_animated_or_color(*look.scene, motion::NodeId{root->node_id}, motion::PropId::FillColor, c);
  // Written as a negated test so that a NaN alpha is Undecided too, like a fill at half opacity or
  // less.
  if (!(c.a > 0.5f)) return FrameTone::Undecided;
  // Channels are weighted by luminance: a grey of 0.17 counts as dark, one of 0.3 as light.
  return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b < 0.25f ? FrameTone::Dark : FrameTone::Light;
}

HelpStyle help_bubble_style(const FrameLook& look) {
  if (look.app_style) return *look.app_style;
  const FrameTone tone = frame_is_dark(look);
  // The window's own setting counts only when the content gives no answer.
  return default_help_style(tone == FrameTone::Undecided ? look.dark_appearance : tone == FrameTone::Dark);
}

HelpRect paint_help_bubble(const HelpPaintTarget& t, const HelpStyle& st, std::string_view text,
                           const std::array<float, 4>& anchor, float opacity, float appear, uint8_t side) {
  const float s = t.device_scale;
  const float g = st.window_margin;
  const float vw = t.viewport_w, vh = t.viewport_h;

  // Measuring.
  const float M = std::fmax(st.max_width ? *st.max_width : vw - 2 * g - 2 * st.padding_x, 1.0f);
  std::vector<Row> rows;
  for (std::string_view row_text : split(text, kRowSeparator)) {
    const std::vector<std::string_view> pieces = split(row_text, kFieldSeparator);
    Row row;
    if (pieces.size() > 1) {
      // The key caps after the main text, measured as a title's pieces.
      TitlePieces caps = title_pieces(row_text.substr(pieces[0].size() + kFieldSeparator.size()), kFieldSeparator);
      const TitleStyle look{&st.chip_text_style, st.chip_padding, st.chip_size, s, st.upper_case_chips};
      // Ends at the first call that answers none; a row whose caps yield nothing has no chips and
      // is measured as plain text.
      while (std::optional<TitlePiece> cap = window_title_layout(t.text, caps, look))
        row.chips.push_back(Chip{std::move(cap->layout), cap->width});
    }
    if (!row.chips.empty()) {
      for (const Chip& c : row.chips) row.chips_width += c.width;
      // The size is unsigned, so the emptiness test above must guard the subtraction. Two chips 16
      // wide with gap 2 after a text with spacing 6 take 40.
      row.chips_width += float(row.chips.size() - 1) * st.chip_gap;
      if (!pieces[0].empty()) row.chips_width += st.text_to_chips;
    }
    if (!pieces[0].empty()) {
      // Chips claim their width first and the text wraps in what is left: a limit of 300 with 40
      // of chips leaves 260, or 520 device pixels at scale 2.
      row.text = lay_out(t.text, pieces[0], st.text_style, std::fmax(M - row.chips_width, 1.0f) * s, s);
      row.text_w = std::ceil(row.text->width / s);
      row.text_h = std::ceil(row.text->height / s);
    }
    // A row with neither text nor chips has height 0 but still costs a row_gap.
    row.height = row.chips.empty() ? row.text_h : std::fmax(row.text_h, st.chip_size);
    rows.push_back(std::move(row));
  }
  float widest = 0, tall = 0;
  for (const Row& r : rows) {
    widest = std::fmax(widest, r.text_w + r.chips_width);
    tall += r.height;
  }
  const float w = 2 * st.padding_x + widest;
  const float h = 2 * st.padding_y + tall + float(rows.size() - 1) * st.row_gap;

  // Placing.
  const float x0 = anchor[0], y0 = anchor[1], x1 = anchor[2], y1 = anchor[3];
  float x = 0, y = 0;
  if (side == uint8_t(HelpSide::Left) || side == uint8_t(HelpSide::Right)) {
    const float left = x0 - st.side_gap - w, right = x1 + st.side_gap;
    const bool left_fits = left >= g, right_fits = right + w <= vw - g;
    // The other side is used only when the wanted one does not fit and the other does. If neither
    // fits, the wanted side stays and the clamp below pushes the bubble into the window.
    if (side == uint8_t(HelpSide::Left)) {
      x = left_fits ? left : right_fits ? right : left;
    } else {
      x = right_fits || !left_fits ? right : left;
    }
    y = (y0 + y1 - h) / 2;
  } else {
    x = (x0 + x1 - w) / 2;
    const float above = y0 - st.side_gap - h;
    if (side == uint8_t(HelpSide::Above) && above >= g) {
      y = above;
    } else {
      y = y1 + st.gap;
      // Flips above only if there is room there. In a window 600 high with margin 4, a bubble 40
      // high under an anchor from 560 to 580 would end at 626, so with gap 6 it moves up to 514.
      if (y + h > vh - g && y0 - st.gap - h >= g) y = y0 - st.gap - h;
    }
  }
  // std::clamp needs its upper bound no lower than its lower one, hence the fmax. A bubble larger
  // than the window sticks to the left or top margin.
  x = std::clamp(x, g, std::fmax(vw - w - g, g));
  y = std::clamp(y, g, std::fmax(vh - h - g, g));

  // The appear transform, in device pixels.
  const float X = std::round(x * s), Y = std::round(y * s), W = std::round(w * s), H = std::round(h * s);
  Appear a;
  a.k = appear;
  // Clamped to the bubble's own extent, since the window clamp may have moved it away from the
  // anchor's middle.
  const float mid_y = std::clamp((y0 + y1) * 0.5f * s, Y, Y + H);
  // The fixed point lies on the edge facing the anchor. It is chosen from the final position and
  // not from side, because placing may have flipped the bubble.
  if (x >= x1) {
    a.ox = X;
    a.oy = mid_y;
  } else if (x + w <= x0) {
    a.ox = X + W;
    a.oy = mid_y;
  } else {
    a.ox = std::clamp((x0 + x1) * 0.5f * s, X, X + W);
    a.oy = y < y1 ? Y + H : Y;
  }
  const float k = appear;
  const Vec4 rect{a.x(X), a.y(Y), W * k, H * k};
  const float radius = st.corner_radius * s * k;
  const bool encode = t.linear_blend;
  const UVec4 fade = pack_clip_fade({}, kUnboundedClip, kUnboundedClip);

  // Shadows.
  for (const std::optional<Shadow>& sh : st.shadows) {
    if (!sh || !(sh->color.a > 0)) continue;
    ShadowCaster c;
    c.rect = rect;
    c.radii = c.signed_radii = {radius, radius, radius, radius};
    c.scale = s;
    c.blur_scale = s;
    c.opacity = opacity;
    c.encode = encode;
    c.banded = st.background.a >= 1;
    push_box_shadow(t.stream, ShadowGeometry{sh->x, sh->y, sh->blur, sh->spread}, sh->color, c);
  }

  // Background.
  Instance bg;
  bg.rect = rect;
  bg.radii = {radius, radius, radius, radius};
  bg.fill = premultiply_color(st.background, encode, opacity);
  // A border width that is set draws at least one device pixel, even when it is 0; only an unset
  // one gives no border.
  const float bw = st.border_width ? std::fmax(*st.border_width * s, 1.0f) : 0.0f;
  if (st.border_width) bg.border = premultiply_color(st.border, encode, opacity);
  bg.params = {bw, float(uint8_t(InstanceKind::Box)), 0, 1};
  bg.clip = kUnboundedClip;
  bg.fade = fade;
  instance_stream_push(t.stream, bg);

  // Rows.
  GlyphState& glyphs = t.text.glyphs;
  std::vector<GlyphDrawRecord> records;
  auto draw_text = [&](const TextLayout& layout, float px, float py, Color colour) {
    const Vec4 c = premultiply_color(colour, encode, opacity);
    text_color_luma_classes(glyphs, {colour.r, colour.g, colour.b, colour.a}, {});
    // The buffer is shared by all runs, so the previous run's glyphs must go before this one is
    // drawn.
    records.clear();
    draw_glyph_run(glyphs, *layout, a.x(px), a.y(py), false, records, k, -std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity());
    for (const GlyphDrawRecord& r : records) {
      if (std::optional<Instance> i = glyph_quad_instance(r, glyphs, t.images, c, kUnboundedClip, {}, t.now))
        instance_stream_push(t.stream, *i);
    }
  };
  // The pen moves in device pixels without the appear scale; a is applied only where something is
  // pushed, so the scale never compounds along a row.
  float cx = X + st.padding_x * s, cy = Y + st.padding_y * s;
  for (const Row& row : rows) {
    if (row.text) {
      draw_text(row.text, cx, cy + std::round((row.height - row.text_h) * 0.5f * s), st.text);
      cx += (row.text_w + st.text_to_chips) * s;
    }
    for (const Chip& chip : row.chips) {
      const float px = std::round(cx), py = std::round(cy + std::round((row.height - st.chip_size) * 0.5f * s));
      const float cw = std::round(chip.width * s), ch = std::round(st.chip_size * s);
      Instance box;
      box.rect = {a.x(px), a.y(py), cw * k, ch * k};
      const float cr = st.chip_radius * s * k;
      box.radii = {cr, cr, cr, cr};
      box.fill = premultiply_color(st.chip_background, encode, opacity);
      box.params = {0, float(uint8_t(InstanceKind::Box)), 0, 1};
      box.clip = kUnboundedClip;
      box.fade = fade;
      instance_stream_push(t.stream, box);
      // The chip layout is already in device pixels, unlike chip.width. A box 32 wide around a
      // text 19 wide offsets it by 6.5, rounded to 7.
      draw_text(chip.layout, px + std::round((cw - chip.layout->width) * 0.5f),
                py + std::round((ch - chip.layout->height) * 0.5f), st.chip_text);
      cx += (chip.width + st.chip_gap) * s;
    }
    cx = X + st.padding_x * s;
    cy += (row.height + st.row_gap) * s;
  }
  // Logical and unrounded, while the drawn box had each of these values rounded to device pixels.
  return {x, y, w, h};
}

}  // namespace zarn
