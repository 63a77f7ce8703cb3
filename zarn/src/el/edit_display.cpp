#include "zarn/src/el/edit_display.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/secure_text.h"

namespace zarn {

EditDisplay edit_display_text(const EditState& e) {
  EditDisplay out;
  out.text = secure_display_text(e);
  if (e.composition && !edit_shows_mask(e)) {
    const uint64_t start = std::min<uint64_t>(edit_selection_range(e).first, out.text.size());
    out.composition = {start, std::min<uint64_t>(start + e.composition->length, out.text.size())};
  }
  return out;
}

namespace {

constexpr TextColor kLinkColor{0.044123f, 0.334699f, 0.922464f, 1.0f};
constexpr TextColor kCodeBackground{0.146533f, 0.16829f, 0.207154f, 0.16f};
constexpr TextColor kPillBackground{0.16334f, 0.222419f, 0.315233f, 0.45f};

// Where a range of the buffer shows: moved past a composition that replaced the selection,
// and cut around it.
std::vector<std::pair<uint32_t, uint32_t>> display_ranges(const EditState& e, const EditDisplay& shown, uint64_t start,
                                                          uint64_t end) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (start >= end) return out;
  if (!shown.composition) {
    out.emplace_back(uint32_t(start), uint32_t(end));
    return out;
  }
  const auto [lo, hi] = edit_selection_range(e);
  const uint64_t p = shown.composition->second - shown.composition->first;
  if (end <= lo) {
    out.emplace_back(uint32_t(start), uint32_t(end));
    return out;
  }
  const uint64_t moved_end = end + lo - hi + p;
  if (start < hi) {
    if (start < lo) out.emplace_back(uint32_t(start), uint32_t(lo));
    if (hi < end) out.emplace_back(uint32_t(lo + p), uint32_t(moved_end));
  } else {
    out.emplace_back(uint32_t(start + lo - hi + p), uint32_t(moved_end));
  }
  return out;
}

// A rich buffer's marks and blocks as the text draws them: spans for the inline kinds, lines
// through struck text, pills as inline objects on their own background, a block per line.
void rich_display(El& e, const EditState& copy, const EditDisplay& shown, const TextStyle& style) {
  TextContent& t = e.text.mut();
  TextExtras& x = t.extras.mut();
  for (const EditMark& m : copy.marks) {
    for (const auto& [a, b] : display_ranges(copy, shown, m.start, m.end)) {
      TextSpan span;
      span.start = a;
      span.end = b;
      switch (m.kind.tag) {
        case EditMarkTag::Bold:
          span.weight = std::clamp(style.weight + 250.0f, 600.0f, 900.0f);
          break;
        case EditMarkTag::Italic:
          span.italic = true;
          break;
        case EditMarkTag::Underline:
          span.underline = TextColor{0, 0, 0, 0};  // the text's own colour
          break;
        case EditMarkTag::Strikethrough:
          x.strikes.push_back(RangeRecord{a, b, 0, {}});
          continue;
        case EditMarkTag::Code:
          span.background = kCodeBackground;
          span.background_padding = 2.0f;
          span.monospace = true;
          break;
        case EditMarkTag::Link:
          span.color = kLinkColor;
          span.underline = TextColor{kLinkColor[0], kLinkColor[1], kLinkColor[2], 0.65f};
          break;
        case EditMarkTag::Pill: {
          InlineObject pill;
          pill.start = a;
          pill.end = b;
          pill.background = kPillBackground;
          x.objects.push_back(pill);
          continue;
        }
      }
      t.spans.push_back(span);
    }
  }
  // One block per display line; a line the buffer has no block for is a paragraph.
  const std::string_view text = shown.text.view();
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  bool any = false;
  for (size_t i = 0; i < lines; ++i) {
    const EditBlock b = i < copy.blocks.size() ? copy.blocks[i] : EditBlock{};
    // The text draws code as 3 and quotes as 4.
    uint8_t kind = uint8_t(b.kind);
    if (b.kind == EditBlockKind::Quote) kind = 4;
    if (b.kind == EditBlockKind::CodeBlock) kind = 3;
    x.indents.push_back(BlockIndent{kind, b.level});
    any = any || b.kind != EditBlockKind::Paragraph;
  }
  if (!any) {
    x.indents.clear();
    return;
  }
  // A soft-broken line goes on with the list item above it.
  x.soft_breaks = copy.soft_breaks;
}

}  // namespace

El text_field_el(const EditState& buffer, const TextStyle& style) {
  EditState copy = edit_state_snapshot(buffer);
  copy.line_mode = kLineMulti;
  copy.single_line = 0;
  // A secret on several lines gives away nothing of its length.
  if (copy.secure) copy.mask_mode = kMaskFixed;
  edit_normalize(copy);
  const EditDisplay shown = edit_display_text(copy);
  El e = text_from_str(shown.text.view());
  e = el_text_style(std::move(e), style);
  e = el_focusable(el_role(std::move(e), "textbox"), true);
  if (copy.secure) e.text.mut().secure = 1;
  // A masked field shows no formatting.
  // A rich field wraps its lines, so that list items and quotes keep their indent.
  if (copy.rich && !edit_shows_mask(copy)) {
    e = el_wrap(std::move(e), true);
    if (!copy.marks.empty() || !copy.blocks.empty()) rich_display(e, copy, shown, style);
  }
  e.props.mut().edit_state = Box<EditState>(std::move(copy));
  return e;
}

El text_field_single_line(El e) {
  EditState* edit = e.props.has() ? e.props.mut().edit_state.get() : nullptr;
  if (!edit) return e;
  edit->single_line = 1;
  edit->line_mode = kLineSingle;
  if (edit->secure && edit->mask_mode == kMaskFixed) {
    edit->mask_mode = 0;
    // The fixed mask gives way to a bullet per character; the old string is wiped.
    if (e.text.has()) text_content_replace_text(e.text.mut(), secure_display_text(*edit).view());
  }
  return e;
}

El text_field_one_layer(El e) {
  if (EditState* edit = e.props.has() ? e.props.mut().edit_state.get() : nullptr) edit->group = 1;
  return e;
}

}  // namespace zarn
