// Finishing an element's records once its box and content are in the stream: they all take the
// element's final soft edges and the rounded clip of an enclosing rounded element, and the
// spring ids keep step with the records.
#include "zarn/src/runtime/paint/paint_walk.h"

namespace zarn {

void Walk::finish_records(const ElementPaint& ep) {
  const PaintNodeState& st = ep.st;
  const ClipSet& run = st.running_clip;
  const size_t end = stream.instances.size();
  const UVec4 fades = ep.first_record < end ? pack_clip_fade(run.fades, run.origin, run.clip) : UVec4{};
  for (size_t i = ep.first_record; i < end; ++i) {
    Instance& r = stream.instances[i];
    r.fade.x = fades.x;
    r.fade.y = fades.y;
    r.fade.z = fades.z;
    // Each record's corners are limited by its own clip rectangle.
    if (st.pending_rounded) r.fade.w = pack_clip_radii(r.clip, st.pending_rounded->radii);
  }
  const uint32_t spring = ep.index < in.spring_ids.size() ? in.spring_ids[ep.index] : 0;
  instance_stream_pad_spring_ids(stream, spring);
}

}  // namespace zarn
