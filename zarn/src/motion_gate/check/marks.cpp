/*
 * Answers both questions with a plain scan, so the marks need no order; both bounds are inclusive,
 * and lo above hi finds nothing.
 */
#include "zarn/src/motion_gate/check/marks.h"

namespace zarn {

size_t marks_within(const GateRecording& rec, uint64_t lo, uint64_t hi) {
  size_t n = 0;
  for (const GateMark& m : rec.marks) n += lo <= m.frame && m.frame <= hi ? 1 : 0;
  return n;
}

bool counting_mark_within(const GateRecording& rec, uint64_t lo, uint64_t hi) {
  for (const GateMark& m : rec.marks)
    if (lo <= m.frame && m.frame <= hi && !m.label.starts_with("event")) return true;
  return false;
}

}  // namespace zarn
