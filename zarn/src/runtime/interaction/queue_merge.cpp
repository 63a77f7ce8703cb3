/*
 * Weaves the drag ends the host reported into the turn's queue while keeping the caller's count of
 * open drags in step, so an outstanding drag ends before the next one starts. Entries and notices
 * are moved rather than copied, and their relative order is kept.
 */
#include "zarn/src/runtime/interaction/queue_merge.h"

#include <algorithm>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

InteractionEntry drag_end_of(HostDragEnd& notice) {
  // Clamping before the cast keeps an out-of-range flag from becoming an unknown outcome: anything
  // above Cancelled reads as Cancelled.
  const auto reason = DropOutcome(std::min<uint8_t>(notice.flag, uint8_t(DropOutcome::Cancelled)));
  return {interaction::DragEnd{std::move(notice.key), reason}, std::nullopt};
}

}  // namespace

InteractionQueue interaction_merge_drag_ends(InteractionQueue queue, std::vector<HostDragEnd> notices,
                                             uint64_t& open_drags) {
  InteractionQueue out;
  out.reserve(queue.size() + notices.size());
  size_t next = 0;
  for (InteractionEntry& e : queue) {
    if (e.interaction.get_if<interaction::DragStart>()) {
      // With one drag open, notices A and B and a queued start, the result is A's end, the start,
      // B's end, and the count runs 1, 0, 1, 0.
      while (open_drags > 0 && next < notices.size()) {
        out.push_back(drag_end_of(notices[next++]));
        --open_drags;
      }
      ++open_drags;
    } else if (e.interaction.get_if<interaction::DragEnd>()) {
      if (open_drags > 0) --open_drags;
    }
    out.push_back(std::move(e));
  }
  for (; next < notices.size(); ++next) {
    out.push_back(drag_end_of(notices[next]));
    // The count is unsigned, so a surplus notice must not take it below zero.
    if (open_drags > 0) --open_drags;
  }
  return out;
}

void deferred_interactions_prepend(InteractionQueue& queue, InteractionQueue deferred) {
  if (deferred.empty()) return;
  deferred.reserve(deferred.size() + queue.size());
  for (InteractionEntry& e : queue) deferred.push_back(std::move(e));
  queue = std::move(deferred);
}

std::vector<HostDragEnd> host_drag_ends_take(HostDragEnds& ends) {
  if (ends.borrows != 0) fatal("the host's drag-end notices are borrowed while the turn takes them");
  ++ends.borrows;
  std::vector<HostDragEnd> taken = std::exchange(ends.notices, {});
  --ends.borrows;
  return taken;
}

}  // namespace zarn
