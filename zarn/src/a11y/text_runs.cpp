#include "zarn/src/a11y/text_runs.h"

#include <algorithm>
#include <variant>

#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {
namespace {

constexpr uint64_t kRunTextLimit = 65536;

bool has_runs(const ElementRecord& r) { return r.edit_state || record_plain_selectable_text(r); }

}  // namespace

std::vector<text_engine::A11yTextRun> a11y_element_text_runs(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  const TextContent* t = r.text.get();
  if (!t || !r.text_layout || r.truncation) return {};
  std::string shown;
  if (const EditState* e = r.edit_state.get()) {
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
  src.origin_x = double(b.x) + double(r.insets[0]);
  src.origin_y = double(b.y) + double(r.insets[1]);
  src.scale = v.scale > 0 ? v.scale : 1;
  return text_engine::a11y_text_runs(src);
}

std::optional<A11yRunPosition> a11y_text_position(const std::vector<text_engine::A11yTextRun>& runs, uint64_t offset) {
  if (runs.empty()) return std::nullopt;
  size_t k = runs.size() - 1;
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].end > offset) {
      k = i;
      break;
    }
  const text_engine::A11yTextRun& run = runs[k];
  uint64_t at = run.start;
  for (size_t c = 0; c < run.char_lengths.size(); ++c) {
    at += run.char_lengths[c];
    if (at > offset) return A11yRunPosition{k, c};
  }
  return A11yRunPosition{k, run.char_lengths.size()};
}

void a11y_add_text_nodes(const A11yView& v, uint32_t index, std::array<float, 2> off, uint64_t node_id, A11yNode& node,
                         std::vector<A11yEmittedNode>& extra, uint64_t fingerprint) {
  const ElementRecord& r = v.t.elements[index];
  if (!has_runs(r)) return;
  std::vector<text_engine::A11yTextRun> runs = a11y_element_text_runs(v, index);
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
    for (uint8_t s : run.word_starts) {
      if (s > from) t.word_lengths.push_back(uint8_t(std::min<size_t>(s - from, 255)));
      from = s;
    }
    if (run.char_lengths.size() > from) t.word_lengths.push_back(uint8_t(std::min<size_t>(run.char_lengths.size() - from, 255)));
    const uint64_t id = node_id + n + 1;
    node.children.push_back(id);
    extra.push_back({id, std::move(t), fingerprint});
  }
  const EditState* e = r.edit_state.get();
  if (!e || runs.empty()) return;
  uint64_t anchor = e->anchor, focus = e->caret;
  if (edit_shows_mask(*e)) std::tie(anchor, focus) = edit_secure_mask_range(*e, e->anchor, e->caret);
  if (e->composition) anchor = focus = edit_secure_display_offset(*e, e->text.size());
  const auto a = a11y_text_position(runs, anchor), f = a11y_text_position(runs, focus);
  if (a && f)
    node.text_selection = {A11yTextPosition{node_id + a->run + 1, a->character},
                           A11yTextPosition{node_id + f->run + 1, f->character}};
}

}  // namespace zarn
