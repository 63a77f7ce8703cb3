#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/element_motion/tracks.h"

namespace zarn {

namespace {

// Every secure field that does not reveal its text is masked, whatever its mask's form.
bool masked_now(const ElementRecord& r) {
  const EditState* e = r.edit_state().get();
  return e && e->secure == 1 && e->reveal == 0;
}

}  // namespace

// A secret that was shown and is masked now makes the whole commit jump: no element may move
// while the plain text turns into its mask. The field and its ancestors are marked. The old
// table's walk noted the fields that showed their secret.
void secret_marks(CommitPass& p) {
  std::vector<uint8_t>& marks = p.scratch.secret_marks;
  marks.clear();
  const NodeSet& shown = p.old_notes.shown_secrets;
  p.secret_hidden = false;
  if (shown.empty()) return;
  marks.assign(p.table.size(), 0);
  for (size_t i = 0; i < p.table.size(); ++i) {
    const ElementRecord& r = p.table[i];
    if (shown.count(r.node_id) && masked_now(r)) marks[i] = 1;
  }
  mark_ancestors(p.table, marks);
  for (uint8_t m : marks) p.secret_hidden = p.secret_hidden || m;
}

}  // namespace zarn
