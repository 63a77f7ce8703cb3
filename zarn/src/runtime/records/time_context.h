#pragma once
// The time that code making a fresh state sees: the playground installs its own clock around
// the creation of a scene's state or a live story, so that values taken from the time (a start
// time, a phase) are those of the playground's turn. One per thread; scopes nest.
#include <optional>

namespace zarn {

struct TimeContext {
  double now = 0;               // seconds
  double frame_step = 1.0 / 60;  // seconds
};

// The context installed on this thread, if any.
std::optional<TimeContext> time_context();

// Installs a context for its lifetime and puts the previous one back at its end.
class TimeContextScope {
 public:
  explicit TimeContextScope(TimeContext context);
  ~TimeContextScope();
  TimeContextScope(const TimeContextScope&) = delete;
  TimeContextScope& operator=(const TimeContextScope&) = delete;

 private:
  std::optional<TimeContext> previous_;
};

}  // namespace zarn
