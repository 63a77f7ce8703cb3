/*
 * Turns the window's drag and drop events, and on X11 the notes of a drag over it, into DropFiles
 * interactions for the runtime's next turn. The list groups the reported files, while the hovering
 * drag itself lives in the input state, where its last position decides the place of the drop. X11
 * notes are translated into the same hover and cancel events, so both sources share one path.
 */
#include "zarn/src/window/host_file_drops.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/platform/xdnd_notes.h"
#include "zarn/src/runtime/input/file_drop.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/window/x11_drag_paths.h"

namespace zarn {
namespace {

// A source that does not answer within this holds the window up no longer.
constexpr std::chrono::milliseconds kAskLimit{300};

// Ends the drag first, keeping its last position for the drop. Hover groups left in the list are
// discarded with it, and groups without paths announce nothing.
void deliver(HostFileDrops& d, InputState& input, std::optional<Point> pointer) {
  std::optional<FileDragHover> drag = std::exchange(input.file_drag.drag, std::nullopt);
  const std::optional<Point> at = drag && drag->position ? drag->position : pointer;
  for (FileDropEntry& e : d.list) {
    if (auto* drop = std::get_if<DropGroup>(&e); drop && !drop->paths.empty())
      push_interaction(input.interactions, interaction::DropFiles{kFileDropDropped, at, std::move(drop->paths)});
  }
  d.list.clear();
}

// A hovered file joins the drag over the window, or starts one.
void hover(HostFileDrops& d, InputState& input, std::optional<Point> pointer, const std::string& path) {
  std::optional<FileDragHover>& drag = input.file_drag.drag;
  // A file reported twice in one drag changes nothing.
  if (drag && std::find(drag->paths.begin(), drag->paths.end(), path) != drag->paths.end()) return;
  // Worked out before the file is grouped, since grouping may change the last entry looked at
  // here.
  const bool joins = drag && !d.list.empty() && std::holds_alternative<HoverGroup>(d.list.back());
  file_drop_group(d.list, path, false);
  if (!joins) {
    drag = FileDragHover{{path}, std::nullopt, false, pointer, false};
  } else {
    drag->paths.push_back(path);
  }
  // The entered entry still waiting takes the file too.
  InteractionQueue& q = input.interactions;
  // Searches from the newest entry for a hover not yet handled. Files a and b reported before a
  // turn thus give one hover with both paths; if the turn already took the first, a second hover
  // carrying both is queued.
  for (auto it = q.rbegin(); joins && it != q.rend(); ++it)
    if (auto* f = it->interaction.get_if<interaction::DropFiles>(); f && f->phase == kFileDropHover) {
      f->paths = drag->paths;
      return;
    }
  push_interaction(q, interaction::DropFiles{kFileDropHover, drag->position, drag->paths});
}

}  // namespace

bool host_file_drop_event(HostFileDrops& d, InputState& input, std::optional<Point> pointer,
                          const WindowEvent& event) {
  using namespace window_event;
  if (std::holds_alternative<DropBegin>(event)) {
    // A drop whose complete never came ends where the next begins.
    if (d.dropping) deliver(d, input, pointer);
    d.dropping = true;
  } else if (const auto* file = std::get_if<DroppedFile>(&event)) {
    // Between begin and complete the files only collect in the list; outside that span each one is
    // delivered at once.
    file_drop_group(d.list, file->path, true);
    if (!d.dropping) deliver(d, input, pointer);
  } else if (std::holds_alternative<DropComplete>(event)) {
    deliver(d, input, pointer);
    d.dropping = false;
  } else if (const auto* h = std::get_if<HoveredFile>(&event)) {
    hover(d, input, pointer, h->path);
  } else if (std::holds_alternative<HoveredFileCancelled>(event)) {
    // The list is emptied even when no drag was stored, but a leave is announced only if there was
    // one to end.
    d.list.clear();
    if (std::exchange(input.file_drag.drag, std::nullopt))
      push_interaction(input.interactions, interaction::DropFiles{kFileDropLeft, pointer, {}});
  } else {
    return false;
  }
  return true;
}

bool host_x11_drag_step(HostFileDrops& d, Runtime& rt, const NativeWindow& window) {
  const uint32_t id = x11_window_id(window);
  if (!id) return false;
  const size_t queued = rt.input.interactions.size();
  // A scale that is not positive counts as 1, which keeps the division below valid.
  const float scale = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  for (const XdndNote& n : xdnd_notes_take(id)) {
    switch (n.kind) {
      case XdndNoteKind::Enter:
        d.x11_asked = false;
        break;
      case XdndNoteKind::Position: {
        // Window pixels become logical units: x 300 at scale 1.5 gives 200. If the root position
        // can't be translated, the drag has no position.
        std::optional<Point> at;
        if (auto w = x11_root_to_window(window, n.root_x, n.root_y)) at = Point{float((*w)[0]) / scale, float((*w)[1]) / scale};
        if (!d.x11_asked) {
          // Set before asking, so a source that gives no files is not asked again at every move of
          // the same drag.
          d.x11_asked = true;
          for (const std::string& path : x11_drag_paths(kAskLimit))
            (void)host_file_drop_event(d, rt.input, at, window_event::HoveredFile{path});
        } else {
          file_drag_moved(runtime_input_view(rt), at);
        }
        break;
      }
      case XdndNoteKind::Leave:
        d.x11_asked = false;
        (void)host_file_drop_event(d, rt.input, std::nullopt, window_event::HoveredFileCancelled{});
        break;
      case XdndNoteKind::Drop:
        // SDL fetches the files and reports the drop; it lands where the drag was last seen.
        d.x11_asked = false;
        break;
    }
  }
  return rt.input.interactions.size() != queued;
}

}  // namespace zarn
