#pragma once
// Text layout of the build: every record with a text gets a shaped, line-broken layout at its
// laid-out content width, shortened with an ellipsis (U+2026) when it asks for single-line
// truncation or a line clamp and does not fit. Paragraph sets of text fields carry over from
// one build to the next, and small edits are noted for the text caches' sweep.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/text/layout_handle.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

struct RuntimeBuildState;
struct TextState;

// A shortened layout: the text shown is text[0, prefix_end) + U+2026 + text[suffix_start, end).
struct TruncatedLayout {
  TextLayout layout;
  uint64_t prefix_end = 0;
  uint64_t suffix_start = 0;
};

struct TruncationEntry {
  uint64_t key = 0;
  TruncatedLayout value;
  uint64_t source_key = 0;  // the layout key of the untruncated text
  uint32_t stamp = 0;       // the frame counter at the last use
  uint32_t cost = 0;
  // What the key was made of, compared on a hit: the key is only a hash of it.
  std::string source_text;
  uint8_t kind = 0;
  uint64_t parameter = 0;
  uint8_t wrap_mode = 0;
  uint32_t scale_bits = 0;
  uint32_t width_bits = 0;
};

using TruncationCache = std::unordered_map<uint64_t, TruncationEntry>;

// The wrap mode of a text from its wrap bytes.
uint8_t text_wrap_mode(const TextContent& t);

// What the flatten did with a previous record's text part, for the text pass.
inline constexpr uint8_t kTextLeft = 0;      // the pass hands it over
inline constexpr uint8_t kTextNone = 1;      // no text and no layout: nothing to hand over
inline constexpr uint8_t kTextCarried = 2;   // its equal layout and cache positions went to the new record

// In the flatten, while both records' lines are at hand: a previous record's untruncated layout
// goes to the new record of its id when their texts are equal in every input of it.
// `same_text`: the flatten found their characters and spans equal, and gave the new text the old
// one's key.
uint8_t text_layout_carry(ElementRecord& old, ElementRecord& now, bool same_text = false);

// After flatten: paragraph sets of text fields go to their new records, small edits are noted.
// `new_index` is the id index of `new_records`. `carried` (empty, or one entry per old record)
// says what the flatten did; `pairs` are its (old, new) donations, by which a carry is undone
// where the index names another record.
void text_layout_pass(std::span<ElementRecord> old_records, std::span<ElementRecord> new_records,
                      const IdIndex& new_index, RuntimeBuildState& rt,
                      std::span<const ElementRun> runs, std::span<const uint8_t> carried = {},
                      std::span<const std::pair<uint32_t, uint32_t>> pairs = {});

// Lays one record's text out at `content_width` logical px and `scale`.
void text_layout_refresh(RuntimeBuildState& rt, ElementRecord& record, float content_width, float scale);

// Single-line truncation at `width` device px.
TruncatedLayout text_layout_node(RuntimeBuildState& rt, const TextContent& text, float scale, float width);

struct TruncationKey {
  uint64_t source = 0;
  uint64_t key = 0;
};
// kind 0: single-line truncation (parameter: the position); 1: line clamp (the maximum lines).
std::optional<TruncationKey> truncation_cache_key(const TextContent& text, uint8_t kind, uint64_t parameter,
                                                  uint8_t wrap_mode, float scale, float width);

// The measure function of the layout engine for the leaves of `table`: texts through their
// layout, pictures through their ratio.
layout::StoreMeasureFn leaf_measure_fn(RuntimeBuildState& rt, const layout::LayoutStore& store,
                                       std::span<const ElementRecord> table, float scale);

// Grapheme starts of text[from, to) (absolute offsets), followed by `to`.
std::vector<uint64_t> grapheme_boundaries(std::string_view text, uint64_t from, uint64_t to);

}  // namespace zarn
