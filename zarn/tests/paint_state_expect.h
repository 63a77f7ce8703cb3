/*
 * Compares the results of two paint walks piece by piece through gtest expectations.
 * expect_same_paint is the widest check: it takes two runtimes and compares the stream and tables,
 * then the painted values, then the state of each element, with its index in the message. A
 * difference in one field does not stop the next from being compared, so one run can report
 * several. A difference in size does stop the function that finds it, because the code after it
 * walks both sides by one length.
 */
#pragma once
// Field-by-field checks that two paint walks left an element with the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn::test {

inline void expect_clip_eq(const ClipSet& a, const ClipSet& b, const std::string& what) {
  EXPECT_EQ(a.clip, b.clip) << what;
  EXPECT_EQ(a.origin, b.origin) << what;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.fades[i], b.fades[i]) << what;
}

// The instance stream and the per-element tables the next frames read.
inline void expect_same_stream_and_tables(const PaintBuildState& a, const PaintBuildState& b) {
  // memcmp below reads the first stream's byte count from both sides, so unequal sizes must end
  // the function here; the tables then go unchecked.
  ASSERT_EQ(a.stream.instances.size(), b.stream.instances.size());
  EXPECT_EQ(0, std::memcmp(a.stream.instances.data(), b.stream.instances.data(),
                           a.stream.instances.size() * sizeof(Instance)));
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.bounds, b.bounds);
  EXPECT_EQ(a.scoped_rects, b.scoped_rects);
  EXPECT_EQ(a.scales, b.scales);
}

inline void expect_state_eq(const PaintNodeState& x, const PaintNodeState& y, const std::string& at) {
  EXPECT_EQ(x.opacity1, y.opacity1) << at;
  EXPECT_EQ(x.opacity2, y.opacity2) << at;
  EXPECT_EQ(x.opacity_factor, y.opacity_factor) << at;
  EXPECT_EQ(x.push_out, y.push_out) << at;
  EXPECT_EQ(x.hover, y.hover) << at;
  EXPECT_EQ(x.group_hover, y.group_hover) << at;
  EXPECT_EQ(x.scale, y.scale) << at;
  EXPECT_EQ(x.from, y.from) << at;
  EXPECT_EQ(x.to, y.to) << at;
  EXPECT_EQ(x.shift, y.shift) << at;
  EXPECT_EQ(x.pending_shift, y.pending_shift) << at;
  EXPECT_EQ(x.origin, y.origin) << at;
  EXPECT_EQ(x.blur, y.blur) << at;
  EXPECT_EQ(x.clip_scope, y.clip_scope) << at;
  EXPECT_EQ(x.cache_member, y.cache_member) << at;
  EXPECT_EQ(x.scopes_suppressed, y.scopes_suppressed) << at;
  EXPECT_EQ(x.motion_state, y.motion_state) << at;
  EXPECT_EQ(x.snap_record, y.snap_record) << at;
  EXPECT_EQ(x.snap_flag, y.snap_flag) << at;
  EXPECT_EQ(x.paint_tag, y.paint_tag) << at;
  EXPECT_EQ(x.sticky_limits, y.sticky_limits) << at;
  EXPECT_EQ(x.pending_rounded, y.pending_rounded) << at;
  EXPECT_EQ(x.saved_clip, y.saved_clip) << at;
  // Raw bytes are stricter than values: 0 and -0 differ here, and padding would count too.
  EXPECT_EQ(0, std::memcmp(&x.snap_frame, &y.snap_frame, sizeof(SnapFrame))) << at;
  expect_clip_eq(x.element_clip, y.element_clip, at + ", element clip");
  expect_clip_eq(x.running_clip, y.running_clip, at + ", running clip");
}

// The picture and every per-element table the next frames read, the entries of elements out of
// sight included.
inline void expect_same_paint(const Runtime& x, const Runtime& y) {
  const PaintBuildState& a = *x.painting.paint;
  const PaintBuildState& b = *y.painting.paint;
  // A size mismatch in there returns from that helper only, so the checks below still run.
  expect_same_stream_and_tables(a, b);
  EXPECT_EQ(x.painting.painted_opacity, y.painting.painted_opacity);
  EXPECT_EQ(x.painting.painted_rects, y.painting.painted_rects);
  ASSERT_EQ(a.states.size(), b.states.size());
  for (size_t i = 0; i < a.states.size(); ++i) expect_state_eq(a.states[i], b.states[i], "element " + std::to_string(i));
}

}  // namespace zarn::test
