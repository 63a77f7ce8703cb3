/*
 * Turns the options of a headless run and the marks of its script into frame numbers. Mark
 * references are resolved to seconds first, then times are rounded to frame indices, and the
 * dumped range is settled before the snapshot frame because the snapshot defaults to the end of
 * that range. The last frame covers both and is checked against a limit.
 */
#include "zarn/src/tooling/frame_plan.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/number_read.h"
#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

// With duplicate names the earliest mark in script order wins.
const ScriptMoment* first_mark(std::span<const ScriptMoment> events, std::string_view name) {
  for (const ScriptMoment& e : events)
    if (e.mark && *e.mark == name) return &e;
  return nullptr;
}

std::string mark_list(std::span<const ScriptMoment> events) {
  std::string list;
  for (const ScriptMoment& e : events) {
    if (!e.mark) continue;
    if (!list.empty()) list += ", ";
    list += *e.mark;
  }
  return list.empty() ? "none" : list;
}

std::string no_mark(std::string_view name, std::span<const ScriptMoment> events) {
  return "no mark " + quoted_text(name) + " in the script (marks: " + mark_list(events) + ")";
}

// A wrapped sum would turn a huge frame count into a small one and slip under the run limit;
// saturating keeps it large enough to be refused.
uint64_t add_saturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::string quoted_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

uint64_t frame_index_at(double t, double fps) { return round_saturate<uint64_t>(t * fps); }

Result<double> resolve_script_time(std::span<const ScriptMoment> events, std::string_view r) {
  if (const ScriptMoment* exact = first_mark(events, r)) return exact->t;
  // The split point is the first sign after the first character whose rest reads as a finite
  // number of seconds; the offset is not trimmed.
  for (size_t p = 1; p < r.size(); ++p) {
    if (r[p] != '+' && r[p] != '-') continue;
    std::optional<double> offset = read_decimal(r.substr(p));
    // A failed split moves on to the next sign, so names may contain signs themselves: in
    // "a-b+0.5" the rest "-b+0.5" is no number, and the split falls at the plus, giving the mark
    // "a-b".
    if (!offset || !std::isfinite(*offset)) continue;
    const std::string_view name = r.substr(0, p);
    const ScriptMoment* mark = first_mark(events, name);
    if (!mark) return error(no_mark(name, events));
    // An offset reaching before the start is held at zero: a mark at 1 s with "-2" gives 0.
    return std::max(mark->t + *offset, 0.0);
  }
  if (r.find_first_of("+-") != std::string_view::npos)
    return error("invalid mark time " + quoted_text(r) +
                 ": expected an exact mark name or NAME+SECONDS/NAME-SECONDS (marks: " +
                 mark_list(events) + ")");
  return error(no_mark(r, events));
}

Result<FramePlan> resolve_snapshot_time(const ToolingArgs& args,
                                        std::span<const ScriptMoment> events) {
  FramePlan plan;
  plan.fps = args.fps >= 1 ? args.fps : 1;  // NaN gives 1 too
  plan.frame_dt = 1.0 / plan.fps;

  double start = args.start_seconds;
  if (args.start_mark) {
    Result<double> t = resolve_script_time(events, *args.start_mark);
    if (!t) return error(t.error());
    start = *t;
  }
  plan.start_frame = frame_index_at(start, plan.fps);

  std::optional<double> at_mark;
  if (args.at_mark) {
    Result<double> t = resolve_script_time(events, *args.at_mark);
    if (!t) return error(t.error());
    at_mark = *t;
  }

  // Without an "end" mark a run lasts one second past the last event, or one second in all for an
  // empty script.
  const double script_end = events.empty() ? 1.0 : events.back().t + 1.0;

  if (args.frames) {
    plan.frame_count = *args.frames;
  } else if (const double* seconds = std::get_if<double>(&args.duration)) {
    plan.frame_count = std::max<uint64_t>(round_saturate<uint64_t>(*seconds * plan.fps), 1);
  } else if (std::holds_alternative<DurationAuto>(args.duration) || args.video || args.out) {
    const ScriptMoment* end_mark = first_mark(events, "end");
    const uint64_t end_frame = frame_index_at(end_mark ? end_mark->t : script_end, plan.fps);
    // The end frame is included: an end at 2 s with 60 fps and start 0 gives 121 frames. An end
    // before the start still dumps one frame, and the comparison keeps the subtraction from
    // wrapping.
    plan.frame_count = (end_frame > plan.start_frame ? end_frame - plan.start_frame : 0) + 1;
  }

  double snap_time;
  // An explicit snapshot mark beats explicit seconds. Otherwise the last dumped frame is taken:
  // start 30 with 10 frames gives 39.
  if (at_mark)
    snap_time = *at_mark;
  else if (args.at_seconds)
    snap_time = *args.at_seconds;
  else if (plan.frame_count > 0)
    snap_time =
        static_cast<double>(add_saturating(plan.start_frame, plan.frame_count) - 1) * plan.frame_dt;
  else
    snap_time = events.empty() ? 0.0 : script_end;
  plan.snap_frame = frame_index_at(snap_time, plan.fps);

  // A run that dumps nothing counts as one frame here, so the subtraction cannot go below zero and
  // the result is the start frame itself.
  const uint64_t dumped_end =
      add_saturating(plan.start_frame, std::max<uint64_t>(plan.frame_count, 1)) - 1;
  // A snapshot may lie beyond the dumped range, and the run must then continue up to it.
  plan.last_frame = std::max(dumped_end, plan.snap_frame);
  if (plan.last_frame >= kMaxPlanFrames)
    return error("the run would render up to frame " + std::to_string(plan.last_frame) +
                 "; runs stop at " + std::to_string(kMaxPlanFrames) + " frames");
  return plan;
}

}  // namespace zarn
