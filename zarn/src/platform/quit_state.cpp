#include "zarn/src/platform/quit_state.h"

#include <mutex>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/platform/relaunch.h"

namespace zarn {
namespace {

std::vector<QuitAction> on_request(QuitState& s, const quit_event::Request& r) {
  std::vector<QuitAction> actions;
  switch (s.stage) {
    case QuitStage::Idle:
      s.stage = QuitStage::HooksPending;
      s.relaunch = r.relaunch;
      trace_mark("quit.start");
      [[fallthrough]];
    case QuitStage::HooksPending:
      s.relaunch = s.relaunch || r.relaunch;
      actions.push_back(QuitAction::RunHooks);
      if (r.close) actions.push_back(QuitAction::CloseAndExit);
      break;
    case QuitStage::HooksDone:
      s.relaunch = s.relaunch || r.relaunch;
      if (r.close) actions.push_back(QuitAction::CloseAndExit);
      break;
    case QuitStage::Closing:
    case QuitStage::Exited:
      break;
  }
  return actions;
}

}  // namespace

std::vector<QuitAction> quit_step(QuitState& s, const QuitEvent& event) {
  if (const auto* request = std::get_if<quit_event::Request>(&event)) return on_request(s, *request);
  const bool hooks_stage = s.stage == QuitStage::HooksPending || s.stage == QuitStage::HooksDone;
  if (std::holds_alternative<quit_event::HooksDone>(event)) {
    if (s.stage == QuitStage::HooksPending) s.stage = QuitStage::HooksDone;
    return {};
  }
  if (std::holds_alternative<quit_event::Closed>(event)) {
    if (hooks_stage) s.stage = QuitStage::Closing;
    return {};
  }
  // The loop is exiting: a restart asked for while the hosts were still open happens now.
  if (s.stage == QuitStage::Exited) return {};
  s.stage = QuitStage::Exited;
  if (hooks_stage && s.relaunch) return {QuitAction::Relaunch};
  return {};
}

std::vector<QuitAction> quit_step(const QuitEvent& event) {
  static std::mutex lock;
  static QuitState state;
  std::lock_guard guard(lock);
  return quit_step(state, event);
}

void quit_loop_exited() {
  for (QuitAction action : quit_step(quit_event::LoopExiting{}))
    if (action == QuitAction::Relaunch) (void)relaunch_after_exit();
}

}  // namespace zarn
