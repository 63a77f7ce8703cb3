/*
 * Keeps requests, flights and markers in one list and numbers them from one counter. A request has
 * no node yet, so it is found by sequence number, while flights and markers are also found by
 * node. Removals keep the order of what remains.
 */
#include "zarn/src/runtime/element_motion/flight_plan.h"

#include <algorithm>

#include "zarn/src/runtime/element_motion/commit_types.h"

namespace zarn {
namespace {

bool pending(const FlightEntry& e) { return e.kind == FlightKind::Pending; }

template <typename Pred>
void remove_if(FlightPlan& plan, Pred pred) {
  // std::erase_if keeps the survivors' order.
  std::erase_if(plan.entries, pred);
}

}  // namespace

// The pointer leads into the entry itself, so it must not be used after the list changes.
const uint64_t* flight_node(const FlightEntry& e) {
  return pending(e) ? nullptr : &e.flight.node;
}

uint32_t flight_request(FlightPlan& plan, std::string key, std::array<float, 2> source) {
  ++plan.counter;
  FlightEntry e;
  e.request = PendingFlight{std::move(key), source};
  e.seq = plan.counter;
  plan.entries.push_back(std::move(e));
  return plan.counter;
}

void flights_plan_scroll(FlightPlan& plan, std::string key, std::array<float, 2> source) {
  flight_request(plan, std::move(key), source);
}

std::vector<PendingCopy> flight_requests_copy(const FlightPlan& plan) {
  std::vector<PendingCopy> out;
  for (const FlightEntry& e : plan.entries)
    if (pending(e)) out.push_back({e.request.key, e.request.source, e.seq});
  return out;
}

void flight_record_insert(FlightPlan& plan, const ResolvedFlight& flight, uint32_t seq) {
  auto it = std::find_if(plan.entries.begin(), plan.entries.end(),
                         [&](const FlightEntry& e) { return pending(e) && e.seq == seq; });
  if (it == plan.entries.end()) return;
  plan.entries.erase(it);
  remove_if(plan, [&](const FlightEntry& e) {
    const uint64_t* n = flight_node(e);
    return n && *n == flight.node;
  });
  FlightEntry e;
  e.kind = FlightKind::Resolved;
  e.flight = flight;
  // The flight keeps its request's number but goes to the end of the list, so numbers need not
  // ascend: resolving 1 out of 1, 2 leaves 2, 1.
  e.seq = seq;
  plan.entries.push_back(std::move(e));
}

void flight_request_drop(FlightPlan& plan, uint32_t seq) {
  remove_if(plan, [&](const FlightEntry& e) { return pending(e) && e.seq == seq; });
}

void flight_mark_matched(FlightPlan& plan, uint64_t node, bool on) {
  // The old marker goes first, so repeated calls leave at most one, and a match in the loop below
  // can only be a resolved flight.
  remove_if(plan, [&](const FlightEntry& e) {
    return e.kind == FlightKind::Marker && e.flight.node == node;
  });
  if (!on) return;
  for (const FlightEntry& e : plan.entries) {
    const uint64_t* n = flight_node(e);
    if (n && *n == node) return;
  }
  ++plan.counter;
  FlightEntry m;
  m.kind = FlightKind::Marker;
  m.flight.node = node;
  m.seq = plan.counter;
  plan.entries.push_back(std::move(m));
}

void flights_plan_commit(FlightPlan& plan, std::span<const TravelListEntry> travel) {
  remove_if(plan, [&](const FlightEntry& e) {
    const uint64_t* n = flight_node(e);
    if (!n) return false;
    // An empty travel list matches no node, so every flight and marker goes and only requests
    // stay.
    return std::none_of(travel.begin(), travel.end(), [&](const TravelListEntry& t) { return t.node == *n; });
  });
}

}  // namespace zarn
