/*
 * Paints one text element into the instance stream: the boxes behind it, its icons and pictures,
 * selection, glyphs and caret. A painter built for a single call runs fixed steps that hand their
 * results on through its fields. The early steps settle the origin, scales, clip and visible
 * paragraphs, and the later ones turn layout units into device px with them. Three kinds of byte
 * offset meet here: those of the full text, those of the shown text, where a cut middle reads as
 * an ellipsis, and those local to one paragraph. Scratch lists in the paint context are cleared
 * and refilled along the way, so their contents last only for the step that fills them.
 */
#include "zarn/src/runtime/paint/text_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "text_engine/src/line/range_rects.h"
#include "zarn-base/src/log.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/runtime/paint/glyph_place.h"
#include "zarn/src/runtime/paint/icon_instance.h"
#include "zarn/src/runtime/paint/image_instance.h"
#include "zarn/src/runtime/paint/live_text_paint.h"
#include "zarn/src/runtime/paint/outline_switch.h"
#include "zarn/src/runtime/paint/plain_box.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/ranged_records.h"
#include "zarn/src/runtime/paint/text_blocks.h"
#include "zarn/src/runtime/paint/text_glyph_memo.h"
#include "zarn/src/runtime/paint/text_sort.h"
#include "zarn/src/runtime/elements/spelling_ranges.h"
#include "zarn/src/text/decorations.h"
#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/icon_atlas.h"
#include "zarn/src/text/paragraph_geometry.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

constexpr float kTiny = 0.0001f;
constexpr float kInf = std::numeric_limits<float>::infinity();
// The ellipsis "…" takes three bytes in UTF-8.
constexpr uint64_t kEllipsisBytes = 3;
constexpr float kSpanRadius = 3;  // logical px, of span backgrounds
constexpr Color kCheckMark{1, 0, 0, 1};
constexpr Color kDefaultPill{0.04412286f, 0.33469918f, 0.92246437f, 0.2f};

Color color_of(const TextColor& c) { return {c[0], c[1], c[2], c[3]}; }


// Ranges of the full text on the shown one: [a, b) is shown as "…".
struct Elision {
  uint64_t a = 0, b = 0;
  // Negative when the cut is longer than the ellipsis. A cut of [10, 50) gives 13 - 50 = -37, so
  // full byte 60 is shown byte 23.
  int64_t shift() const { return int64_t(a + kEllipsisBytes) - int64_t(b); }
  // A selection or highlight takes the ellipsis in where it reaches into the cut.
  std::pair<uint64_t, uint64_t> selection(uint64_t s, uint64_t e) const {
    // An end inside the cut moves outwards. With [10, 50) cut, a selection of [5, 30) becomes [5,
    // 13), ellipsis included.
    auto at = [&](uint64_t x, bool end) -> uint64_t {
      if (x < a) return x;
      if (x >= b) return uint64_t(int64_t(x) + shift());
      return end ? a + kEllipsisBytes : a;
    };
    return {at(s, false), at(e, true)};
  }
  // A link never covers the ellipsis.
  std::pair<uint64_t, uint64_t> link(uint64_t s, uint64_t e) const {
    // An end inside the cut moves the other way from a selection's. With [10, 50) cut, a link over
    // [5, 30) becomes [5, 10).
    auto at = [&](uint64_t x, bool end) -> uint64_t {
      if (x < a) return x;
      if (x >= b) return uint64_t(int64_t(x) + shift());
      return end ? a : a + kEllipsisBytes;
    };
    const uint64_t s2 = at(s, false);
    // A link wholly inside the cut would come out reversed, start 13 and end 10. The max makes it
    // empty at 13 instead.
    return {s2, std::max(s2, at(e, true))};
  }
  // A shown byte back on the full text.
  uint64_t back(uint64_t x) const {
    if (x < a) return x;
    if (x >= a + kEllipsisBytes) return uint64_t(int64_t(x) - shift());
    // All bytes of the ellipsis stand for the start of the cut, so a glyph of the ellipsis is
    // coloured as full byte `a` is.
    return a;
  }
};

// A paragraph of the text being painted: its layout, where it sits and how offsets map.
struct Piece {
  const TextLayout* layout = nullptr;
  ParagraphView view;  // whole_text for a single layout
  float y = 0;         // layout units from the text's top
  // Bytes of the element's text. For a single layout they cover the whole of it.
  uint64_t start = 0, end = 0;
};

// Records with u32 start and end moved into a paragraph: kept when they meet it.
template <class R>
std::vector<R> local_records(std::span<const R> records, const ParagraphSpan& p) {
  std::vector<R> out;
  for (const R& r : records) {
    // Both ranges are half open, so a record that ends where the paragraph starts is not taken.
    if (!(r.start < p.p1 && p.p0 < r.end)) continue;
    R c = r;
    // The offsets are unsigned, so a record that starts before the paragraph is held at 0 rather
    // than wrapping round.
    c.start = paragraph_local_offset(p, r.start > p.p0 ? r.start - p.p0 : 0);
    c.end = paragraph_local_offset(p, std::min(r.end, p.p1) - p.p0);
    out.push_back(c);
  }
  return out;
}

bool flight_matches(std::string_view flight, const ElementRecord& rec) {
  return key_path_matches(flight, rec.key_path, rec.key());
}

// Holds the state of one text's paint. Many fields are initialised from ones declared above them,
// `g` from `state` and `single` from `slot`, so the order of declaration matters. It keeps
// references and pointers into the record, the input and the context, which must all outlive it.
struct TextPainter {
  TextPainter(ContentPaint& cx, InstanceStream& stream, uint64_t element, const ElementRecord& rec,
              const ContentPaintInput& in, Color color, uint64_t& glyph_count)
      : cx(cx), stream(stream), element(element), rec(rec), text(*rec.text.get()), extras(text.extras.get()), in(in),
        color(color), glyph_count(glyph_count) {}

  ContentPaint& cx;
  InstanceStream& stream;
  uint64_t element;
  const ElementRecord& rec;
  const TextContent& text;
  const TextExtras* extras;  // none: every extra list is empty
  const LiveTableHold* live = live_table_drawing(text);  // a live text drawn from its glyph table
  const ContentPaintInput& in;
  Color color;
  uint64_t& glyph_count;

  TextState& state = *cx.text;
  GlyphState& g = state.glyphs;
  const ElementTextLayout& slot = *rec.text_layout;
  const TextLayout* single = std::get_if<TextLayout>(&slot);
  const EditState* edit = rec.edit_state().get();
  std::optional<Elision> elision;
  float d = cx.device_scale;
  bool encode = cx.linear_blend;
  // field_scroll() may narrow this copy to the field's box; the caret is still clipped by
  // `in.clip`.
  Vec4 clip = in.clip;

  // The text frame.
  float ts = 1, morph = 1, r = 1;
  Point origin;
  float right_edge = 0, left = 0, right = 0, top = 0, x = 0;
  // The fraction of a pixel taken off `x` and `top` while the element moves. Boxes, icons and
  // pictures add it back themselves, and glyphs get it through the glyph state's extra offset.
  Point sub{};
  bool second_pass = false;
  // Layout units.
  Vec4 window{-kInf, -kInf, kInf, kInf};
  // The window with a margin, so that glyphs whose ink reaches out of their line are still drawn
  // when the line itself lies just outside.
  Vec4 grown{-kInf, -kInf, kInf, kInf};
  // The bytes of the paragraphs in the window. The defaults leave a single layout unrestricted.
  uint64_t visible_start = 0, visible_end = std::numeric_limits<uint64_t>::max();
  // Above 0 once a flight from this element is near its end. The steps here only test it against
  // 0.
  float cover = 0;
  // The glyphs are still emitted when this is set, but none go into the stream.
  bool glyphs_carried = false;
  // Cleared by edit_field() when the field is inactive, covered or has a selected range.
  bool caret = true;
  std::optional<std::pair<uint64_t, uint64_t>> selected;  // full-text bytes whose glyphs recolour
  std::optional<Color> selected_color;
  // Offsets here are of the shown text, already moved past the cut, unlike those of the element's
  // own styled marks.
  std::vector<StyledMark> link_marks;
  // Only paragraphs that reach into the grown window, or the one single layout.
  std::vector<Piece> pieces;

  template <class T>
  std::span<const T> list(std::vector<T> TextExtras::*member) const {
    // Without extras this is an empty span, so callers loop over it with no null check.
    return extras ? std::span<const T>(extras->*member) : std::span<const T>();
  }

  // The order carries data. frame() sets `x` and `top`, field_scroll() moves `x` and narrows the
  // clip, and visible() inverts both to find the paragraphs. The field steps need the visible
  // bytes and `cover`. edit_field() and ranges() set the selected colour that glyphs() reads, and
  // boxes go into the stream before the glyphs that stand on them.
  void run() {
    if (rec.truncation()) elision = Elision{rec.truncation()->prefix_end, rec.truncation()->suffix_start};
    make_link_marks();
    frame();
    field_scroll();
    block_markers();
    visible();
    flight_cover();
    placeholder();
    edit_field();
    check_marks();
    for (const Piece& p : pieces) paragraph(p);
    ranges();
    glyphs();
    paint_caret();
  }

  // Step 1: the state marks of the links.
  void make_link_marks() {
    const std::span<const TextLink> links = list(&TextExtras::links);
    if (links.empty()) return;
    LinkStates states;
    if (cx.links) {
      if (auto it = cx.links->find(uint32_t(element)); it != cx.links->end()) states = it->second;
    }
    const std::span<const LinkLooks> looks = list(&TextExtras::link_looks);
    // Links and looks are paired by index, so a link with no look of its own gets no mark.
    for (uint32_t i = 0; i < links.size() && i < looks.size(); ++i) {
      const LinkLooks& l = looks[i];
      LinkLook look;
      // Only one state applies to a link: pressed before hovered before focused. A pressed or
      // focused link with no look for that state takes the hover look.
      if (states.pressed == i) {
        look = l.pressed ? *l.pressed : l.hover;
      } else if (states.hovered == i) {
        look = l.hover;
      } else if (states.focused == i) {
        look = l.focus ? *l.focus : l.hover;
        // A focused link must be told apart somehow, so an empty look gets a ring in the colour of
        // the link's first byte.
        if (!look.text && !look.fill && !look.ring) look.ring = span_color_at(links[i].range.start);
      } else {
        continue;
      }
      StyledMark m;
      // Moved onto the shown text here, since the boxes and glyph_color() compare these marks with
      // shown bytes.
      auto [s, e] = elision ? elision->link(links[i].range.start, links[i].range.end)
                            : std::pair<uint64_t, uint64_t>{links[i].range.start, links[i].range.end};
      m.mark.start = uint32_t(s);
      m.mark.end = uint32_t(e);
      if (look.fill) m.mark.fill = *look.fill;
      if (look.ring) {
        m.mark.border = *look.ring;
        m.mark.border_width = look.ring_width;
      }
      m.mark.outset = 2;
      // The first span with a background that meets the link sets the outset, so the mark covers
      // the same area as that background.
      for (const TextSpan& sp : text.spans) {
        if (sp.background && sp.start < links[i].range.end && links[i].range.start < sp.end) {
          m.mark.outset = sp.background_padding;
          break;
        }
      }
      // Beside outlined spans a mark fits the text's height, as their backgrounds do.
      if (!list(&TextExtras::outlines).empty()) m.mark.fill_kind = m.mark.border_kind = 1;
      m.mark.radii = {3, 3, 3, 3};
      m.text_color = look.text;
      link_marks.push_back(m);
    }
  }

  Color span_color_at(uint64_t byte) const {
    for (const TextSpan& sp : text.spans) {
      // The first coloured span over the byte decides.
      if (sp.color && sp.start <= byte && byte < sp.end) return color_of(*sp.color);
    }
    return text.color;
  }

  // Step 2: where the text goes and at which scales.
  void frame() {
    const Point er{in.element_rect.x, in.element_rect.y};
    // In this mode the text is set at scale 1 and only the insets, width and offset follow the
    // morph. In the others one scale drives both the text and the insets.
    if (in.mode == 1) {
      ts = 1;
      morph = in.morph_scale;
      // The morph offset is in logical px and the element's rect in device px, hence the factor
      // `d`.
      origin = {er.x + in.morph_offset[0] * d, er.y + in.morph_offset[1] * d};
      right_edge = er.x + (rec.rect[2] * morph + in.morph_offset[0]) * d;
    } else {
      ts = in.scale;
      morph = in.scale;
      origin = er;
      right_edge = in.element_rect.z;
    }
    // Glyphs are rasterised at `r` and drawn at `ts`, so what is emitted at `r` is later scaled by
    // ts / r.
    r = content_raster_scale(cx, in);
    // This must come before any glyph is emitted, as glyphs() goes by the outline choice found in
    // the glyph state. On the way back from outlines one more frame is asked for, and this one
    // also prepares the masks it will use.
    if (select_outline_text(g, rec.node_id, in.raster_mode != 0) == OutlineSwitch::SwitchingBack) {
      cx.needs_frame = true;
      second_pass = true;
    }
    left = origin.x + rec.insets()[0] * morph * d;
    right = right_edge - rec.insets()[2] * morph * d;
    top = origin.y + rec.insets()[1] * morph * d;
    const float width = live ? live_text_width(*live) : single ? (*single)->width : std::get<ParagraphsHandle>(slot)->width;
    // Rounded up to whole device px.
    const float w = std::ceil(width * ts);
    const bool rtl = single && ((*single)->base_rtl & 1);
    // Wrapped text starts at the left inset whatever its alignment, as its lines are placed within
    // the layout. Otherwise the text's width is set against the box: with left 10, right 110 and w
    // 40, a centred text starts at 50 and an end-aligned left-to-right one at 70.
    if (text.wrap_a != 0) {
      x = left;
    } else if (text.wrap_c == 1) {
      x = left + (right - left - w) / 2;
    } else if (text.wrap_c == 2) {
      // The end side is the left one for a right-to-left text, and the default case below mirrors
      // this.
      x = rtl ? left : right - w;
    } else {
      x = rtl ? right - w : left;
    }
    if (in.mode != 1 && in.raster_mode == 0 && in.moving) {
      // An origin at 20.3 leaves 0.3 here and one at 20.7 leaves -0.3, so the rest of the frame
      // works from a whole-pixel origin. Shifts under 1/64 px count as none.
      sub = {origin.x - std::round(origin.x), origin.y - std::round(origin.y)};
      if (std::fabs(sub.x) < 1.0f / 64) sub.x = 0;
      if (std::fabs(sub.y) < 1.0f / 64) sub.y = 0;
    }
    // Taken off after alignment, so it applies the same way to all alignments.
    x -= sub.x;
    top -= sub.y;
  }

  // Step 3: a one-line field scrolled to keep its caret in view.
  void field_scroll() {
    if (!edit || !edit->single_line || !single) return;
    const TextLayoutData& l = **single;
    // The scroll is worked out in layout units, so the box's width is divided by the text scale,
    // held off zero, and the offset is multiplied back below.
    const float view = (right - left) / std::fmax(ts, kTiny);
    const float off = text_field_scroll_x(cx.field_scroll, rec.key_path, *edit, l.text_len, d, view, l);
    x -= off * ts;
    // Text that fits keeps the wider clip, so ink reaching over the box's sides is not cut. Only
    // text that runs past is held to the box.
    if (right - left < l.width * ts) {
      clip.x = std::fmax(clip.x, left);
      clip.z = std::fmin(clip.z, right);
    }
  }

  // Step 4.
  void block_markers() {
    const std::span<const BlockIndent> indents = list(&TextExtras::indents);
    // Returns early for a text whose indents are not in effect. Otherwise the markers are placed
    // from the scrolled `x` and the narrowed clip.
    if (!indents_active(indents)) return;
    paint_text_element(TextBlocksInput{stream, state, *cx.images, cx.glyphs, text.base, indents,
                                       list(&TextExtras::soft_breaks), slot, {x, top}, right, d, ts, in.opacity, color,
                                       encode, clip, in.fades, cx.frame_time});
  }

  float text_height_unit() const {
    // A line height of 0 or less falls back to 1.25 times the size. The largest span size can only
    // raise the result.
    float h = std::fmax(text.base.size, text.base.line_height > 0 ? text.base.line_height : 1.25f * text.base.size);
    for (const TextSpan& sp : text.spans) {
      if (sp.size) h = std::fmax(h, *sp.size);
    }
    return h;
  }

  // Step 5: the part of the text inside the clip, and the paragraphs painted.
  void visible() {
    // The inverse of how layout units go to the device. With clip.x 100, x 40 and ts 2 the window
    // starts at 30. At a scale near zero the window stays unbounded rather than dividing by it.
    if (ts > kTiny) window = {(clip.x - x) / ts, (clip.y - top) / ts, (clip.z - x) / ts, (clip.w - top) / ts};
    // Two pixels at the raster scale plus two text heights, in layout units. The height is in
    // logical px, so `d` converts it.
    const float m = 2 / std::fmax(r, kTiny) + 2 * text_height_unit() * d;
    grown = {window.x - m, window.y - m, window.z + m, window.w + m};
    if (single) {
      Piece p;
      p.layout = single;
      p.view.whole_text = true;
      p.view.layout = single->get();
      // The single layout spans the text from byte 0, so `y` and `start` keep their zeros.
      p.end = text.text.size();
      pieces.push_back(p);
      return;
    }
    const TextParagraphs& set = *std::get<ParagraphsHandle>(slot);
    bool found = false;
    // The binary search needs the entries in order of y. The walk then stops at the first
    // paragraph below the window, so its cost follows what is visible and not the text's length.
    auto first = std::partition_point(set.entries.begin(), set.entries.end(),
                                      [&](const ParagraphEntry& e) { return e.y + e.height < window.y; });
    for (auto it = first; it != set.entries.end() && it->y <= window.w; ++it) {
      // Every paragraph but the last takes in the byte after it, its separator, so the byte range
      // has no gaps between visible paragraphs.
      const uint64_t end = it + 1 == set.entries.end() ? it->end : it->end + 1;
      if (!found) visible_start = it->start;
      visible_end = end;
      found = true;
    }
    // With no paragraph in view the byte range is empty, which leaves highlights and wavy
    // underlines nothing to cover.
    if (!found) visible_start = visible_end = 0;
    auto gfirst = std::partition_point(set.entries.begin(), set.entries.end(),
                                       [&](const ParagraphEntry& e) { return e.y + e.height < grown.y; });
    // Pieces come from the grown window, a wider set than the byte range above, which comes from
    // the bare one.
    for (auto it = gfirst; it != set.entries.end() && it->y <= grown.w; ++it) {
      Piece p;
      p.layout = &it->layout;
      p.view = paragraph_view(set, size_t(it - set.entries.begin()));
      p.y = it->y;
      p.start = it->start;
      p.end = it->end;
      pieces.push_back(p);
    }
  }

  // Step 6: a flight that takes this element's content elsewhere.
  void flight_cover() {
    for (const FlightCover& f : cx.flights) {
      if (!flight_matches(f.source_path, rec)) continue;
      const float p = f.remaining;
      // `p` runs down as the flight lands. At p = 0.2 this gives 0.8 with reduced motion, 0.2
      // where the two extents differ by more than 2, and 0.5 otherwise. The last two stay at or
      // below 0 until p falls under 0.25 and 0.4.
      const float v = cx.reduced_motion ? 1 - p : std::fabs(f.extents[0] - f.extents[1]) > 2 ? 1 - 4 * p : 1 - p / 0.4f;
      cover = std::fmax(v, 0.0f);
      // The first flight that leaves from this element decides.
      break;
    }
    // Looked up on its own, as the flight that carries the glyphs need not be the one that matched
    // above.
    for (const FlightCover& f : cx.flights) glyphs_carried = glyphs_carried || flight_matches(f.carried_path, rec);
  }

  void draw_records(const std::vector<GlyphDrawRecord>& records, const Vec4& fill, float k, Point from, Point to) {
    for (const GlyphDrawRecord& q : records) {
      // The same mapping that place_glyph_instance() is asked for below, done first so that glyphs
      // outside the clip cost no instance.
      const Vec4 quad{(q.quad_x - from.x) * k + to.x, (q.quad_y - from.y) * k + to.y, q.quad_w * k, q.quad_h * k};
      if (quad_outside(quad, clip)) continue;
      std::optional<Instance> i = glyph_quad_instance(q, g, *cx.images, fill, clip, in.fades, cx.frame_time);
      if (!i) continue;
      place_glyph_instance(*i, k, from, to);
      instance_stream_push(stream, *i);
    }
  }

  // Whether the text meets the conditions for paragraph layout. The placeholder uses this to
  // choose its direction and to correct its side.
  bool paragraph_eligible() const {
    return text.direction_mode == 2 && text.wrap_a != 0 && text.single_line_truncate == 0 && text.max_lines == 0 &&
           !(extras && extras->glyphs);
  }

  // Step 7: the placeholder of an empty field.
  void placeholder() {
    // Any text, an open composition or a flight's cover hides the placeholder.
    if (!edit || !edit->text.view().empty() || edit->composition || edit->second_text.view().empty() || cover > 0)
      return;
    const std::span<const BlockIndent> indents = list(&TextExtras::indents);
    const float indent = block_indent_width(indents.empty() ? nullptr : &indents[0], text.base.size, d, ts);
    std::optional<float> max_width;
    // A one-line field gets no width limit, so its placeholder stays on one line. Otherwise the
    // room left of the indent is at least 1 px before it goes to layout units.
    if (!edit->single_line) max_width = std::fmax(right - left - indent, 1.0f) / std::fmax(ts, kTiny);
    const bool eligible = paragraph_eligible();
    BaseDirection dir = BaseDirection::None;
    if (!eligible && text.direction_mode == 1)
      dir = text.rtl ? BaseDirection::RightToLeft : BaseDirection::LeftToRight;
    TextLayoutRequest q;
    q.text = edit->second_text.view();
    q.style = &text.base;
    q.scale = d;
    q.max_width = max_width;
    q.direction = dir;
    const TextLayout l = build_text_layout(state, q);
    const bool rtl = l->base_rtl & 1;
    float px = x;
    // `x` was set from the insets for the element's direction. A placeholder that reads the other
    // way starts at the other inset, so the difference of the two is added.
    if (eligible && rtl != bool(rec.rtl)) px += (rec.insets()[2] - rec.insets()[0]) * d;
    if (!rtl) {
      px += indent;
    } else if (!edit->single_line && !max_width) {
      px -= indent + std::ceil(l->width * ts);
    } else if (edit->single_line) {
      // `x` comes from the field's own layout, so a right-to-left placeholder moves left by its
      // own width as well as the indent.
      px -= indent + std::ceil(l->width * ts);
    }
    const Color pc = edit->colors[0];
    // Classes follow the colour being drawn. glyphs() sets them again for the text's own colours.
    text_color_luma_classes(g, {pc.r, pc.g, pc.b, pc.a}, {});
    cx.glyphs.clear();
    // Emitted at the raster scale about (px, top) and scaled about that same point below, so the
    // origin does not shift.
    draw_glyph_run(g, *l, px, top, false, cx.glyphs, r, -kInf, kInf);
    draw_records(cx.glyphs, premultiply_color(pc, encode, in.opacity), ts / r, {px, top}, {px, top});
  }

  // Step 8: selection, composition underlines and whether the caret shows.
  void edit_field() {
    if (!edit || !edit->active || cover > 0) {
      // An inactive or covered field draws neither selection nor caret.
      caret = false;
      return;
    }
    const auto [s0, s1] = snap_range_to_char_boundaries(*edit);
    // A bare caret needs nothing drawn here, and `caret` stays true for the last step.
    if (s0 == s1 && !edit->composition) return;
    const Vec4 ink = premultiply_color(color, encode, in.opacity);
    if (!edit->composition) {
      // Where the field masks its text, the range is turned into one on the mask characters that
      // are laid out.
      const auto [m0, m1] = edit_secure_mask_range(*edit, s0, s1);
      const SelectionColorPair* pair = nullptr;
      // Emphasis picks the first pair of colours, its absence the second. Without pairs the
      // field's plain selection colour is used and the glyphs keep theirs.
      if (edit->selection_colors) pair = cx.selection_emphasis ? &edit->selection_colors->first : &edit->selection_colors->second;
      const Color bg = pair ? pair->background : edit->colors[2];
      // Cut to the visible bytes, so a selection over a long text builds no rects for paragraphs
      // out of view.
      push_range_highlight(stream, slot, std::max(m0, visible_start), std::min(m1, visible_end), x, top, ts, d,
                           premultiply_color(bg, encode, in.opacity), clip, in.fades);
      if (pair && pair->text) {
        selected = {s0, s1};
        selected_color = pair->text;
      }
      caret = false;
      return;
    }
    const uint64_t len = edit->composition->length;
    // Held to the text's length, so an offset past the end cannot start an underline there.
    const uint64_t start = std::min<uint64_t>(s0, edit->text.view().size());
    const uint64_t a = edit->composition->clause_start, b = edit->composition->clause_end;
    // An empty clause, or one that runs past the composition, counts as none, and the whole
    // composition gets one thin line.
    const bool clause = a < b && b <= len;
    struct Part {
      uint64_t s, e;
      bool target;
    };
    // With start 5, length 6 and a clause of [2, 4) the parts are [5, 7), [7, 9) and [9, 11). With
    // no clause the first part is [5, 11) and the other two are empty.
    const Part parts[3] = {{start, clause ? start + a : start + len, false},
                           {clause ? start + a : 0, clause ? start + b : 0, true},
                           {clause ? start + b : 0, clause ? start + len : 0, false}};
    for (const Part& p : parts) {
      if (p.s >= p.e) continue;
      for (const RangeRect& rr : paragraphs_range_rects(slot, p.s, p.e, false)) {
        // The clause being converted gets a line twice as thick.
        const float t = p.target ? 2 * d : d;
        const float w = float(rr.x1 - rr.x0);
        // Wide parts are drawn in by the line's thickness at both ends, which leaves a gap between
        // neighbours. Parts of 4 logical px or less keep their full width so that something
        // remains of them.
        const float inset = 4 * d < w ? t : 0.0f;
        instance_stream_push(stream, plain_box_instance({float(rr.x0) * ts + x + inset, float(rr.y1) * ts + top - t,
                                                w * ts - 2 * inset, t},
                                               ink, clip, in.fades));
      }
    }
  }

  // Step 9: flagged ranges under a red wave, kept off the word being typed.
  void check_marks() {
    // Masked and secure fields are never checked, so no wave tells anything about their content.
    if (!edit || !edit->check_marks || edit_shows_mask(*edit) || edit->secure || edit->composition || cover > 0) return;
    const SpellingRanges flagged = spelling_ranges(edit->text.view());
    if (flagged->empty()) return;
    TypingExemption ex;
    if (edit->active) {
      const auto [s0, s1] = snap_range_to_char_boundaries(*edit);
      // The tracker is updated only while the field is active. Elsewhere the default exemption
      // stands.
      ex = typing_tracker_update(cx.typing, rec.key_path, edit->text.view(), s0, s1, cx.clock);
    }
    const Vec4 red = premultiply_color(kCheckMark, encode, in.opacity);
    for (const auto& [fs, fe] : *flagged) {
      // Both ends count, so a word stays unmarked with the caret right before or right after it.
      if (ex.exempt && fs <= ex.caret && ex.caret <= fe) continue;
      const auto [ms, me] = edit_secure_mask_range(*edit, fs, fe);
      // Ranges outside the visible paragraphs are skipped before any rects are worked out.
      if (me <= visible_start || ms >= visible_end) continue;
      for (const RangeRect& rr : paragraphs_range_rects(slot, ms, me, false)) {
        // The wave sits one logical px under the baseline of each line the range covers.
        push_wavy_underline(stream, red, clip, in.fades, float(rr.x0) * ts + x, float(rr.x1) * ts + x,
                            (rr.baseline + d) * ts + top, d * ts);
      }
    }
  }

  const RevealState* reveal() const {
    // Null means that the whole text shows: no reveals this frame, a text with its own glyph
    // extras, or a node with no entries.
    if (!cx.reveals || (extras && extras->glyphs)) return nullptr;
    auto it = cx.reveals->find(rec.node_id);
    if (it == cx.reveals->end() || it->second.entries.empty()) return nullptr;
    return &it->second;
  }

  double reveal_clock() const {
    if (cx.clock_map) {
      if (auto it = cx.clock_map->find(rec.node_id); it != cx.clock_map->end() && it->second != 0) {
        // Clock numbers start at 1 and 0 stands for the common clock, so clock 2 is read from
        // index 1. A number past the list stops the program rather than reading beyond it.
        if (it->second > cx.clocks.size())
          fatal("an element names clock " + std::to_string(it->second) + " of " + std::to_string(cx.clocks.size()));
        return cx.clocks[it->second - 1];
      }
    }
    return cx.clock;
  }

  // The streamed reveal's alpha of a shown byte; none: not shown yet.
  std::optional<float> reveal_alpha(const RevealState* rv, double clock, uint64_t byte) const {
    if (!rv) return 1.0f;
    // Entries are in order of their start byte, so the one before the first that starts later
    // covers this byte. Bytes ahead of all entries are fully shown.
    auto it = std::upper_bound(rv->entries.begin(), rv->entries.end(), byte,
                               [](uint64_t b, const std::pair<uint32_t, double>& e) { return b < e.first; });
    if (it == rv->entries.begin()) return 1.0f;
    const double at = std::prev(it)->second;
    // With no fade time a byte goes from hidden to full at its moment, which also keeps the
    // division below from dividing by zero.
    if (rv->fade <= 0) return clock >= at ? std::optional<float>(1.0f) : std::nullopt;
    const double q = std::clamp((clock - at) / rv->fade, 0.0, 1.0);
    // Fast at first and slow at the end: halfway through the fade, q = 0.5 already gives 0.875.
    const float alpha = float(1 - (1 - q) * (1 - q) * (1 - q));
    if (alpha <= 0) return std::nullopt;
    return alpha;
  }

  // Step 10: the boxes, pill icons and inline pictures of one paragraph.
  void paragraph(const Piece& p) {
    const TextLayoutData& l = **p.layout;
    const ParagraphSpan span{uint32_t(p.start), uint32_t(p.view.whole_text ? text.text.size() : p.end),
                             p.view.objects};
    std::vector<TextSpan> spans;
    std::vector<InlineObject> objects;
    std::vector<RangeRecord> strike_store;
    std::span<const RangeRecord> strikes = list(&TextExtras::strikes);
    std::vector<OutlineRecord> outlines(list(&TextExtras::outlines).begin(), list(&TextExtras::outlines).end());
    std::vector<DecorationSpan> decorations(list(&TextExtras::decorations).begin(), list(&TextExtras::decorations).end());
    std::vector<StyledMark> marks(list(&TextExtras::styled_marks).begin(), list(&TextExtras::styled_marks).end());
    // A single layout uses the text's own offsets. A paragraph's layout counts from its own start,
    // so every list is cut to the paragraph and moved.
    if (p.view.whole_text) {
      spans = text.spans;
      objects.assign(list(&TextExtras::objects).begin(), list(&TextExtras::objects).end());
    } else {
      spans = spans_in_paragraph(text.spans, span);
      objects = objects_in_paragraph(list(&TextExtras::objects), span);
      strikes = paragraph_local_spans(p.view, strikes, strike_store);
      outlines = local_records<OutlineRecord>(outlines, span);
      decorations = local_records<DecorationSpan>(decorations, span);
      std::vector<StyledMark> local;
      for (const StyledMark& m : marks) {
        if (!(m.mark.start < span.p1 && span.p0 < m.mark.end)) continue;
        StyledMark c = m;
        c.mark.start = paragraph_local_offset(span, m.mark.start > span.p0 ? m.mark.start - span.p0 : 0);
        c.mark.end = paragraph_local_offset(span, std::min(m.mark.end, span.p1) - span.p0);
        local.push_back(c);
      }
      marks = std::move(local);
    }
    const RevealState* rv = reveal();
    const double clock = reveal_clock();
    // These lists belong to the context and are shared, so each paragraph starts by emptying them.
    cx.boxes.clear();
    cx.pill_icons.clear();
    cx.inline_images.clear();
    const float s = d;  // layout units per logical px
    Color pill = kDefaultPill;
    // A given pill colour brings only its hue; its opacity is set to 0.2, as in the default.
    if (extras && extras->pill_color) pill = {(*extras->pill_color)[0], (*extras->pill_color)[1], (*extras->pill_color)[2], 0.2f};
    text_pill_boxes(l, objects, 0, 0, pill, cx.boxes, text.base.size, s, cx.pill_icons);
    std::vector<RangeRecord> strikes_shown(strikes.begin(), strikes.end());
    // The layout holds the shown text with its ellipsis, while these lists still count in the full
    // one. They must be moved before their boxes are measured.
    if (elision) {
      std::vector<TextSpan> moved;
      rebase_text_runs(elision->a, elision->b, spans, moved);
      spans = std::move(moved);
      decorations = rebase_decorations<DecorationSpan>(elision->a, elision->b, decorations);
      outlines = rebase_outlines(elision->a, elision->b, outlines);
      strikes_shown = rebase_range_records(elision->a, elision->b, strikes_shown);
    }
    // Boxes are measured from (0, 0) in layout units here and below. The loop that pushes them
    // adds the paragraph's place and the scale.
    text_span_boxes(l, spans, outlines, kSpanRadius, s, 0, 0, cx.boxes, color);
    paint_text_decorations(l, decorations, uint32_t(l.text_len), 0, 0, s, cx.boxes);
    text_strike_boxes(l, spans, strikes_shown, color, s, 0, 0, cx.boxes);
    std::vector<text_engine::TextMark> engine_marks;
    for (const StyledMark& m : marks) {
      text_engine::TextMark mk = m.mark;
      if (elision) {
        const auto [ms, me] = rebase_range(elision->a, elision->b, mk.start, mk.end);
        mk.start = uint32_t(ms);
        mk.end = uint32_t(me);
      }
      engine_marks.push_back(mk);
    }
    // No move past the cut here, as make_link_marks() did that already; doing it twice would shift
    // the marks again.
    for (const StyledMark& m : link_marks) {
      if (!p.view.whole_text) {
        if (!(m.mark.start < span.p1 && span.p0 < m.mark.end)) continue;
        text_engine::TextMark mk = m.mark;
        mk.start = paragraph_local_offset(span, m.mark.start > span.p0 ? m.mark.start - span.p0 : 0);
        mk.end = paragraph_local_offset(span, std::min(m.mark.end, span.p1) - span.p0);
        engine_marks.push_back(mk);
      } else {
        engine_marks.push_back(m.mark);
      }
    }
    std::vector<text_engine::MarkBox> mark_boxes;
    text_engine::paint_text_marks(engine_marks, l, l.text_len, 0, 0, mark_boxes, s);
    for (const text_engine::MarkBox& mb : mark_boxes) {
      TextBox b;
      // A border with no width or no alpha counts as none, so the box is drawn as a plain fill.
      b.kind = mb.border_width > 0 && mb.border.a > 0 ? 1 : 0;
      b.outline = mb.border;
      b.outline_width = mb.border_width;
      b.x = float(mb.x0);
      b.y = float(mb.y0);
      b.width = float(mb.x1 - mb.x0);
      b.height = float(mb.y1 - mb.y0);
      b.fill = mb.fill;
      for (int i = 0; i < 4; ++i) b.radii[i] = mb.radii[i] * s;
      cx.boxes.push_back(b);
    }
    // Boxes are pushed in the order they were added unless outlined spans call for sorting.
    if (!outlines.empty() && cx.boxes.size() >= 2) sort_text_boxes(cx.boxes);

    const Point at{x, top + p.y * ts};
    for (TextBox& b : cx.boxes) {
      // Of the boxes only outlined ones follow the reveal, by the last byte they cover. One not
      // yet due gets alpha 0 instead of being left out.
      const float a = b.kind == 1 && rv ? reveal_alpha(rv, clock, b.last_byte).value_or(0.0f) : 1.0f;
      const float o = in.opacity * a;
      Instance i = plain_box_instance({b.x * ts + at.x + sub.x, b.y * ts + at.y + sub.y, b.width * ts, b.height * ts},
                             premultiply_color(b.fill, encode, o), clip, in.fades);
      i.radii = {b.radii[0] * ts, b.radii[1] * ts, b.radii[2] * ts, b.radii[3] * ts};
      if (b.kind == 1) {
        i.border = premultiply_color(b.outline, encode, o);
        i.params.x = b.outline_width * ts;
        i.params.w = o;
      }
      instance_stream_push(stream, i);
    }
    for (const PillIconPlacement& pi : cx.pill_icons) {
      // The icon is rasterised at a whole number of px, at least 1, and drawn at its exact size on
      // screen.
      const uint32_t n = uint32_t(std::fmax(std::round(float(pi.size) * r), 1.0f));
      const Point pos{pi.x * ts + at.x + sub.x, pi.y * ts + at.y + sub.y};
      const std::optional<IconEntry> e = icon_atlas_entry(g.atlas, pi.icon, n, {pos.x, pos.y}, false, float(n));
      // An icon with no atlas entry is left out of this frame.
      if (!e) continue;
      const Color c = pi.color ? color_of(*pi.color) : color;
      push_content_instance(cx, stream, icon_glyph_instance(*e, pos.x, pos.y, premultiply_color(c, encode, in.opacity),
                                                            clip, in.fades, float(pi.size) * ts, 0));
    }
    inline_image_placements(l, objects, 0, 0, cx.inline_images, s);
    for (const InlineImagePlacement& ip : cx.inline_images) {
      // The index is checked before use, as a placement that names no object would read past the
      // list.
      if (ip.object >= objects.size()) fatal("an inline picture names an object past the text's objects");
      const InlineObject& o = objects[ip.object];
      if (!o.image || !o.image->pixels) continue;
      const auto [iw, ih] = pixels_size(*o.image->pixels);
      // An empty picture would make the scale below divide by zero.
      if (iw == 0 || ih == 0) continue;
      const float side = ip.size * ts;
      // The longer side fills the square. A 200 by 100 picture in a 20 px square has k = 0.1 and
      // is drawn 20 by 10, moved 5 px down to sit in the middle.
      const float k = side / float(std::max(iw, ih));
      const float w = float(iw) * k, h = float(ih) * k;
      const Vec4 rect{ip.x * ts + at.x + sub.x + (side - w) / 2, ip.y * ts + at.y + sub.y + (side - h) / 2, w, h};
      const FrameForDraw placed = pixels_frame_for_draw(*cx.images, *o.image->pixels, w, h, true, cx.frame_time);
      if (placed.state == DrawState::Nothing) continue;
      // A corner radius over half the shorter side would make the corners overlap, so it stops
      // there.
      const float r = std::fmin(o.radius * d * ts, std::fmin(w, h) / 2);
      push_content_instance(cx, stream,
                            image_instance(placed, rect, {r, r, r, r}, in.opacity, placed_texels(placed), clip, in.fades));
    }
  }

  // Step 11: keyed highlights and the selection over a selectable text.
  void ranges() {
    if (text.copyable == 0) return;
    // The conditional makes a copy, which this reference keeps alive to the end of the method;
    // `pair` below points into it.
    const std::optional<SelectionColors>& style = extras ? extras->selection_style : std::optional<SelectionColors>();
    const Color first_bg = style ? style->first.background : extras ? extras->selection_background
                                                                    : TextExtras{}.selection_background;
    if (single) {
      const std::string_view t = text.text;
      for (const ElementRange& h : cx.highlights) {
        if (h.element != element) continue;
        // Piece by piece between line feeds; a piece's own line breaks are not highlighted.
        uint64_t s = std::min<uint64_t>(h.start, t.size());
        const uint64_t end = std::min<uint64_t>(h.end, t.size());
        // For "ab\r\ncd" and a highlight of [0, 6) the pieces are [0, 2) and [4, 6): the line feed
        // ends a piece and the carriage return before it is trimmed.
        while (s < end) {
          uint64_t e = t.find('\n', s);
          if (e == std::string_view::npos || e > end) e = end;
          uint64_t ee = e;
          while (ee > s && (t[ee - 1] == '\n' || t[ee - 1] == '\r')) --ee;
          auto [ms, me] = elision ? elision->selection(s, ee) : std::pair<uint64_t, uint64_t>{s, ee};
          for (const text_engine::RangeRect& rr : text_engine::layout_range_rects(**single, ms, me, false)) {
            instance_stream_push(stream, plain_box_instance({float(rr.x0) * ts + x, float(rr.y0) * ts + top, float(rr.x1 - rr.x0) * ts,
                                                    float(rr.y1 - rr.y0) * ts},
                                                   premultiply_color(first_bg, encode, in.opacity), clip, in.fades));
          }
          // Steps over the line feed, or past `end` after the last piece, which ends the loop.
          s = e + 1;
        }
      }
    }
    for (const ElementRange& sel : cx.selection) {
      if (sel.element != element) continue;
      auto [ms, me] = elision ? elision->selection(sel.start, sel.end) : std::pair<uint64_t, uint64_t>{sel.start, sel.end};
      const SelectionColorPair* pair = style ? (cx.selection_emphasis ? &style->first : &style->second) : nullptr;
      const Color bg = pair ? pair->background : extras ? extras->selection_background : TextExtras{}.selection_background;
      paint_selection_highlight(stream, slot, ms, me, x, top, premultiply_color(bg, encode, in.opacity), ts, d, clip,
                                in.fades);
      if (pair && pair->text) {
        // Kept in bytes of the full text, since glyph_color() maps each glyph back before it
        // compares.
        selected = {sel.start, sel.end};
        selected_color = pair->text;
      }
      // Only the first selection entry for this element is painted.
      break;
    }
  }

  // The colour of a glyph: its span's, the selected text's, a mark's, a link state's.
  Color glyph_color(const GlyphDrawRecord& q, uint64_t shown, std::span<const StyledMark> marks) const {
    Color c = color;
    // Colour indices start at 1 and 0 means no span, so index 1 reads the first span.
    if (q.color_index > 0 && q.color_index - 1 < text.spans.size() && text.spans[q.color_index - 1].color)
      c = color_of(*text.spans[q.color_index - 1].color);
    const uint64_t full = elision ? elision->back(shown) : shown;
    if (selected && selected_color && full >= selected->first && full < selected->second) c = *selected_color;
    // Read from the back, so of overlapping marks the last one with a text colour wins.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
      if (it->text_color && it->mark.start <= full && full < it->mark.end) {
        c = *it->text_color;
        break;
      }
    }
    // Checked last and against shown bytes, so a link's state colour overrides the span's, the
    // selection's and the mark's.
    for (const StyledMark& m : link_marks) {
      if (m.text_color && m.mark.start <= shown && shown < m.mark.end) {
        c = *m.text_color;
        break;
      }
    }
    return c;
  }

  // Step 12.
  void glyphs() {
    const std::span<const StyledMark> marks = list(&TextExtras::styled_marks);
    const RevealState* rv = reveal();
    // A streamed reveal reads every glyph's byte too: without offsets all of them would read
    // byte 0 and the whole text would show at once.
    const bool offsets = std::any_of(marks.begin(), marks.end(), [](const StyledMark& m) { return m.text_color.has_value(); }) ||
                         !link_marks.empty() || selected_color.has_value() || cover > 0 || rv != nullptr;
    text_color_luma_classes(g, {color.r, color.g, color.b, color.a}, text.spans);
    const double clock = reveal_clock();
    // Secure text is drawn directly and so does not pass through the glyph cache.
    const bool direct = g.direct_outline || text.secure == 1 || (edit && edit->secure);
    const float k = ts / r;
    // Glyphs whose colour reads their bytes, drawn from outlines or carried elsewhere are placed
    // anew each frame.
    const bool memo_fits = single && !live && !direct && !second_pass && !glyphs_carried && !offsets && !cx.record_atlas;
    TextGlyphKey key;
    bool keep = false;
    size_t begin = 0;
    uint64_t glyphs_before = 0, asked_again = 0;
    if (memo_fits) {
      // Everything the glyph step reads as a float belongs in this list. A new input left out
      // would let an old memo pass for current; one added changes the count of 22 that the key
      // type fixes.
      const float words[] = {x, top, ts, r, sub.x, sub.y, grown.y, grown.w, d, clip.x, clip.y, clip.z, clip.w,
                             in.fades[0], in.fades[1], in.fades[2], in.fades[3], in.opacity, color.r, color.g,
                             color.b, color.a};
      key = text_glyph_key(words, g, encode);
      if (text_glyph_memo_draw(cx.text_memos, rec.node_id, key, *single, text.spans, g, stream, glyph_count)) return;
      keep = true;
      // The marks from which the new memo is cut: its first instance, the glyph count before it
      // and the count of glyphs asked for again.
      begin = stream.instances.size();
      glyphs_before = glyph_count;
      asked_again = g.glyphs_asked_again;
      cx.atlas_areas.clear();
    }
    for (const Piece& p : pieces) {
      const Point at{x, top + p.y * ts};
      // The visible band counts from the paragraph's own top, so the paragraph's y is taken off.
      const float vis_top = grown.y - p.y, vis_bottom = grown.w - p.y;
      cx.glyphs.clear();
      g.extra_offset_x = sub.x;
      g.extra_offset_y = sub.y;
      if (live) {
        live_text_emit(g, *live, at.x, at.y, cx.glyphs, r);
      } else if (direct) {
        draw_glyph_run(g, **p.layout, at.x, at.y, offsets, cx.glyphs, r, vis_top, vis_bottom);
      } else {
        glyph_cache_get(g, *p.layout, at.x, at.y, offsets, cx.glyphs, r, vis_top, vis_bottom);
      }
      if (second_pass) {
        // The last frame from outlines makes the masks the next frame draws.
        g.direct_outline = false;
        // These records are not drawn. The call is made for the cache entry it leaves behind.
        cx.spare_glyphs.clear();
        glyph_cache_get(g, *p.layout, at.x, at.y, offsets, cx.spare_glyphs, r, vis_top, vis_bottom);
        g.direct_outline = true;
      }
      // The glyph state is shared with other texts, so the shift must not stay in it.
      g.extra_offset_x = g.extra_offset_y = 0;
      // Skipped only now, after emission, so the glyphs have been asked for even though a flight
      // draws them.
      if (glyphs_carried) continue;
      for (const GlyphDrawRecord& q : cx.glyphs) {
        // Noted before the clip test, because emission marks the atlas for glyphs outside the clip
        // too. One record that cannot be noted gives up the memo for this frame.
        keep = keep && text_glyph_memo_note(cx.atlas_areas, q);
        const Vec4 quad{(q.quad_x - at.x) * k + at.x, (q.quad_y - at.y) * k + at.y, q.quad_w * k, q.quad_h * k};
        if (quad_outside(quad, clip)) continue;
        // The layout's byte offsets are turned into the element's, which the colours and the
        // reveal are keyed by.
        const uint64_t shown = p.view.whole_text ? q.byte_offset : paragraph_element_offset(p.view, q.byte_offset);
        Color c = glyph_color(q, shown, marks);
        const std::optional<float> alpha = reveal_alpha(rv, clock, shown);
        // Glyphs hidden by the reveal count as well; those outside the clip do not.
        ++glyph_count;
        if (!alpha) continue;
        c.a *= *alpha;
        std::optional<Instance> i =
            glyph_quad_instance(q, g, *cx.images, premultiply_color(c, encode, in.opacity), clip, in.fades, cx.frame_time);
        if (!i) continue;
        // `at` is both the old and the new place, so the glyph is only scaled about the
        // paragraph's origin.
        place_glyph_instance(*i, k, at, at);
        push_content_instance(cx, stream, *i);
      }
    }
    // Not kept: a page gone or added may have taken placements along; a glyph placed nowhere retries.
    if (keep && g.atlas.generation == key.atlas_generation && g.glyphs_asked_again == asked_again) {
      // The count is passed as a difference, since `glyph_count` also holds the glyphs of earlier
      // texts.
      text_glyph_memo_keep(cx.text_memos, rec.node_id, key, *single, text.spans, cx.atlas_areas, stream, begin,
                           glyph_count - glyphs_before);
    }
  }

  // Step 13. A caret the paint build did not place goes at the edit caret in the text's frame.
  void paint_caret() {
    if (!in.caret_present || !caret || !edit) return;
    Vec4 cr = in.caret_rect;
    // A rect with no width or height counts as not placed.
    if (!(cr.z > 0 && cr.w > 0)) {
      const uint64_t len = single ? (*single)->text_len : text.text.size();
      const text_engine::CaretRect c =
          paragraphs_caret_rect(slot, edit_secure_display_offset(*edit, len), edit->upstream, 1.5 * d);
      // 1.5 logical px rounded to whole device px: 2 at a device scale of 1, and 3 at a scale of
      // 2.
      const float cw = std::fmax(std::round(1.5f * d), 1.0f);
      cr = {float(c.x0) * ts + x, float(c.y0) * ts + top, cw * ts, float(c.y1 - c.y0) * ts};
    }
    // Uses `in.clip` and not the narrowed clip, so a caret at the very edge of an overflowing
    // field is not cut by the field's box.
    instance_stream_push(stream, plain_box_instance(cr, premultiply_color(edit->colors[1], encode, in.opacity), in.clip, in.fades));
  }
};

}  // namespace

// Needs the record's text and text layout to be present, as the painter dereferences both while it
// is being built. Adds to `glyph_count` rather than setting it.
void paint_element_text(ContentPaint& cx, InstanceStream& stream, uint64_t element, const ElementRecord& rec,
                        const ContentPaintInput& in, Color color, uint64_t& glyph_count) {
  TextPainter p(cx, stream, element, rec, in, color, glyph_count);
  p.run();
}

}  // namespace zarn
