// The windowed host's parts around its operations: the order it releases them in, the
// application's before/after pair, and what the build hands on (extra hosts, the playground).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/tests/host_state.h"
#include "zarn/src/window/host_hooks.h"

namespace zarn::app_host_parts_test {
namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

// Notes its name in the log when the last copy goes.
struct Tracer {
  struct Note {
    Log log;
    std::string name;
    ~Note() {
      if (log) log->push_back(name);
    }
  };
  std::shared_ptr<Note> note;
  Tracer(Log log, std::string name) : note(std::make_shared<Note>()) {
    note->log = std::move(log);
    note->name = std::move(name);
  }
};

struct Traced {
  Log log;
  ~Traced() {
    if (log) log->push_back("state");
  }
};

TEST(HostTearDown, ThePartsGoInTheirOrder) {
  auto log = std::make_shared<std::vector<std::string>>();
  LoopProxy proxy = loop_proxy_new([] {});
  AppHandle<Traced> queue;
  {
    AppSpec<Traced> spec;
    spec.title = "Traced";
    spec.open_at_start = false;
    spec.initial_state = [] { return Traced{}; };
    spec.per_turn = [t = Tracer(log, "callbacks")](Traced&, TurnEffects&) { return false; };
    spec = app_spec_build(std::move(spec));
    app_update_post(*spec.queue, [t = Tracer(log, "update queue")](Traced&) { return false; });
    queue = spec.queue;
    auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{},
                                    HostBuildContext{proxy, nullptr, 0, false, true});
    ASSERT_TRUE(host);
    auto* h = static_cast<WindowedHost*>(host->owner.get());
    host_state<Traced>(*h).log = log;
    h->rt->controller = [t = Tracer(log, "runtime")](Cx&, double) { return false; };
    // The queue outlives the host while somebody else holds it: let it go first.
    queue.reset();
  }
  EXPECT_EQ(*log, (std::vector<std::string>{"callbacks", "update queue", "runtime", "state"}));
}

TEST(HostTearDown, TheQueueSurvivesItsHostAndStillTakesPosts) {
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Traced> spec;
  spec.title = "Traced";
  spec.open_at_start = false;
  spec = app_spec_build(std::move(spec));
  AppHandle<Traced> queue = spec.queue;
  WindowHandle handle = window_handle_new("Traced");
  {
    auto host = windowed_host_build(std::move(spec), handle, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
    ASSERT_TRUE(host);
    EXPECT_GT(handle.use_count(), 1);
  }
  EXPECT_EQ(handle.use_count(), 1) << "the host let its handle go";
  loop_proxy_close(proxy);
  app_update_post(*queue, [](Traced&) { return true; });
  EXPECT_TRUE(has_pending(*queue)) << "posted, and the wake-up reaches nobody";
}

// A table of operations: which of them run inside the pair.
TEST(HostHooks, WorkingOperationsRunInsideThePairOnceAndQueriesOutside) {
  auto log = std::make_shared<std::vector<std::string>>();
  AppHost inner;
  AppHost* self = nullptr;
  inner.tick = [log](ActiveLoop&, const LoopStart&) { log->push_back("tick"); };
  inner.open = [log, &self](ActiveLoop& loop) {
    log->push_back("open");
    self->tick(loop, LoopStart{});  // an operation inside another's pair
  };
  inner.next_wake = [log] {
    log->push_back("next_wake");
    return std::optional<WindowInstant>();
  };
  inner.is_closed = [log] {
    log->push_back("is_closed");
    return false;
  };
  inner.close = [log](ActiveLoop&) { log->push_back("close"); };
  inner.activate = [log](ActiveLoop&, bool) {
    log->push_back("activate");
    return true;
  };
  AppHost host = host_hooks_wrap(std::move(inner), {[log] { log->push_back("before"); }, [log] { log->push_back("after"); }});
  self = &host;
  ActiveLoop loop;
  struct Case {
    std::function<void()> call;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {[&] { host.tick(loop, LoopStart{}); }, {"before", "tick", "after"}},
      {[&] { host.open(loop); }, {"before", "open", "tick", "after"}},
      {[&] { (void)host.next_wake(); }, {"next_wake"}},
      {[&] { (void)host.is_closed(); }, {"is_closed"}},
      {[&] { host.close(loop); }, {"before", "close", "after"}},
      {[&] { EXPECT_TRUE(host.activate(loop, false)); }, {"before", "activate", "after"}},
  };
  for (const Case& c : cases) {
    log->clear();
    c.call();
    EXPECT_EQ(*log, c.seen) << c.seen.front();
  }
  EXPECT_FALSE(host.present) << "an operation the host lacks stays absent";
}

TEST(HostHooks, TheWindowedHostGivesThePairItsRuntime) {
  struct Plain {};
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.open_at_start = false;
  std::vector<const Runtime*> seen;
  spec.before_host_operation = [&](Runtime& rt) { seen.push_back(&rt); };
  spec.after_host_operation = [&](Runtime& rt) { seen.push_back(&rt); };
  LoopProxy proxy = loop_proxy_new([] {});
  auto host = windowed_host_build(app_spec_build(std::move(spec)), std::nullopt, ToolingArgs{},
                                  HostBuildContext{proxy, nullptr, 0, false, true});
  ASSERT_TRUE(host);
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  (void)host->next_wake();
  EXPECT_EQ(seen, (std::vector<const Runtime*>{h->rt.get(), h->rt.get()}));
}

TEST(HostBuild, HandsOnTheExtraHostsAndAttachesThePlayground) {
  struct Plain {};
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.open_at_start = false;
  spec.scenes = {{"Intro", {}}};
  spec.extra_hosts.resize(2);
  spec.playground.emplace();
  spec.playground->widths_loader = [] { return std::pair(300.0f, 0.0f); };
  spec.playground->widths_writer = [](float, float) {};
  unsetenv("ZARN_PLAYGROUND");
  std::vector<ExtraHost> extras;
  LoopProxy proxy = loop_proxy_new([] {});
  auto host = windowed_host_build(app_spec_build(std::move(spec)), std::nullopt, ToolingArgs{},
                                  HostBuildContext{proxy, nullptr, 0, false, true, &extras});
  ASSERT_TRUE(host);
  EXPECT_EQ(extras.size(), 2u);
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  EXPECT_TRUE(h->spec.extra_hosts.empty());
  ASSERT_TRUE(h->rt->playground_state);
  EXPECT_EQ(h->rt->playground_state->sidebar_width, 300);
  EXPECT_EQ(h->rt->playground_state->side_width, 264);
  EXPECT_EQ(h->rt->playground_state->scenes, std::vector<std::string>{"Intro"});
}

}  // namespace
}  // namespace zarn::app_host_parts_test
