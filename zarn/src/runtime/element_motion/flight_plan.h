#pragma once
// The flight plan: the runtime's ordered list of flights of text and elements. A request waits
// for the commit that finds its destination; the commit resolves it into a flight of the element
// it found, or cancels it; a marker keeps a matched element listed while it flies. Sequence
// numbers tie a resolve or a cancel to the request it answers.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarn {

struct TravelListEntry;

// A request for a flight to the element with this key, from where the source text stands.
struct PendingFlight {
  std::string key;
  std::array<float, 2> source{};
};

// Kind 0: just resolved (the element and the source position count). Kind 1: travelling, its
// offset read from the element's travel track.
struct ResolvedFlight {
  uint8_t kind = 0;
  std::array<float, 2> destination{};
  std::array<float, 4> geometry{};
  uint64_t node = 0;
  std::array<float, 2> source{};
  std::array<float, 2> velocity{};
  std::array<float, 4> progress{};
};

enum class FlightKind : uint8_t { Pending, Resolved, Marker };

// A marker carries only `flight.node`; a request only `request`.
struct FlightEntry {
  FlightKind kind = FlightKind::Pending;
  PendingFlight request;
  ResolvedFlight flight;
  uint32_t seq = 0;
};

struct FlightPlan {
  std::vector<FlightEntry> entries;
  uint32_t counter = 0;  // wraps
};

// A copy of a pending request, as the commit takes them.
struct PendingCopy {
  std::string key;
  std::array<float, 2> source{};
  uint32_t seq = 0;
};

// Appends a request under the next sequence number, which it answers.
uint32_t flight_request(FlightPlan& plan, std::string key, std::array<float, 2> source);
// The interaction step's request: a flight to the element with `key`, from where the source's
// text stood when the turn measured it; its sequence number is for the commit alone.
void flights_plan_scroll(FlightPlan& plan, std::string key, std::array<float, 2> source);
// Copies of every pending request, in plan order; the plan is unchanged.
std::vector<PendingCopy> flight_requests_copy(const FlightPlan& plan);
// Replaces the pending request `seq` by `flight` (after removing every other flight or marker of
// the same node); nothing when no such request waits.
void flight_record_insert(FlightPlan& plan, const ResolvedFlight& flight, uint32_t seq);
// Removes the pending request `seq`.
void flight_request_drop(FlightPlan& plan, uint32_t seq);
// Removes the node's marker; with `on`, adds one unless a flight of the node is listed.
void flight_mark_matched(FlightPlan& plan, uint64_t node, bool on);
// Keeps every request, and the flights and markers of nodes still in `travel`.
void flights_plan_commit(FlightPlan& plan, std::span<const TravelListEntry> travel);

// The node of a flight or a marker; none for a request.
const uint64_t* flight_node(const FlightEntry& e);

}  // namespace zarn
