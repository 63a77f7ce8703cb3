#include "zarn/src/el/el.h"

namespace zarn {

const std::vector<El>& El::shared_children() const {
  static const std::vector<El> kNone;
  if (!content || !content->shared) return kNone;
  return content->shared->children;
}

}  // namespace zarn
