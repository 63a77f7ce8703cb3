#include "zarn/src/runtime/frame_end/live_tick.h"

#include <algorithm>
#include <bit>

#include "zarn/src/live/live_text.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/runtime/elements/live_latch.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"
#include "zarn/src/runtime/frame_end/frame_view.h"

namespace zarn {

namespace {

// The live values an element reads of its properties.
template <class F>
void each_live_binding(const ElementRecord& r, F&& f) {
  const ElProps* props = r.semantics.get();
  if (!props) return;
  for (const LiveBinding& b : props->live_bindings)
    if (b.live) f(b.live);
}

const LiveGlyphSource* live_text_source(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  const TextExtras* x = t ? t->extras.get() : nullptr;
  return x ? x->glyphs.get() : nullptr;
}

bool has_live_text(const ElementRecord& r) { return live_text_source(r) != nullptr; }

void subscribe(LiveRegistry& reg, const std::shared_ptr<LiveValue>& source,
               const std::shared_ptr<RuntimeNotifier>& changed) {
  for (LiveSubscription& s : reg.subscriptions) {
    if (s.source == source) {
      s.seen = true;
      return;
    }
  }
  auto sub = std::make_shared<LiveSubscriber>();
  std::weak_ptr<RuntimeNotifier> notifier = changed;
  sub->wake = [notifier](uint64_t) {
    if (auto n = notifier.lock()) runtime_notify(*n);
  };
  live_value_subscribe(*source, sub, 0);
  reg.subscriptions.push_back({source, std::move(sub), true});
}

}  // namespace

uint8_t tick_live_values(const FrameView& rt) {
  LiveRegistry& reg = rt.live_values;
  const std::vector<ElementRecord>& el = rt.build.elements;
  const uint64_t now = std::bit_cast<uint64_t>(rt.now);
  // Most records bind nothing: the table is walked once, and the two steps below visit only
  // the records that bind a value or show a live text, in table order.
  std::vector<uint32_t> live;
  const bool fetch = el.size() >= kLongTableRecords;
  // The commit's summary of this very table found nothing live in it: the walk would find none.
  const bool none = summary_stands(rt.commit) && !rt.commit.summary.has_live;
  for (uint32_t i = 0; !none && i < el.size(); ++i) {
    // The props and texts.
    if (fetch && i + kRecordFetchAhead < el.size()) {
      const ElementRecord& a = el[i + kRecordFetchAhead];
      if (const ElProps* p = a.semantics.get()) __builtin_prefetch(&p->live_bindings);
      if (const TextContent* t = a.text.get()) __builtin_prefetch(&t->extras);
    }
    const ElementRecord& r = el[i];
    const ElProps* props = r.semantics.get();
    if ((props && !props->live_bindings.empty()) || has_live_text(r)) live.push_back(i);
  }
  for (uint32_t i : live) {
    each_live_binding(el[i], [&](const std::shared_ptr<LiveValue>& v) {
      if (v->flags & kLiveTimeDriven) live_value_set(*v, LivePayload{reg.context, now});
    });
  }

  for (LiveSubscription& s : reg.subscriptions) s.seen = false;
  bool present = false;
  LiveLatch& latch = rt.live_latch;
  for (uint32_t i : live) {
    const ElementRecord& r = el[i];
    bool bound = false;
    each_live_binding(r, [&](const std::shared_ptr<LiveValue>&) { bound = true; });
    const bool text = has_live_text(r);
    if (!bound && !text) continue;
    if (!motion::scene_node_index(rt.commit.scene, motion::NodeId(r.node_id))) continue;
    // Without a shared flag there is nobody to wake: nothing is registered.
    if (latch.changed) {
      each_live_binding(r, [&](const std::shared_ptr<LiveValue>& v) { subscribe(reg, v, latch.changed); });
      // A text written by another thread wakes the window as a binding's value does.
      if (const LiveGlyphSource* src = live_text_source(r); src && src->value) subscribe(reg, src->value, latch.changed);
    }
    present = present || bound || text;
  }
  std::erase_if(reg.subscriptions, [](const LiveSubscription& s) { return !s.seen; });

  if (latch.mode != 0) live_latch_set_mode(latch, uint8_t(1 + (present ? 1 : 0)));
  latch.present = present;
  return latch.mode;
}

void live_values_after_drop(const FrameView& rt) {
  if (rt.live_values.subscriptions.empty()) return;
  LiveLatch& latch = rt.live_latch;
  const bool was = latch.mode == 1 ? false : latch.mode == 2 ? true : latch.present;
  const uint8_t m = tick_live_values(rt);
  const bool now_present = latch.present;
  switch (m) {
    case 0: break;
    case 1: live_latch_set_mode(latch, 1); break;
    case 2: live_latch_set_mode(latch, was ? 2 : 1); break;
    default: live_latch_set_mode(latch, was && now_present ? 2 : 1); break;
  }
  latch.present = was;
}

}  // namespace zarn
