#include "zarn/src/window/host_file_drops.h"

#include <utility>

namespace zarn {
namespace {

void deliver(HostFileDrops& d, InteractionQueue& queue, std::optional<Point> pointer) {
  for (FileDropEntry& e : d.list) {
    if (auto* drop = std::get_if<DropGroup>(&e); drop && !drop->paths.empty())
      push_interaction(queue, interaction::DropFiles{kFileDropDropped, pointer.value_or(Point{}), std::move(drop->paths)});
  }
  d.list.clear();
}

}  // namespace

bool host_file_drop_event(HostFileDrops& d, InteractionQueue& queue, std::optional<Point> pointer,
                          const WindowEvent& event) {
  using namespace window_event;
  if (std::holds_alternative<DropBegin>(event)) {
    // A drop whose complete never came ends where the next begins.
    deliver(d, queue, pointer);
    d.dropping = true;
  } else if (const auto* file = std::get_if<DroppedFile>(&event)) {
    file_drop_group(d.list, file->path, true);
    if (!d.dropping) deliver(d, queue, pointer);
  } else if (std::holds_alternative<DropComplete>(event)) {
    deliver(d, queue, pointer);
    d.dropping = false;
  } else if (const auto* hover = std::get_if<HoveredFile>(&event)) {
    file_drop_group(d.list, hover->path, false);
  } else if (std::holds_alternative<HoveredFileCancelled>(event)) {
    d.list.emplace_back(HoverCancelled{});
  } else {
    return false;
  }
  return true;
}

}  // namespace zarn
