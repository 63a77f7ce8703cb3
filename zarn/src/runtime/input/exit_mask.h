#pragma once
// Hover under exit masks: an element whose presence node (or an ancestor's) plays its exit is
// still painted as it fades out, but hover ignores it. The hovered-id refresh drops ids that no
// longer stand for a hoverable element.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

// A hovered id stands for the live element with that key path; it is accepted when, in a frame
// that keeps a hoverable table, the element's entry is set.
struct HoverTarget {
  bool accepted = false;
  std::optional<uint32_t> element;
};
HoverTarget hover_target_at(const InputTables& t, std::span<const uint8_t> hoverable, std::string_view id);

// A hover-delay deadline to schedule for an id: with the live element's delays, or a cancel
// when no live element has the key.
struct HoverDeadline {
  std::string id;
  std::optional<uint32_t> element;
  bool hovered = false;
  float hover_in = 0, hover_out = 0;
};

// Installs a new hovered list. With `keep_current` the current list minus the ids that no longer
// pass `hover_target_at` is installed instead of `next`. Ids that left or entered are queued as
// hover changes, leaves first, except those of elements with hover delays, which change through
// the deadlines answered (sorted, each id once).
std::vector<HoverDeadline> filter_exit_masked_ids(const InputTables& t, std::span<const uint8_t> hoverable,
                                                  std::span<const std::string> pending_delays,
                                                  std::vector<std::string>& hovered, std::vector<std::string> next,
                                                  bool keep_current, InteractionQueue& queue);

}  // namespace zarn
