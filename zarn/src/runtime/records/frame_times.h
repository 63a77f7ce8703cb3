#pragma once
// What a tool run tells an application of each frame it drew: the window, the frame's number,
// the refresh rate, and where the frame's CPU time went.
#include <chrono>
#include <cstdint>
#include <string>

namespace zarn {

struct FrameTimes {
  std::string window_key;
  uint64_t frame = 0;  // counts the reports from 0
  double refresh_hz = 60;
  std::chrono::steady_clock::time_point start;      // the frame began
  std::chrono::steady_clock::time_point submitted;  // its drawing went to the GPU
  double update_ms = 0;  // from the start through the turn and the size it asked for
  double rest_ms = 0;    // the rest of the CPU time up to the submit, never below 0
};

}  // namespace zarn
