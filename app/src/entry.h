#pragma once
// The program's entry after process start-up: the icon command, the demo or the real
// application, the record the runner takes and the updates queued before the run starts.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/demo/scenes.h"
#include "app/src/state.h"
#include "zarn/src/app/app_spec.h"

namespace vantorell {

using VantorellSpec = zarn::AppSpec<AppState>;

int app_main(int argc, char** argv);
// The first application argument that looks like an option and is none of the application's.
std::optional<std::string> unknown_app_option(const std::vector<std::string>& app_args);
int app_main(const std::vector<std::string>& args);
// The same with `adjust` given the finished record just before the run; it may add hooks.
int app_main(const std::vector<std::string>& args, const std::function<void(VantorellSpec&)>& adjust);

// What the runner is given for the real run (controller, start-up, window hooks) and the demo run.
VantorellSpec real_app_spec();
VantorellSpec demo_app_spec();

// The demo's start: the wordmark alone; `wordmark_ready` runs once its picture has its outcome.
void demo_start(AppState& state, std::function<void()> wordmark_ready);
// What the wordmark's load calls when it ends: an update that takes its status into the state,
// so that the card is built again with the picture.
std::function<void()> wordmark_ready_update(std::weak_ptr<zarn::AppUpdateQueue<AppState>> queue);
// Escape closes an open menu or dialog, else the window; Ctrl+W closes both.
bool key_filter(AppState& state, const zarn::Key& key, zarn::TurnEffects& requests);

}  // namespace vantorell
