#pragma once
// The one road out of a run. Quit requests from the loop, the hosts and the application all go
// through one process-wide state machine, which says what each request still has to do (run
// the quit hooks, close the hosts and end the loop) and remembers whether a restart was asked
// for, so that the new process starts only once the loop has exited.
#include <cstdint>
#include <variant>
#include <vector>

namespace zarn {

enum class QuitStage : uint8_t { Idle, HooksPending, HooksDone, Closing, Exited };

struct QuitState {
  QuitStage stage = QuitStage::Idle;
  bool relaunch = false;
};

namespace quit_event {
struct Request {
  bool close = false;  // close the hosts and end the loop as part of this request
  bool relaunch = false;
};
struct HooksDone {};
struct Closed {};
struct LoopExiting {};
}  // namespace quit_event
using QuitEvent = std::variant<quit_event::Request, quit_event::HooksDone, quit_event::Closed, quit_event::LoopExiting>;

enum class QuitAction : uint8_t { RunHooks, CloseAndExit, Relaunch };

// The transition on a given record; records "quit.start" when a request leaves Idle.
std::vector<QuitAction> quit_step(QuitState& state, const QuitEvent& event);

// The transition on the process's record, under its lock.
std::vector<QuitAction> quit_step(const QuitEvent& event);

// The run's loop has ended: starts the program again when a restart was asked for and the
// hosts were not closed first.
void quit_loop_exited();

}  // namespace zarn
