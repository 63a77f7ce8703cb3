/*
 * Finds or makes the stable id of a key path the previous table's cursor did not match; a known
 * path keeps its id, a new one takes the next.
 */
#include "zarn/src/runtime/commit/node_ids.h"

namespace zarn::flatten_steps {

[[gnu::noinline]] Donor stable_node_id_looked_up(const std::string& path, uint32_t n, uint64_t bound,
                                                 FlattenContext& cx) {
  auto it = cx.ids->by_path.find(path);
  if (it != cx.ids->by_path.end()) {
    const uint64_t id = it->second;
    // An index entry counts only below the bound and while its record still has this id.
    if (cx.donation && cx.previous_index) {
      auto p = cx.previous_index->find(id);
      if (p != cx.previous_index->end() && p->second < bound && cx.previous[p->second].node_id == id &&
          donatable(cx.previous[p->second], path))
        return take_previous(p->second, n, cx);
    }
    return {id};
  }
  const uint64_t id = cx.ids->next++;
  cx.ids->by_path.emplace(path, id);
  return {id};
}

}  // namespace zarn::flatten_steps
