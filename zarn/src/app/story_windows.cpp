/*
 * Keeps a process-wide list of declared story windows and turns the ones a run reaches into
 * runners. A story declares its window first, story_windows_for_run then stores the run's ask, and
 * story_window_runners reads both. One mutex guards the list, the ask and the main queue. A
 * window's queue is made when it is declared and later put into its spec, so a handle taken early
 * belongs to the window made afterwards.
 */
#include "zarn/src/app/story_windows.h"

#include <mutex>
#include <utility>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/tooling/any_app_spec.h"
#include "zarn/src/tooling/app_runs.h"
#include "zarn/src/tooling/tool_runtime.h"

namespace zarn {
namespace {

struct Declared {
  StoryWindowDecl decl;
  std::shared_ptr<UpdateQueue> queue;
};

struct Registry {
  std::mutex mutex;
  std::vector<Declared> windows;
  // Weak, so the registry doesn't keep the application's queue alive; story_window_main returns
  // null once its owners have let go.
  std::weak_ptr<UpdateQueue> main;
  std::optional<std::string> asked;
  bool playground = false;
};

Registry& registry() {
  // Made on first use, so a declaration that runs during static initialization still finds it
  // built.
  static Registry r;
  return r;
}

// An empty state to fill the spec's state slots; the view wrapper ignores the pointer to it.
struct StoryWindowState {};

std::shared_ptr<AnyAppSpec> spec_of(const Declared& d) {
  auto s = std::make_shared<AnyAppSpec>();
  s->title = d.decl.title;
  s->state_type = &typeid(StoryWindowState);
  s->has_initial_state = true;
  s->new_state = [] { return std::shared_ptr<void>(std::make_shared<StoryWindowState>()); };
  if (d.decl.view) s->view = [view = d.decl.view](void*, Cx& cx) { return view(cx); };
  s->window_size = d.decl.size;
  s->window_flags = d.decl.flags;
  s->overlay_monitor = d.decl.overlay_monitor;
  s->overlay_placement = d.decl.overlay_placement;
  s->window_created = d.decl.on_created;
  s->window_attached = d.decl.on_attached;
  // Hidden until its story shows it; closing it hides it again, and it never comes back on a
  // reopen of the application.
  s->open_at_start = false;
  s->hide_on_close = true;
  s->reopen_excluded = true;
  s->queue = d.queue;
  s->queue->title = d.decl.title;
  return s;
}

AppRunner runner_of(const Declared& d) {
  std::shared_ptr<AnyAppSpec> spec = spec_of(d);
  AppRunner r;
  r.key = [key = d.decl.key] { return key; };
  r.take_children = [] { return std::vector<AppRunner>{}; };
  r.headless_entry = [spec](ToolingArgs args, float) { run_headless(*spec, args, false); };
  r.tool_runtime = [spec, key = d.decl.key](ToolingArgs args, bool selected, float scale) {
    return build_tool_runtime(*spec, key, std::move(args), selected, scale);
  };
  r.build_host = [spec](ToolingArgs args, HostBuildContext cx) {
    // Moves from the spec that the headless and tool entries also hold, so call it once and use
    // neither of them afterwards. Another story_window_runners call builds a new spec.
    return windowed_host_build(std::move(*spec), std::nullopt, std::move(args), std::move(cx));
  };
  return r;
}

}  // namespace

std::shared_ptr<UpdateQueue> story_window_declare(StoryWindowDecl decl) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // For a repeated key the rest of the new declaration, its view and size included, is dropped.
  for (const Declared& d : r.windows)
    if (d.decl.key == decl.key) return d.queue;
  auto queue = std::make_shared<UpdateQueue>();
  r.windows.push_back(Declared{std::move(decl), queue});
  return queue;
}

std::shared_ptr<UpdateQueue> story_window_main() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.main.lock();
}

void story_windows_for_run(std::optional<std::string> asked_story, bool playground) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.asked = std::move(asked_story);
  r.playground = playground;
}

std::vector<AppRunner> story_window_runners(const std::shared_ptr<UpdateQueue>& main) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Stored before the playground check, so story_window_main also answers in runs without a
  // playground.
  r.main = main;
  std::vector<AppRunner> out;
  if (!r.playground) return out;
  // The whole list may reach every story; a run at one story makes only that story's windows.
  for (const Declared& d : r.windows)
    if (!r.asked || r.asked->empty() || *r.asked == d.decl.story) out.push_back(runner_of(d));
  return out;
}

}  // namespace zarn
