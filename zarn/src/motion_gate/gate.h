#pragma once
// The gate run at the end of a gated headless run: the dump of chosen series
// (MOTION_GATE_DUMP="RUN|KEY[|FROM|TO]"), the contact sheet (MOTION_GATE_SHEET="RUN|FRAME[|KEY]"),
// the checks, and the report, one line per finding; the files go next to the report path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// A selector's number field: decimal digits with an optional leading "+", fitting 64 bits.
std::optional<uint64_t> gate_number(std::string_view field);

// Every track whose key holds `key`, each sample with from ≤ frame < to.
std::string gate_dump_text(const GateRecording& rec, std::string_view key, uint64_t from,
                           std::optional<uint64_t> to);

// "{kind:<16} {element:<44} @{frame:<4} {message}\n" per finding, widths in characters.
std::string gate_report_text(const std::vector<GateFinding>& findings);

// What the two selector variables hold; none when unset.
struct GateSelectors {
  std::optional<std::string> dump;
  std::optional<std::string> sheet;
};
GateSelectors gate_selectors_from_env();

// Writes the dump and the sheet when their selectors choose the run, checks the recording and
// writes the report (empty without findings). A file that cannot be written fails the run with
// "<path>: <error>". A sheet with no frame to show is not written and says so in one line.
Status motion_gate_run(const GateRecording& rec, const std::string& report_path, const GateSelectors& selectors,
                       std::string_view run_name = "");

}  // namespace zarn
