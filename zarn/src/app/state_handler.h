#pragma once
// Handlers written against the application's own state type. The wrapper finds that state in
// the handler context and stops the program when it holds another type (a programming error).
#include <concepts>
#include <type_traits>
#include <utility>

#include "zarn/src/el/handlers.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

// `body` is called as body(State&) or body(State&, Cx&); it may capture what the view fixed.
// A body returning a bool answers taken or declined; one returning nothing takes the event.
template <class State, class F>
Handler state_handler(F body) {
  return Handler::make([body = std::move(body)](Cx& cx, const Interaction&) -> bool {
    State& state = cx_state<State>(cx);
    if constexpr (std::invocable<const F&, State&, Cx&>) {
      if constexpr (std::is_void_v<std::invoke_result_t<const F&, State&, Cx&>>) {
        body(state, cx);
        return kTaken;
      } else {
        return body(state, cx);
      }
    } else if constexpr (std::is_void_v<std::invoke_result_t<const F&, State&>>) {
      body(state);
      return kTaken;
    } else {
      return body(state);
    }
  });
}

}  // namespace zarn
