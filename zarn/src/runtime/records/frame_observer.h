#pragma once
// A window's frame observer: what an application or a story installs to hear of the window's
// frames, each one presented with what it cost, and each step that moved the runtime on without
// drawing (the window went out of sight or came back, a reader acted on it). The record counts
// the calls it passed on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zarn {

struct Runtime;

// The kinds of call: a frame presented, and the runtime moved on with nothing drawn.
inline constexpr uint8_t kFrameObserverPresented = 0;
inline constexpr uint8_t kFrameObserverStepped = 2;

struct FrameObserverData {
  double build_ms = 0;  // from the frame's start until it was handed to the GPU
  uint64_t presented = 0;  // frames this window has presented, this one included
};

struct FrameObserverEvent {
  uint8_t kind = kFrameObserverPresented;
  std::chrono::steady_clock::time_point at{};
  std::optional<FrameObserverData> frame;  // presented frames only
};

using FrameObserverFn = std::function<void(Runtime&, const FrameObserverEvent&)>;

struct FrameObserver {
  FrameObserverFn fn;
  uint64_t calls = 0;
};

// Calls the installed observer, if any, and counts the call.
void frame_observer_notify(std::optional<FrameObserver>& observer, Runtime& rt, uint8_t kind,
                           std::chrono::steady_clock::time_point at, std::optional<FrameObserverData> frame);

}  // namespace zarn
