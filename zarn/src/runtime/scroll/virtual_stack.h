#pragma once
// Virtual stacks: containers inside a scroll viewport whose rows animate their heights (new rows
// grow in, removed rows collapse, rows ease to new heights). The commit keeps one
// `VirtualStackState` per stack and one height axis per row, and decides what should happen;
// the motion step here moves it all once per frame in 1/240 s substeps and turns the height
// changes into scroll changes, so that content below a growing row stays still: what a row's
// axis pays out when it jumps goes to the enclosing viewport's offset and to its anchors, and
// the movement of rows coupled to sticky anchors goes to those anchors.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "zarn/src/runtime/scroll/motion_axis.h"

namespace zarn {

struct ScrollRuntime;
struct ScrollTables;

// Rows that grow in together: the run's axis animates their summed height, poured into the rows
// in order.
struct GrowthRun {
  std::optional<std::vector<uint64_t>> ids;  // absent: the run is inert
  std::vector<float> full_heights;           // never negative
  std::vector<float> target_heights;
  MotionAxis axis;
};

// A value that follows a row's height motion (a sticky anchor's correction, a slide).
struct FollowRecord {
  bool spring_mode = false;  // once set, the value springs to 0 on its own
  float value = 0;
  float velocity = 0;  // per second
  float last_position = 0;
  float extra = 0;    // its creator's
  uint64_t node = 0;  // the row it follows
  uint64_t content = 0;  // the element inside the row drawn off by `value`; 0: none
};

struct VirtualStackState {
  std::optional<double> retarget_not_before;  // queued targets wait for this runtime time
  std::vector<uint64_t> children;             // the rows, in document order
  std::vector<FollowRecord> follows;
  std::vector<GrowthRun> runs;
  std::map<uint64_t, double> collapse_at;    // rows that collapse from that time on
  std::map<uint64_t, float> queued_targets;  // height targets waiting to be applied
  float grown = 0;       // row height increases since the stick-to-bottom follow last took them
  bool growing = false;  // some row still grows by more than 1/128
  bool moving = false;   // some row or run still moves
  // Kept by the commit.
  float space_before = 0;  // before the first row
  float gap = 0;           // between rows
  float space_after = 0;   // after the last row
  float viewport_w = 0;    // the window's logical size at the stack's last commit
  float viewport_h = 0;
};

// By the stack element's stable node id; stacks are stepped in this order.
using VirtualStacks = std::map<uint64_t, VirtualStackState>;

// A frame's time cut into whole substeps: at most 240 are used, the remainder is carried.
struct Substeps {
  uint32_t count = 0;
  float carry = 0;
};
Substeps substeps_split(float dt, float carry);

// Moves every stack by one frame; answers whether some stack still moves.
bool virtual_stack_motion_step(ScrollRuntime& rt, const ScrollTables& t, float dt);

// Steps the run's axis `s` times and pours its total into its rows; answers the summed height
// increase of the rows.
float growth_run_advance(GrowthRun& run, uint32_t s, const MotionConfig& c, RowHeights& rows,
                         float duration, float bounce);

// Moves the records that follow `row` by `s` substeps; answers whether one of them remains.
bool scroll_follow_step(std::vector<FollowRecord>& follows, uint64_t row, const MotionAxis& axis,
                        uint32_t s, float duration, float bounce);

// The stack's height as its rows currently animate, when the element is a stack with a state:
// what a viewport that follows its end takes as the stack's length.
std::optional<double> flight_offset_of(const ScrollRuntime& rt, const ScrollTables& t,
                                          uint32_t element);

}  // namespace zarn
