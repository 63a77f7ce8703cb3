#pragma once
// Files the windowing library reports one by one while a drag hovers or drops, gathered into
// groups: consecutive paths of one kind form one group; a cancelled hover ends a group.
#include <string>
#include <variant>
#include <vector>

namespace zarn {

struct HoverGroup {
  std::vector<std::string> paths;
  bool operator==(const HoverGroup&) const = default;
};
struct DropGroup {
  std::vector<std::string> paths;
  bool operator==(const DropGroup&) const = default;
};
struct HoverCancelled {
  bool operator==(const HoverCancelled&) const = default;
};
using FileDropEntry = std::variant<HoverGroup, DropGroup, HoverCancelled>;

void file_drop_group(std::vector<FileDropEntry>& list, std::string path, bool dropped);

}  // namespace zarn
