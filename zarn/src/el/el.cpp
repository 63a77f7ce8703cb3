#include "zarn/src/el/el.h"

namespace zarn {

const std::vector<El>& El::shared_children() const {
  static const std::vector<El> kNone;
  if (!content || !content->shared) return kNone;
  return content->shared->children;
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

}  // namespace zarn
