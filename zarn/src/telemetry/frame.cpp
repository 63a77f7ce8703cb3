#include "zarn/src/telemetry/frame.h"

#include <algorithm>

#include "zarn/src/telemetry/commit_causes.h"
#include "zarn/src/telemetry/rollup.h"

namespace zarn {

void append_commit_causes(std::string& out, uint16_t causes, std::string_view separator) {
  bool first = true;
  for (std::string_view name : gate_commit_cause_name(causes)) {
    if (!first) out.append(separator);
    first = false;
    out.append(name);
  }
}

InteractionTracker::~InteractionTracker() {
  if (rollup_window_start) interaction_log_flush(*this, true);
}

namespace {

double handler_ms(Nanos d) {
  int64_t ns = d.count();
  return double(ns / 1'000'000'000) * 1000.0 + double(ns % 1'000'000'000) / 1'000'000.0;
}

TrackerOutput begin(InteractionTracker& t, const TrackBegin& e) {
  if (auto* s = std::get_if<TrackerInteraction>(&t.state)) {
    s->next_begin = e.queued ? std::optional<Instant>(e.at) : std::nullopt;
    return TrackNothing{};
  }
  t.state = TrackerOpen{e.at, e.cpu_ms, 0, e.queued};
  return TrackNothing{};
}

TrackerOutput interaction(InteractionTracker& t, TrackInteraction& e) {
  const double d = handler_ms(e.handler_duration);
  const Instant s = e.handler_start;
  if (auto* st = std::get_if<TrackerInteraction>(&t.state)) {
    Instant x = s;
    if (st->next_begin) {
      x = *st->next_begin;
    } else {
      st->next_begin = s;
    }
    st->input = std::min({st->input, x, e.input.value_or(x)});
    st->handler_ms += d;
    if (e.names.rank > st->names.rank) st->names = std::move(e.names);
    return TrackNothing{};
  }
  std::optional<double> begin_cpu;
  Instant x = s;
  if (auto* open = std::get_if<TrackerOpen>(&t.state)) {
    begin_cpu = open->begin_cpu;
    if (open->queued) x = open->begin;
  } else if (!std::holds_alternative<TrackerIdle>(t.state)) {
    // A record still waiting for its present is left alone.
    return TrackNothing{};
  }
  TrackerInteraction next;
  next.begin_cpu = begin_cpu;
  next.work_start = x;
  next.input = std::min(e.input.value_or(x), x);
  next.names = std::move(e.names);
  next.handler_ms = d;
  next.next_begin = x;
  t.state = std::move(next);
  return TrackStarted{};
}

TrackerOutput end(InteractionTracker& t, const TrackEnd& e) {
  auto* s = std::get_if<TrackerInteraction>(&t.state);
  if (!s) return TrackNothing{};
  FrameRecord r;
  if (e.cpu_ms && s->begin_cpu) r.cpu_ms = *e.cpu_ms - *s->begin_cpu;
  r.input = s->input;
  r.work_start = s->work_start;
  r.names = std::move(s->names);
  r.handler_ms = s->handler_ms;
  r.commits = s->commits;
  r.causes = s->causes;
  r.end = e.end;
  r.phases = e.phases;
  r.shaped = e.shaped;
  t.state = TrackerPending{std::move(r)};
  return TrackEnded{};
}

}  // namespace

TrackerOutput interaction_record_frame(InteractionTracker& t, TrackerEvent event) {
  return std::visit(
      [&](auto& e) -> TrackerOutput {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, TrackBegin>) {
          return begin(t, e);
        } else if constexpr (std::is_same_v<E, TrackInteraction>) {
          return interaction(t, e);
        } else if constexpr (std::is_same_v<E, TrackCauses>) {
          if (auto* open = std::get_if<TrackerOpen>(&t.state)) {
            open->causes |= e.bits;
          } else if (auto* s = std::get_if<TrackerInteraction>(&t.state)) {
            s->causes |= e.bits;
            s->commits += 1;
          }
          return TrackNothing{};
        } else if constexpr (std::is_same_v<E, TrackCancel>) {
          if (auto* open = std::get_if<TrackerOpen>(&t.state)) {
            TrackCancelled c{open->begin, open->causes};
            t.state = TrackerIdle{};
            return c;
          }
          return TrackNothing{};
        } else if constexpr (std::is_same_v<E, TrackEnd>) {
          return end(t, e);
        } else {
          if (auto* p = std::get_if<TrackerPending>(&t.state)) {
            TrackTaken taken{std::move(p->record)};
            t.state = TrackerIdle{};
            return taken;
          }
          return TrackNothing{};
        }
      },
      event);
}

}  // namespace zarn
