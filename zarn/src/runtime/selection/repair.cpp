/*
 * Keeps the selection consistent with the element table after a commit. The anchor, the far end if
 * there is one and the target if there is one must each still be found by key and not be exiting,
 * or the selection is cleared. If all are there, only the target's stored text is refreshed.
 */
#include "zarn/src/runtime/selection/repair.h"

#include <optional>
#include <string_view>
#include <variant>

#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/interaction/traced.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

// The pointer reaches into the variant, so it must not be used once an event has been applied to
// the selection.
SelectionPayload* payload_of(Selection& s) {
  if (auto* a = std::get_if<selection_form::Active>(&s)) return &a->payload;
  if (auto* d = std::get_if<selection_form::Settled>(&s)) return &d->payload;
  return nullptr;
}

// A leaving element keeps its record while it exits, but nothing in it can be selected.
std::optional<uint32_t> live_element(const Runtime& rt, const std::string& key) {
  std::optional<uint32_t> e = key_index_find(rt, key);
  if (e && scene_node_exiting(rt.commit.scene, rt.build.elements[*e].node_id)) return std::nullopt;
  return e;
}

}  // namespace

bool selection_repair(Runtime& rt) {
  SelectionPayload* p = payload_of(rt.selection);
  if (!p) return false;
  const bool ends_present = live_element(rt, p->anchor.key) && (!p->far_end || live_element(rt, p->far_end->key));
  const std::optional<uint32_t> over = p->target ? live_element(rt, p->target->key) : std::nullopt;
  if (!ends_present || (p->target && !over)) {
    selection_event_apply(rt.selection, selection_event::Clear{});
    return true;
  }
  if (!over) return false;
  const ElementRecord& r = rt.build.elements[*over];
  const TextContent* now = r.text.get();
  const std::string_view text = now ? std::string_view(now->text) : std::string_view();
  // Unchanged text answers false, so the caller hears only of real changes.
  if (p->target->text == text) return false;
  p->target->text = std::string(text);
  return true;
}

}  // namespace zarn
