#pragma once
// Finding the selection's ends in the current tables: by key (and row path), checked against
// the text snapshot over the part the selection covers, and ordered by document position.
// An end that cannot be found is nowhere, and every reader takes that as no selection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct SelectionView;
struct VirtualListState;
struct DetachedTextItem;

SelectionLocation selection_anchor_locate(const SelectionView& rt, std::string_view key,
                                          const std::optional<SelectionRowPath>& row);

DocPosition location_doc_position(const SelectionView& rt, const SelectionLocation& l);
std::string_view location_text(const SelectionView& rt, const SelectionLocation& l);
std::string location_key(const SelectionView& rt, const SelectionLocation& l);
std::optional<std::string> location_scope_key(const SelectionView& rt, const SelectionLocation& l);

// The current text still agrees with the snapshot over the covered prefix `p`.
bool snapshot_holds(std::string_view now, std::string_view snapshot, uint64_t p);

SelectionLocation selection_anchor_location(const SelectionView& rt);
SelectionLocation selection_focus_location(const SelectionView& rt, const SelectionLocation& anchor);

bool selection_is_backward(const SelectionView& rt);
bool selection_has_content(const SelectionView& rt);

// The next element from `next` up to `end` that can take over a lost end; `next` moves past
// every element looked at, so a second call tells whether the candidate is unique.
std::optional<uint32_t> anchor_candidate_next(const SelectionView& rt, uint32_t& next, uint32_t end,
                                              std::string_view key, std::string_view snapshot,
                                              uint64_t covered);

// The list at a place of the runtime's walk of its virtual lists, with its key; and a record
// the list built for the selection of a row outside its window.
const VirtualListState* list_at_ordinal(const SelectionView& rt, uint32_t ordinal,
                                        const std::string** key);
const DetachedTextItem* cached_record_at(const SelectionView& rt, uint32_t list, uint32_t record);

// The location's realised element, if it is one.
std::optional<uint32_t> location_element(const SelectionLocation& l);

}  // namespace zarn
