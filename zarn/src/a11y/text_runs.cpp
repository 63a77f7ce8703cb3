/*
 * Builds the child nodes for an element's text: one per run for fields and plain selectable text,
 * and one per link with a place on screen. a11y_add_text_nodes adds them to the element's children
 * and to the emitted list, then turns a field's anchor and caret into run positions. Request
 * handling calls the same run and link functions to read ids back, so the numbering must match on
 * both sides: run n has low bits n + 1, link k has 32768 + k.
 */
#include "zarn/src/a11y/text_runs.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "text_engine/src/line/range_rects.h"
#include "zarn/src/a11y/roles.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {
namespace {

// In bytes of the displayed text. Longer text gets no runs at all instead of a cut list; exactly
// 65536 bytes still passes.
constexpr uint64_t kRunTextLimit = 65536;

bool has_runs(const ElementRecord& r) { return r.edit_state() || record_plain_selectable_text(r); }

// One node per link of the text with a place on screen: its name, target and box, and what a
// reader may do with it.
void add_links(const A11yView& v, uint32_t index, std::array<float, 2> off, uint64_t node_id, A11yNode& node,
               std::vector<A11yEmittedNode>& extra, uint64_t fingerprint) {
  const ElementRecord& r = v.t.elements[index];
  const TextExtras* x = r.text.get() ? r.text.get()->extras.get() : nullptr;
  if (!x) return;
  const std::vector<std::vector<std::array<double, 4>>> rects = a11y_link_rects(v, index);
  const ElHandlers& h = record_handlers(r);
  // Links of a hidden element, or of one outside the open modal, are still listed but offer no
  // actions.
  const bool acts = r.hidden == 0 && !(v.t.modal && v.t.modal->outside(index));
  // The bound keeps the last id at 32768 + 32767 = 65535, inside the element's 16 bits.
  for (size_t k = 0; k < rects.size() && k < kA11yLinkBase; ++k) {
    // A skipped link still uses up its number, so k stays the index into the element's links.
    if (rects[k].empty()) continue;
    // The box grows to cover every piece of the link: pieces spanning x 40 to 90 and 0 to 25 give
    // 0 to 90.
    std::array<double, 4> box = rects[k][0];
    for (const auto& q : rects[k])
      for (int c = 0; c < 4; ++c)
        if (!std::isnan(q[c])) box[c] = c < 2 ? std::min(box[c], q[c]) : std::max(box[c], q[c]);
    const TextLink& link = x->links[k];
    A11yNode n;
    n.role = A11yRole::Link;
    if (link.name && !link.name->empty()) {
      // The range is checked before it is cut from the text; a link with no name and an empty or
      // overlong range has no label.
      n.label = *link.name;
    } else if (const TextContent* t = r.text.get(); link.range.end <= t->text.size() && link.range.start < link.range.end) {
      n.label = t->text.substr(link.range.start, link.range.end - link.range.start);
    }
    n.author_id = link.target;
    // Only a target with "://" counts as a URL; one such as "#top" is given as the author id
    // alone.
    if (link.target.find("://") != std::string::npos) n.url = link.target;
    n.bounds = std::array<double, 4>{a11y_snap(box[0] + off[0]), a11y_snap(box[1] + off[1]), a11y_snap(box[2] + off[0]),
                                     a11y_snap(box[3] + off[1])};
    if (acts) {
      if (h.on_link) n.actions |= kA11yClick;
      if (element_is_focus_target(v.t, r) && element_visible_for_focus(v.t, index)) n.actions |= kA11yFocus;
      if (h.on_link_secondary) n.actions |= kA11yContextMenu;
    }
    // The sum works only if node_id has its low 16 bits clear.
    const uint64_t id = node_id + kA11yLinkBase + k;
    node.children.push_back(id);
    extra.push_back({id, std::move(n), fingerprint});
  }
}

}  // namespace

std::vector<text_engine::A11yTextRun> a11y_element_text_runs(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  const TextContent* t = r.text.get();
  // Truncated text gives no runs.
  if (!t || !r.text_layout || r.truncation()) return {};
  std::string shown;
  if (const EditState* e = r.edit_state().get()) {
    // A masked field's lines are laid out from its bullets: the runs read those.
    shown = edit_shows_mask(*e) ? std::string(secure_display_text(*e).view()) : std::string(e->text.view());
  } else {
    shown = t->text;
  }
  if (shown.size() > kRunTextLimit) return {};
  if (index >= v.t.boxes.size() || !v.t.boxes[index]) return {};
  const ElementBox& b = *v.t.boxes[index];
  std::vector<text_engine::A11yParagraph> paragraphs;
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, TextLayout>) {
          // A single layout is one paragraph at height 0 whose text starts at byte 0.
          if (l) paragraphs.push_back({&*l, 0, 0});
        } else {
          if (l)
            for (const ParagraphEntry& p : l->entries) if (p.layout) paragraphs.push_back({p.layout.get(), double(p.y), p.start});
        }
      },
      *r.text_layout);
  if (paragraphs.empty()) return {};
  text_engine::A11ySource src;
  src.paragraphs = paragraphs;
  src.text = shown;
  src.origin_x = double(b.x) + double(r.insets()[0]);
  src.origin_y = double(b.y) + double(r.insets()[1]);
  src.scale = v.scale > 0 ? v.scale : 1;
  return text_engine::a11y_text_runs(src);
}

std::vector<std::vector<std::array<double, 4>>> a11y_link_rects(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  const TextContent* t = r.text.get();
  const TextExtras* x = t ? t->extras.get() : nullptr;
  if (!x || x->links.empty() || !r.text_layout) return {};
  // One slot per link, left empty when the link has no rectangle, so that callers can index by
  // link number.
  std::vector<std::vector<std::array<double, 4>>> out(x->links.size());
  // The laid-out rectangle when it has an area, else the one the record keeps.
  double left = r.abs_rect[0], top = r.abs_rect[1];
  if (index < v.t.boxes.size() && v.t.boxes[index] && (v.t.boxes[index]->width > 0 || v.t.boxes[index]->height > 0)) {
    left = v.t.boxes[index]->x;
    top = v.t.boxes[index]->y;
  }
  left += r.insets()[0];
  top += r.insets()[1];
  const double scale = v.scale > 0 ? v.scale : 1;
  // Takes byte offsets in the whole text and subtracts the paragraph's start, as the layout counts
  // from its own. Layout units are divided by the scale before the element's corner is added: at
  // scale 2 with left 10, an x0 of 40 becomes 30.
  auto add = [&](const text_engine::TextLayout& l, double y, uint64_t from, size_t k, uint64_t start, uint64_t end) {
    for (const text_engine::RangeRect& q : text_engine::layout_range_rects(l, start - from, end - from, false))
      out[k].push_back({q.x0 / scale + left, (q.y0 + y) / scale + top, q.x1 / scale + left, (q.y1 + y) / scale + top});
  };
  for (size_t k = 0; k < x->links.size(); ++k) {
    const ByteRange range = x->links[k].range;
    std::visit(
        [&](const auto& l) {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, TextLayout>) {
            if (l) add(*l, 0, 0, k, range.start, range.end);
          } else if (l) {
            for (const ParagraphEntry& p : l->entries) {
              // Each paragraph gets only its share of the link: range 5 to 25 over paragraphs 0 to
              // 10 and 11 to 30 gives 5 to 10 and 11 to 25.
              const uint64_t s = std::max<uint64_t>(range.start, p.start), e = std::min<uint64_t>(range.end, p.end);
              if (s < e && p.layout) add(*p.layout, double(p.y), p.start, k, s, e);
            }
          }
        },
        *r.text_layout);
  }
  return out;
}

std::optional<A11yRunPosition> a11y_text_position(const std::vector<text_engine::A11yTextRun>& runs, uint64_t offset) {
  if (runs.empty()) return std::nullopt;
  // The last run is the default, so an offset at or past the end of the text lands after its last
  // character.
  size_t k = runs.size() - 1;
  // A run's end is exclusive: with runs 0 to 4 and 4 to 9, offset 4 is character 0 of the second
  // run.
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].end > offset) {
      k = i;
      break;
    }
  const text_engine::A11yTextRun& run = runs[k];
  uint64_t at = run.start;
  for (size_t c = 0; c < run.char_lengths.size(); ++c) {
    at += run.char_lengths[c];
    // An offset inside a multi-byte character gives that character: with lengths 1 and 3, offset 2
    // is character 1.
    if (at > offset) return A11yRunPosition{k, c};
  }
  return A11yRunPosition{k, run.char_lengths.size()};
}

void a11y_add_text_nodes(const A11yView& v, uint32_t index, std::array<float, 2> off, uint64_t node_id, A11yNode& node,
                         std::vector<A11yEmittedNode>& extra, uint64_t fingerprint) {
  const ElementRecord& r = v.t.elements[index];
  if (!has_runs(r)) {
    add_links(v, index, off, node_id, node, extra, fingerprint);
    return;
  }
  std::vector<text_engine::A11yTextRun> runs = a11y_element_text_runs(v, index);
  // Cut before ids are given out, because run ids must stay below the link ids.
  if (runs.size() > kA11yMaxRuns) runs.resize(kA11yMaxRuns);
  for (size_t n = 0; n < runs.size(); ++n) {
    const text_engine::A11yTextRun& run = runs[n];
    A11yNode t;
    t.role = A11yRole::TextRun;
    t.value = run.text;
    t.bounds = std::array<double, 4>{a11y_snap(run.x0 + off[0]), a11y_snap(run.y0 + off[1]), a11y_snap(run.x1 + off[0]),
                                     a11y_snap(run.y1 + off[1])};
    t.char_lengths = run.char_lengths;
    t.char_positions = run.char_positions;
    t.char_widths = run.char_widths;
    // Word starts become the characters of each word.
    size_t from = 0;
    // For 11 characters with word starts 0 and 6 this adds 6, and the line after the loop adds the
    // remaining 5. Characters before a first start above 0 form an entry of their own, and lengths
    // stop at 255 to fit a byte.
    for (uint8_t s : run.word_starts) {
      if (s > from) t.word_lengths.push_back(uint8_t(std::min<size_t>(s - from, 255)));
      from = s;
    }
    if (run.char_lengths.size() > from) t.word_lengths.push_back(uint8_t(std::min<size_t>(run.char_lengths.size() - from, 255)));
    const uint64_t id = node_id + n + 1;
    node.children.push_back(id);
    extra.push_back({id, std::move(t), fingerprint});
  }
  add_links(v, index, off, node_id, node, extra, fingerprint);
  const EditState* e = r.edit_state().get();
  if (!e || runs.empty()) return;
  uint64_t anchor = e->anchor, focus = e->caret;
  // The runs of a masked field were made from its bullets, so the selection has to be moved to
  // offsets in those.
  if (edit_shows_mask(*e)) std::tie(anchor, focus) = edit_secure_mask_range(*e, e->anchor, e->caret);
  // During a composition the selection collapses to the end of the text, whatever the anchor and
  // caret say.
  if (e->composition) anchor = focus = edit_secure_display_offset(*e, e->text.size());
  // Looked up in the cut list, so an offset beyond the kept runs goes to the end of the last one
  // and never names a node that was not emitted.
  const auto a = a11y_text_position(runs, anchor), f = a11y_text_position(runs, focus);
  if (a && f)
    node.text_selection = {A11yTextPosition{node_id + a->run + 1, a->character},
                           A11yTextPosition{node_id + f->run + 1, f->character}};
}

}  // namespace zarn
