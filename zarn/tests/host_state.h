#pragma once
// A windowed host's state as the test application's type.
#include <gtest/gtest.h>

#include <typeinfo>

#include "zarn/src/app/windowed_host.h"

namespace zarn {

template <class State>
State& host_state(WindowedHost& h) {
  EXPECT_TRUE(h.spec.state_type && *h.spec.state_type == typeid(State)) << "the host holds another state type";
  return *static_cast<State*>(h.state.get());
}

}  // namespace zarn
