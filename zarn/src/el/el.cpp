#include "zarn/src/el/el.h"

namespace zarn {

const std::vector<El>& no_shared_children() {
  static const std::vector<El> kNone;
  return kNone;
}

bool subtree_has_active_edit(const El& e) {
  if (const ElProps* p = e.props.get(); p && p->edit_state && p->edit_state->active != 0) return true;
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
  if (node.shared->needs_measure) e.flags |= kElNeedsMeasure;
  std::vector<El> spliced = node.shared->children;
  spliced.reserve(spliced.size() + e.children.size());
  for (El& c : e.children) spliced.push_back(std::move(c));
  e.children = std::move(spliced);
}

El::~El() = default;
El::El(const El&) = default;
El& El::operator=(const El&) = default;
// Field by field: the moved-from element's key is left absent rather than an empty string, so
// the temporaries a keyed element passes through on its way into a list die without a call
// into the string's release.
[[gnu::flatten]] El::El(El&& o) noexcept
    : children(std::move(o.children)),
      content(std::move(o.content)),
      props(std::move(o.props)),
      scale(o.scale),
      flags(o.flags),
      role(o.role),
      tail_flags(o.tail_flags),
      style(std::move(o.style)),
      visual(std::move(o.visual)),
      text(std::move(o.text)),
      handlers(std::move(o.handlers)) {
  if (o.key) {
    key.emplace(std::move(*o.key));
    o.key.reset();
  }
}
static_assert(sizeof(El) == 208, "a new field of El needs its line in the move constructor");
El& El::operator=(El&&) noexcept = default;

}  // namespace zarn
