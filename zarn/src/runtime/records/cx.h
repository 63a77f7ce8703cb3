#pragma once
// The handler context: made fresh for every handler run by `handler_requests_new`, handed to the
// handler, and afterwards applied (its requests) and merged (its `effects`) into the turn.
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

// The state handlers run on (the application's or a playground story's), with its type.
struct HandlerState {
  void* object = nullptr;
  const std::type_info* type = nullptr;

  template <class T>
  static HandlerState of(T& state) {
    return {&state, &typeid(T)};
  }
};

struct Cx {
  Cx();
  ~Cx();
  Cx(const Cx&);
  Cx& operator=(const Cx&);
  Cx(Cx&&) noexcept;
  Cx& operator=(Cx&&) noexcept;

  HandlerState state;
  TurnEffects effects;  // what the run asks for

  // The input being handled.
  InputStamp input_stamp;
  bool keyboard_seen = false;
  std::optional<std::string> key_target;  // the focus name key-up delivery fills in
  bool live_latch = false;                // cleared by a handler that declines
  uint8_t physical_code = key_code::kNone;
  std::optional<char32_t> base_character;
  // The value one drag's steps hand on: 0 at its first step, else what the step before left
  // here; what the handler leaves reaches the next step.
  uint32_t drag_carry = 0;

  // What handlers read of the runtime, as it was when the record was made.
  Modifiers modifiers;
  double frame_time = 0;  // seconds of runtime time
  double clock_time = 0;
  bool focus_shown = false;
  std::optional<std::string> focus_name;  // the name of what has focus
  bool tracing = false;                   // input trace lines are kept (in `effects.trace_lines`)
  bool marks = false;                     // a tool watches trace marks and values
};

// The state a typed handler runs on; a handler of another state type is a violated invariant.
template <class T>
T& cx_state(Cx& cx) {
  if (!cx.state.object || !cx.state.type || *cx.state.type != typeid(T)) {
    fatal("handler registered for a different state type than the app's");
  }
  return *static_cast<T*>(cx.state.object);
}

}  // namespace zarn
