#pragma once
// A window runtime driven turn by turn on its virtual clock: a state, a root view built from it,
// and a scripted queue of interactions. Every turn leaves one JSON record (its clock, the reason
// names of each commit it ran, the frame reasons, whether the next frame is wanted, the earliest
// wake-up), so that a script's whole run compares as one document.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/telemetry/frame.h"
#include "build_fixture.h"
#include "runtime_fixture.h"

namespace zarn::test {

inline constexpr double kFrame = 0.016667;

// An element with a handler of one kind, written as views write them.
inline El on(El e, Handler ElHandlers::*kind, HandlerFn fn) {
  e.handlers.mut().*kind = Handler::make(std::move(fn));
  return e;
}

// The reason names of a logged turn's commits, joined by ", ".
inline std::string commits_of_turn(const nlohmann::json& turn) {
  std::string out;
  for (const nlohmann::json& c : turn["commits"]) out += (out.empty() ? "" : ", ") + c.get<std::string>();
  return out;
}

template <class State>
struct TurnDriver {
  Runtime rt;
  State state;
  std::function<El(State&)> view;
  nlohmann::json log = nlohmann::json::array();
  uint32_t turns = 0;
  uint32_t builds = 0;

  explicit TurnDriver(std::function<El(State&)> v, float w = 400, float h = 300) : view(std::move(v)) {
    rt.request.viewport_w = w;
    rt.request.viewport_h = h;
    rt.request.caption.caption_mode = 2;
    rt.request.root_view = [this](void* s, ViewCx&) {
      ++builds;
      return view(*static_cast<State*>(s));
    };
    rt.state = HandlerState::of(state);
  }

  // One frame turn; the record of the turn that ended it goes to the log.
  bool turn(double catch_up = 0, double step = kFrame) {
    const bool animating = frame_turn(rt, catch_up, step);
    record();
    return animating;
  }

  void record() {
    nlohmann::json commits = nlohmann::json::array();
    for (uint16_t reasons : rt.turn_commits) {
      std::string names;
      append_commit_causes(names, reasons, "|");
      commits.push_back(names);
    }
    nlohmann::json wake = nullptr;
    if (!rt.deadlines.empty()) wake = std::round(rt.deadlines.front() * 1e6) / 1e6;
    log.push_back({{"turn", ++turns},
                   {"now", std::round(rt.now * 1e6) / 1e6},
                   {"commits", commits},
                   {"frame_reasons", rt.activity_bits},
                   {"next_frame", rt.animating},
                   {"wake", wake}});
  }

  void queue(Interaction i) { push_interaction(rt.input.interactions, std::move(i)); }

  void focus(const std::string& key_path) { rt.input.focus.current = Focused{key_path, std::nullopt, 0}; }

  const ElementRecord* find(const std::string& path) const {
    for (const ElementRecord& r : rt.build.elements)
      if (r.key_path == path) return &r;
    return nullptr;
  }
};

}  // namespace zarn::test
