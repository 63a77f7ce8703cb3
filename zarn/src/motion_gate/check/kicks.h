#pragma once
// Candidates and the final list: series checks queue candidates, which are dropped when an
// ancestor has one of the same kind close in time (or, for stop-start, the family was reported
// within two seconds); at the very end the findings the run excuses are dropped, the region
// findings are appended and the list is sorted.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

struct Candidate {
  size_t track = 0;
  std::string element;  // short_key of the track's key
  std::string message;
  std::string_view kind;
  uint64_t frame = 0;
};

// Pass 1: appends the series candidates that no same-kind ancestor candidate within two frames
// overrules.
void emit_series_candidates(const GateRecording& rec, const std::vector<Candidate>& candidates,
                            std::vector<GateFinding>& findings);

// Pass 2: shallow elements first; a stop-start within two seconds of one already reported on the
// element, an ancestor, a sibling or an ancestor's sibling is dropped.
void emit_stop_candidates(const GateRecording& rec, std::vector<Candidate> candidates,
                          std::vector<GateFinding>& findings);

// The load and intent filters, the region findings, and the order by frame, then kind.
std::vector<GateFinding> finish_findings(const GateRecording& rec, const std::set<size_t>& looping,
                                         std::vector<GateFinding> findings);

}  // namespace zarn
