#pragma once
// The sample states `--demo`, `--scene` and the playground show: fixed data around one demo
// clock, so that pictures of them never change.
#include <cstdint>
#include <vector>

#include "app/src/state.h"
#include "zarn/src/app/app_spec.h"

namespace vantorell {

// 2026-11-13 12:00:00 UTC.
inline constexpr uint64_t kDemoClockMs = 1794571200000;

// The 29 scenes in their fixed order; each builder replaces the whole state.
const std::vector<zarn::Scene<AppState>>& demo_scenes();

// The demo run's state: the "connected" scene on a fresh state.
AppState new_demo_state();

}  // namespace vantorell
