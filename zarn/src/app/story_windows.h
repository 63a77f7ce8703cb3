#pragma once
// Windows a playground story opens besides the application's own: declared with the story, made
// hidden when a run opens the playground at that story (or at its list), shown, placed and
// raised through their handles as any window's requests are.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/app_queue/update_queue.h"
#include "zarn/src/el/el.h"
#include "zarn/src/platform/overlay_placement.h"
#include "zarn/src/platform/window_options.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/window/app_host.h"
#include "zarn/src/window/handle.h"

namespace zarn {

struct AnyAppSpec;

struct StoryWindowDecl {
  std::string story;  // the story that opens it
  std::string key;    // the window's key in tool runs (--window, the desktop's records)
  std::string title;
  LogicalSize size{320, 200};
  std::function<El(Cx&)> view;
  WindowFlags flags;
  // An overlay: the framework places it on a monitor itself (X11 only).
  MonitorTarget overlay_monitor;
  std::optional<OverlayPlacement> overlay_placement;
  // As an application's: the window's handle once its window is first made, and at each making.
  std::function<void(WindowHandle)> on_created;
  std::function<void(WindowHandle)> on_attached;
};

// The window's handle; a key declared before answers the first declaration's handle.
std::shared_ptr<UpdateQueue> story_window_declare(StoryWindowDecl decl);

// The handle of the application's own window while it runs (a story's handler raises it).
std::shared_ptr<UpdateQueue> story_window_main();

// The runners of the windows the run's playground ask reaches; `main` is the application's.
std::vector<AppRunner> story_window_runners(const std::shared_ptr<UpdateQueue>& main);
// Set before the runners are taken: the run's --playground ask (none: no story windows).
void story_windows_for_run(std::optional<std::string> asked_story, bool playground);

}  // namespace zarn
