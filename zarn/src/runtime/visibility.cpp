#include "zarn/src/runtime/visibility.h"

#include <cmath>
#include <limits>

#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

namespace {

// The application hears that its window started or stopped being seen; what it asks applies
// at once, and the runtime builds anew.
void visibility_tell(Runtime& rt, bool visible) {
  if (!rt.visibility_handler) return;
  const double clock = runtime_clock_now(rt);
  const auto handler = rt.visibility_handler;  // it may replace itself
  runtime_invoke_handler(rt, [&](Cx& cx) { handler(cx, visible, clock); });
}

}  // namespace

void runtime_set_visible(Runtime& rt, bool visible) {
  LiveLatch& latch = rt.live_latch;
  const bool changed = (latch.mode != 0) != visible;
  if (visible) {
    // A wake-up that arrived while hidden comes through now.
    if (latch.mode == 0) live_latch_set_mode(latch, latch.present ? 2 : 1);
  } else {
    // Whether live content exists is the last tick's word: the latch idles with it too.
    live_latch_set_mode(latch, 0);
    // A frame a run asked for is not drawn while nothing shows it.
    rt.frame_request_pending = false;
  }
  if (changed) visibility_tell(rt, visible);
}

std::optional<Instant> clock_time_to_instant(const Runtime& rt, double t) {
  if (!rt.clock_origin || !(t >= 0) || !std::isfinite(t)) return std::nullopt;
  double whole = std::floor(t);
  int64_t nanos = std::llround((t - whole) * 1e9);
  if (nanos >= 1000000000) {
    whole += 1;
    nanos -= 1000000000;
  }
  using Rep = Instant::duration::rep;
  const double max_seconds = double(std::numeric_limits<Rep>::max()) / 1e9;
  if (whole >= max_seconds) return std::nullopt;
  const auto offset = std::chrono::seconds(int64_t(whole)) + std::chrono::nanoseconds(nanos);
  const Rep room = std::numeric_limits<Rep>::max() - rt.clock_origin->time_since_epoch().count();
  if (std::chrono::duration_cast<Instant::duration>(offset).count() > room) return std::nullopt;
  return *rt.clock_origin + std::chrono::duration_cast<Instant::duration>(offset);
}

}  // namespace zarn
