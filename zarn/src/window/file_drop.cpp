/*
 * Gathers paths that arrive one at a time into runs by looking only at the list's last entry:
 * hover, drop, hover gives three groups, and a path after HoverCancelled opens a new one.
 */
#include "zarn/src/window/file_drop.h"

namespace zarn {

void file_drop_group(std::vector<FileDropEntry>& list, std::string path, bool dropped) {
  if (!list.empty()) {
    if (auto* drop = std::get_if<DropGroup>(&list.back()); drop && dropped) {
      drop->paths.push_back(std::move(path));
      return;
    }
    if (auto* hover = std::get_if<HoverGroup>(&list.back()); hover && !dropped) {
      hover->paths.push_back(std::move(path));
      return;
    }
  }
  if (dropped)
    list.emplace_back(DropGroup{{std::move(path)}});
  else
    list.emplace_back(HoverGroup{{std::move(path)}});
}

}  // namespace zarn
