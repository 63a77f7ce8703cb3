/*
 * Holds the shared empty child list, the search for an active edit, and the splice that turns a
 * memoised element into a plain one.
 */
#include "zarn/src/el/el.h"

namespace zarn {

const std::vector<El>& no_shared_children() {
  static const std::vector<El> kNone;
  return kNone;
}

bool subtree_has_active_edit(const El& e) {
  if (const ElProps* p = e.props.get(); p && p->edit_state && p->edit_state->active != 0) return true;
  // The flag answers for all the shared children, so only the element's own are walked.
  if (e.content && e.content->shared && e.content->shared->active_edit) return true;
  for (const El& c : e.children)
    if (subtree_has_active_edit(c)) return true;
  return false;
}

void el_take_content(El& e) {
  e.flags &= static_cast<uint16_t>(~kElExtendedMemo);
  if (!e.content) return;
  MemoNode node = e.content.take();
  if (!node.shared) return;
  // The shared children become the element's own here, so their need for measuring has to move to
  // its flags.
  if (node.shared->needs_measure) e.flags |= kElNeedsMeasure;
  std::vector<El> spliced = node.shared->children;
  spliced.reserve(spliced.size() + e.children.size());
  for (El& c : e.children) spliced.push_back(std::move(c));
  e.children = std::move(spliced);
}

El::El(const El&) = default;
El& El::operator=(const El&) = default;
El& El::operator=(El&&) noexcept = default;

}  // namespace zarn
