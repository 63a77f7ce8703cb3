#include "zarn/src/runtime/commit/table_summary.h"

#include <algorithm>

#include "zarn/src/runtime/elements/fetch_ahead.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

struct SummaryWalk {
  SummaryFlags f;
  bool loops = false;
  std::vector<uint32_t>& viewports;
  UnseenChanges& unseen;
  size_t kept = 0;
  bool fetch = false;
};

// The same walk notes the fields the paint's short way reads, and whether some record holds a
// loop: all read a record's first two lines, which in a long table are out of the cache by
// the time a second walk would come. The modal scope, the live values and focus repair skip
// their walks over a table it found none of theirs in. Without `kSecondLine` no record of the
// stretch holds anything read on its second line (or focus or an edit state), without `kScaled`
// none has a scale or group rest, and without `extras` no text holds extras.
template <bool kSecondLine, bool kScaled>
void walk(SummaryWalk& w, std::span<const ElementRecord> table, size_t from, size_t to, bool extras) {
  // In locals, and the tail flag bytes gathered whole, so that no record stores a flag.
  SummaryFlags f = w.f;
  bool loops = w.loops;
  uint8_t tails = 0, returning = 0;
  const size_t fetch_end = w.fetch && table.size() > kRecordFetchAhead ? table.size() - kRecordFetchAhead : 0;
  for (size_t i = from; i < to; ++i) {
    if (i < fetch_end) {
      const ElementRecord& a = table[i + kRecordFetchAhead];
      __builtin_prefetch(&a);
      if constexpr (kSecondLine) __builtin_prefetch(&a.visual);
      // Its record came a walk's length ago: the text's extras are asked for as the record is.
      if (extras) {
        const ElementRecord& b = table[i + kRecordFetchAhead / 2];
        if (const TextContent* t = b.text.get()) __builtin_prefetch(&t->extras);
      }
    }
    const ElementRecord& r = table[i];
    unseen_changes_record<kSecondLine, kScaled>(w.unseen, w.kept, i, r);
    if (extras) {
      if (const TextContent* t = r.text.get()) {
        const TextExtras* x = t->extras.get();
        f.has_live |= x && x->glyphs ? 1 : 0;
      }
    }
    tails |= r.tail_flags;
    returning |= r.group_opacity_returning;
    if constexpr (kSecondLine) {
      f.has_edit_states |= r.edit_state() ? 1 : 0;
      const Decoration* d = r.visual.decoration.get();
      f.has_images |= d && d->image ? 1 : 0;
      f.has_stacking_order |= d && d->motion.stacking_order != 0 ? 1 : 0;
      f.has_focus_ring_hover |= d && d->hover_follows_focus_ring ? 1 : 0;
      const ElHandlers* h = r.handlers.get();
      f.has_layout_callbacks |= h && (h->on_drawn_layout_tx || h->on_visible) ? 1 : 0;
      f.has_layout_reads |= h && h->on_layout_tx ? 1 : 0;
      const FocusRecord* focus = r.focus().get();
      f.has_key_up_handlers |= (h && h->on_key_up) || (focus && focus->on_key_up) ? 1 : 0;
      f.has_dismiss |= h && h->dismiss ? 1 : 0;
    }
    if (const ElProps* p = r.semantics.get()) {
      f.has_live |= !p->live_bindings.empty() ? 1 : 0;
      f.has_sticky |= p->sticky && p->sticky->edge != kStickyNone ? 1 : 0;
      loops = loops || p->loop;
      if (is_scroll_viewport(r)) {
        f.has_viewports = 1;
        w.viewports.push_back(uint32_t(i));
      }
    }
  }
  f.any_flag_bit2 |= (tails & kTailTrackChildOpacity) ? 1 : 0;
  f.has_cache_layers |= (tails & kTailCacheLayer) ? 1 : 0;
  f.any_flag_bit5 |= (tails & kTailDetached) ? 1 : 0;
  f.has_group_returning |= returning;
  w.f = f;
  w.loops = loops;
}

}  // namespace

TableSummary table_summary(std::span<const ElementRecord> table, size_t noted, TableBoxes boxes,
                           bool keyed_override, std::vector<uint32_t>& viewports, UnseenChanges& unseen,
                           uint64_t stamp) {
  viewports.clear();
  SummaryWalk w{{}, false, viewports, unseen, unseen_changes_begin(unseen, table.size(), stamp),
         table.size() >= kLongTableRecords};
  noted = std::min(noted, table.size());
  if (boxes.second_line) {
    walk<true, true>(w, table, 0, noted, boxes.text_extras);
  } else if (boxes.scaled) {
    walk<false, true>(w, table, 0, noted, boxes.text_extras);
  } else {
    walk<false, false>(w, table, 0, noted, boxes.text_extras);
  }
  walk<true, true>(w, table, noted, table.size(), true);
  if (keyed_override) w.f.has_sticky = 1;
  return {w.f, w.loops};
}

}  // namespace zarn
