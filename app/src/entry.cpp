#include "app/src/entry.h"

#include <algorithm>

#include "app/src/controller.h"
#include "app/src/daemon/client.h"
#include "app/src/daemon/paths.h"
#include "app/src/demo/playground.h"
#include "app/src/icon.h"
#include "app/src/later_steps.h"
#include "app/src/settings.h"
#include "app/src/single_instance.h"
#include "app/src/start.h"
#include "app/src/tray/service.h"
#include "app/src/tray/window.h"
#include "app/src/view/root_view.h"
#include "app/src/wordmark.h"
#include "zarn-base/src/log.h"
#include "zarn/src/app/run.h"
#include "zarn/src/app/run_dispatch.h"
#include "zarn/src/platform/quit_signals.h"
#include "zarn/src/platform/relaunch_wait.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tool_core/usage.h"

namespace vantorell {
namespace {

constexpr zarn::LogicalSize kWindowSize{760, 520};

void log(const std::string& text) { zarn::log_line("vantorell-connect", text); }

VantorellSpec common_spec() {
  VantorellSpec spec;
  spec.title = "Vantorell Zadevid";
  spec.font_family = "Inter";
  spec.second_font_family = "Inter";
  spec.window_size = kWindowSize;
  spec.second_size = kWindowSize;
  spec.icons = {zarn::AppIcon{"vantorell-connect", kAppIconSvg}};
  spec.key_filter = key_filter;
  spec.view = [](AppState& state, zarn::Cx&) { return app_view(state); };
  spec.scenes = demo_scenes();
  spec.playground = app_playground();
  return spec;
}

bool has_arg(const std::vector<std::string>& args, const char* name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

// Only one copy serves a state directory; false when another copy has it and was asked
// to show itself.
bool claim_or_hand_over(std::optional<InstanceLock>& held) {
  // A copy started again by its predecessor takes the lock only once that one has gone;
  // otherwise it would find it held and hand over to the copy that is ending.
  zarn::relaunch_wait();
  auto claim = claim_instance(state_dir());
  if (!claim) {
    log("couldn't make sure only one copy runs: " + claim.error());
    return true;
  }
  if (claim->lock) {
    held = claim->lock;
    return true;
  }
  if (auto asked = ask_to_show(state_dir()); !asked) {
    log("another copy is running and didn't answer: " + asked.error());
  } else {
    log("already running; its window was asked to show");
  }
  return false;
}

// The run the options choose; where a windowed run finds no display the application still runs
// its tray and its daemon's work, window-less.
zarn::Status run(VantorellSpec& spec, const zarn::ToolingArgs& tooling) {
  // Erased once: a loop that can't be built leaves the record to the window-less run.
  zarn::AnyAppSpec any = zarn::app_spec_erase(std::move(spec));
  auto ran = zarn::run_dispatch(any, tooling);
  if (ran || zarn::is_tooling_run(tooling) || ran.error().rfind("event loop: ", 0) != 0) return ran;
  log("no window can be shown (" + ran.error() + "); running without one");
  return zarn::run_windowless(any);
}

}  // namespace

void demo_start(AppState& state, std::function<void()> wordmark_ready) {
  state.wordmark = load_wordmark(std::move(wordmark_ready));
}

std::function<void()> wordmark_ready_update(std::weak_ptr<zarn::AppUpdateQueue<AppState>> queue) {
  return [queue = std::move(queue)] {
    if (auto q = queue.lock())
      zarn::app_update_post(*q, [](AppState& s) {
        if (!s.wordmark) return false;
        s.wordmark->status = wordmark_load_status(*s.wordmark);
        return true;
      });
  };
}

bool key_filter(AppState& state, const zarn::Key& key, zarn::TurnEffects& requests) {
  const auto* command = std::get_if<zarn::key::Command>(&key);
  if (command && command->character == U'w') {
    state.overlay = static_cast<uint8_t>(Overlay::None);
    zarn::raise_window_request(requests, zarn::kWindowRequestClose);
    return true;
  }
  if (std::holds_alternative<zarn::key::Escape>(key)) {
    if (state.overlay != static_cast<uint8_t>(Overlay::None))
      state.overlay = static_cast<uint8_t>(Overlay::None);
    else
      zarn::raise_window_request(requests, zarn::kWindowRequestClose);
    return true;
  }
  return false;
}

VantorellSpec demo_app_spec() {
  VantorellSpec spec = common_spec();
  spec.initial_state = new_demo_state;
  spec = zarn::app_spec_build(std::move(spec));
  spec.start = [ready = wordmark_ready_update(spec.queue)](AppState& s, std::shared_ptr<const zarn::Waker>) {
    demo_start(s, ready);
  };
  return spec;
}

VantorellSpec real_app_spec() {
  VantorellSpec spec = common_spec();
  spec.initial_state = load_initial_state;
  spec.per_turn = controller_turn;
  spec.min_size = kWindowSize;
  spec.max_size = kWindowSize;
  spec.window_flags.undecorated = true;
  spec.window_flags.visible_at_creation = false;
  spec.window_flags.resizable = false;
  // The start-up window update opens the window; closing it only hides it to the tray.
  spec.open_at_start = false;
  spec.hide_on_close = true;
  spec.focus_hook = focus_hook;
  spec.exit_hook = [](AppState&, zarn::Cx&) { (void)hide_hook(); };
  spec.reopen_hook = [](AppState&, bool) { return show_hook(); };
  // A quit the program didn't ask for (the Wayland compositor gone, the session ending) stops
  // the daemon this copy started, as the tray's Quit does.
  spec.quit_hook = [](AppState& s, zarn::Cx&) { quit_services(s); };
  spec = zarn::app_spec_build(std::move(spec));
  BackgroundOptions options;
  options.wordmark_ready = wordmark_ready_update(spec.queue);
  spec.start = [options](AppState& s, std::shared_ptr<const zarn::Waker> w) {
    start_background_services(s, std::move(w), options);
  };
  return spec;
}

int app_main(int argc, char** argv) { return app_main(std::vector<std::string>(argv, argv + argc)); }

std::optional<std::string> unknown_app_option(const std::vector<std::string>& app_args) {
  for (const std::string& a : app_args) {
    if (a.size() < 2 || a[0] != '-') continue;
    // --write-icon outside its three-argument form starts the application as usual.
    if (a == "--demo" || a == "--background" || a == "--write-icon") continue;
    return a;
  }
  return std::nullopt;
}

int app_main(const std::vector<std::string>& args) { return app_main(args, {}); }

int app_main(const std::vector<std::string>& args, const std::function<void(VantorellSpec&)>& adjust) {
  if (args.size() == 4 && args[1] == "--write-icon") return write_icon_command(args[2], args[3]);
  if (args.empty()) return 1;

  // Tooling options first; what remains is the application's own.
  const zarn::ToolingArgs tooling = zarn::tooling_launch_parse(args);
  const std::vector<std::string>& app_args = zarn::tooling::extra_args();
  if (auto unknown = unknown_app_option(app_args)) zarn::usage_error_exit("unknown option: " + *unknown + " (see --help)");
  tooling_run_requested = zarn::is_tooling_run(tooling);

  const bool demo = has_arg(app_args, "--demo") || tooling_run_requested.load();
  VantorellSpec spec;
  std::optional<InstanceLock> instance;
  if (demo) {
    no_daemon = true;
    spec = demo_app_spec();
    if (!tooling_run_requested) {
      zarn::quit_signals_install([weak = std::weak_ptr(spec.queue)] {
        if (auto queue = weak.lock()) zarn::request_window_quit(*queue, 0);
      });
    }
  } else {
    if (!claim_or_hand_over(instance)) return 0;
    spec = real_app_spec();
    AppHandle q = spec.queue;
    // The session logging out quits as the tray's Quit does: the daemon this copy started stops.
    zarn::quit_signals_install([weak = std::weak_ptr(q)] {
      if (auto queue = weak.lock())
        zarn::app_update_post(*queue, [](AppState& s) {
          s.quit_requested = true;
          return true;
        });
    });
    zarn::app_update_post(*q, [q](AppState& s) {
      tray_start(s, q);
      return true;
    });
    WindowAction start = has_arg(app_args, "--background") ? WindowAction::Nothing : WindowAction::Show;
    zarn::app_update_post(*q, [start](AppState&) {
      window_action(start);
      return true;
    });
    if (instance) {
      auto served = serve_show_requests(*instance, [weak = std::weak_ptr(q)] {
        if (auto queue = weak.lock())
          zarn::app_update_post(*queue, [](AppState&) {
            window_action(WindowAction::Show);
            return true;
          });
      });
      if (!served) log("a second copy won't be able to show this one: " + served.error());
    }
  }
  // A run that opened the playground keeps its bar when it is closed; the product's window shows
  // none, and Ctrl+Shift+P opens the playground there.
  if (spec.playground) spec.playground->closed_bar = tooling.playground.has_value();
  if (adjust) adjust(spec);
  auto ran = run(spec, tooling);
  tray_end();
  if (!ran) {
    log(ran.error());
    return 1;
  }
  return 0;
}

}  // namespace vantorell
