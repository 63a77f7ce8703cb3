#pragma once
// The virtual desktop run (--desktop BACKDROP.png): every window of the application runs
// headless in its own tool runtime on the script's virtual displays; the script's input is
// routed between them as a desktop routes it (the pointer to the window under it, keys to the
// key window), and every frame they are composited over the backdrop into one output image
// that feeds the outputs of a headless run. Problems end the process with status 2.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/virtual_desktop/windows.h"
#include "zarn/src/window/app_host.h"

namespace zarn {

void run_virtual_desktop(std::vector<AppRunner>& runners, size_t tool_window, const ToolingArgs& args);

// The topmost shown window that takes the pointer at (x, y) output points.
std::optional<size_t> window_at_point(const DesktopWindows& w, float x, float y);

// A window's origin as the compositor snaps it to output pixels, in output points.
std::array<float, 2> snapped_origin(const DesktopWindows& w, size_t index);

// "desktop of {n} windows, {frames} frames in {wall} s wall, gpu init {gpu} ms, frame cpu
// mean {cpu} ms".
std::string desktop_summary(size_t windows, uint64_t frames, double wall_seconds, double gpu_init_ms,
                            const std::vector<double>& frame_cpu_ms);

}  // namespace zarn
