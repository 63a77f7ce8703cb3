/*
 * Decides which element gets files dragged over the window and tells the interaction queue when
 * that changes. `drop_target_find` turns a point into an element through the hit regions, then
 * climbs its ancestors, asking `drop_target_eval` about each, and falls back to a root element.
 * `file_drag_moved` runs that search on a move and compares the result with the target kept in the
 * drag state, so that only a real change or an unreported move queues an entry.
 */
#include "zarn/src/runtime/input/file_drop.h"

#include <cmath>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {
namespace {

std::string_view own_key_of(const ElementRecord& r) { return r.key() ? std::string_view(*r.key()) : std::string_view(); }

// The modal's root, else the playground's stage, else the window's root below its frame.
std::optional<uint32_t> fallback_root(const InputTables& t) {
  if (t.elements.empty()) return std::nullopt;
  if (t.modal && t.modal->active()) return uint32_t(t.modal->scope_root);
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (own_key_of(t.elements[i]) == "playground-stage") return i;
  // With the frame alone in the table this gives 1, one past the end; `drop_target_eval` checks
  // the index and reports no target.
  return own_key_of(t.elements[0]) == "zarn-frame" ? 1u : 0u;
}

}  // namespace

DropPaths drop_paths_split(const DropTargetSpec& spec, const std::vector<std::string>& paths) {
  DropPaths out;
  for (const std::string& p : paths) {
    // Without an `accept` test every path is taken. With one that passes only names ending in
    // ".png", a.png, b.txt and c.png split into a.png and c.png accepted, b.txt rejected.
    const bool take = spec.on_drop_files && (!spec.accept || spec.accept(p));
    (take ? out.accepted : out.rejected).push_back(p);
  }
  return out;
}

std::optional<DropTarget> drop_target_eval(const InputTables& t, uint32_t element, const std::vector<std::string>& paths) {
  if (element >= t.elements.size() || !takes_input(t, element)) return std::nullopt;
  const std::shared_ptr<const DropTargetSpec>& spec = record_handlers(t.elements[element]).drop_target;
  if (!spec) return std::nullopt;
  DropPaths split = drop_paths_split(*spec, paths);
  // An empty path list never makes a target. Two refused paths make one only if a rejection
  // handler is set; otherwise the search can go on to the parent.
  if (split.accepted.empty() && (split.rejected.empty() || (!spec->on_drop_rejected && !spec->on_drop_rejected_hover)))
    return std::nullopt;
  return DropTarget{std::move(split.accepted), std::move(split.rejected), element};
}

std::optional<DropTarget> drop_target_find(const InputTables& t, const std::vector<std::string>& paths,
                                           std::optional<Point> position) {
  if (position) {
    // The far edges lie outside: in a window 800 wide, x = 799.5 is inside and x = 800 is not.
    const Point p = *position;
    // NaN compares false, so it lands outside too.
    if (!(p.x >= 0 && p.y >= 0 && p.x < t.window_width && p.y < t.window_height)) return std::nullopt;
    std::optional<uint32_t> under;
    // Regions are tried from last to first. One that is hit but whose element takes no input
    // doesn't end the search, so a region earlier in the list can still be found.
    if (t.hits)
      for (size_t n = t.hits->regions.size(); n-- > 0 && !under;) {
        const HitRegion& region = t.hits->regions[n];
        if (!hit_rect_lookup(t, region.node_id, region.rect, p)) continue;
        std::optional<uint32_t> e = region_element(t, region.node_id);
        if (e && takes_input(t, *e)) under = e;
      }
    // Under an active modal, a point that hits nothing gets no target, rather than falling back to
    // the modal's root.
    if (!under && t.modal && t.modal->active()) return std::nullopt;
    for (std::optional<uint32_t> e = under; e; e = element_parent(t, *e))
      if (std::optional<DropTarget> target = drop_target_eval(t, *e, paths)) return target;
  }
  std::optional<uint32_t> root = fallback_root(t);
  if (!root) return std::nullopt;
  return drop_target_eval(t, *root, paths);
}

void file_drag_moved(const InputView& iv, std::optional<Point> position) {
  std::optional<FileDragHover>& drag = iv.input.file_drag.drag;
  if (!drag || !position) return;
  const InputTables t = iv.tables();
  std::optional<DropTarget> found = drop_target_find(t, drag->paths, position);
  std::optional<std::string> key;
  bool accepts = false;
  if (found) {
    key = t.elements[found->element].key_path;
    accepts = !found->accepted.empty();
  }
  // Compared before the stored position is overwritten on the next line; a repeated event at the
  // same point must not count as a move.
  const bool moved = !drag->position || drag->position->x != position->x || drag->position->y != position->y;
  drag->position = position;
  // Losing the target counts as a change too. `accepts` matters only while there is a target: the
  // same element going from refusing to accepting is announced again.
  if (key != drag->target || (key && accepts != drag->target_accepts)) {
    drag->target = key;
    drag->target_accepts = accepts;
    push_interaction(iv.input.interactions, interaction::DropFiles{0, position, drag->paths});
    return;
  }
  if (!key || !accepts || !moved || drag->move_pending) return;
  const std::optional<uint32_t> e = element_index_for_key(t, *key);
  const std::shared_ptr<const DropTargetSpec>* spec = e ? &record_handlers(t.elements[*e]).drop_target : nullptr;
  if (!spec || !*spec || !(*spec)->on_drop_move) return;
  // The entry carries no position or paths, as the drag state holds the latest ones. Ten moves
  // before delivery therefore queue one entry.
  drag->move_pending = true;
  push_interaction(iv.input.interactions, interaction::DropFiles{1, std::nullopt, {}});
}

}  // namespace zarn
