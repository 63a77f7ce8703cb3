/*
 * Writes list and motion settings into an element's copy-on-write props, handlers and flags, where
 * later stages read them. Nothing is built or measured here: the row callbacks are only stored.
 * Settings that share a field replace each other, so the last call wins.
 */
#include "zarn/src/el/list_builders.h"

#include <memory>
#include <utility>

#include "zarn/src/el/flags.h"
#include "zarn/src/el/virtual_rows.h"

namespace zarn {

El el_virtualize(El e, float estimate, GrowthSpec growth) {
  ElProps& p = e.props.mut();
  p.virtualize = estimate;
  // Shares its field with el_growth: whichever of the two runs later decides how rows grow.
  p.growth = Box<GrowthSpec>(growth);
  e.flags |= kElNeedsMeasure;
  return e;
}

El el_virtual_rows(El e, uint64_t count, std::function<std::string(uint64_t)> key,
                   std::function<El(uint64_t)> build) {
  auto rows = std::make_shared<VirtualRows>();
  rows->count = count;
  // The stored callables take a RowContext as well; these wrappers drop it, so the caller's key
  // and build see the index alone. Both callables are moved into shared rows and must own or
  // outlive whatever they capture.
  rows->key = [key = std::move(key)](const RowContext&, uint64_t i) { return key(i); };
  rows->build = [build = std::move(build)](const RowContext&, uint64_t i) { return build(i); };
  e.props.mut().virtual_rows = std::move(rows);
  e.flags |= kElNeedsMeasure;
  return e;
}

El el_rows_version(El e, uint64_t version) {
  e.props.mut().rows_version = version;
  return e;
}

El el_virtual_stack(El e, MotionConfig motion) {
  e.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>(VirtualStackSpec{motion});
  return e;
}

El el_tracks_marked_row(El e) {
  e.props.mut().focus.mut().tracks_marked_row = 1;
  return e;
}

El el_marked_row(El e, bool marked) {
  e.props.mut().focus.mut().marked = marked ? 1 : 0;
  return e;
}

El el_growth(El e, GrowthSpec growth) {
  e.props.mut().growth = Box<GrowthSpec>(growth);
  return e;
}

El el_loop(El e, motion::LoopSpec spec) {
  e.props.mut().loop = std::make_shared<const motion::LoopSpec>(std::move(spec));
  return e;
}

El el_matched_id(El e, uint64_t id) {
  // Replaces the whole record: tag 0 means default timing, so a duration and bounce set earlier by
  // el_matched_id_timed are gone.
  e.props.mut().matched_id = MatchedId{0, id, 0, 0};
  return e;
}

El el_matched_id_timed(El e, uint64_t id, float duration, float bounce) {
  e.props.mut().matched_id = MatchedId{1, id, duration, bounce};
  return e;
}

El el_hover_delay(El e, float in, float out) {
  ElHandlers& h = e.handlers.mut();
  h.hover_enter_delay = in;
  h.hover_leave_delay = out;
  return e;
}

}  // namespace zarn
