#pragma once
// One tool window on the virtual desktop: its frame in desktop points, its first place on the
// displays, and a placement applied with its printed "zarn-placed" record.
#include <array>

#include <nlohmann/json.hpp>

#include "zarn/src/tooling/virtual_desktop/displays.h"

namespace zarn {

struct ToolRuntime;

// x, y, width, height in desktop points.
std::array<float, 4> tool_desktop_frame(const ToolRuntime& t);

// The window's place on the desktop: at its requested outer position mapped to points, else
// centred on the primary display (offsets rounded half away from zero), with its size in points
// of the display that holds it.
void tool_place_window(ToolRuntime& t, const DesktopLayout& layout);

// The record printed for a placement: keys display, frame, t, window (sorted).
nlohmann::json placed_record(const ToolRuntime& t, const PlacementResult& r, double time);

// Places the window with its current size, prints "zarn-placed {record}" on standard output,
// keeps the record and moves and resizes the window's runtime to the frame.
void place_window(ToolRuntime& t, const DesktopLayout& layout, const Placement& placement, double time);

// Moves the window's frame origin; the layout is read again so that element rectangles follow,
// and the elements that watch their place on the screen are told at once.
void tool_move_origin(ToolRuntime& t, float x, float y);

}  // namespace zarn
