#pragma once
// What one window's runtime keeps for commit apply from one commit to the next: the motion
// scene with its loops and clock lag, the per-node records carried over (travel list, word
// reveals, held nodes, reorder offsets), the summary flags and stamp that paint and the frame
// update read, the window fit and chrome records, and the scratch buffers each commit borrows.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/unseen_fields.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"
#include "zarn/src/runtime/element_motion/text_morph.h"
#include "zarn/src/runtime/elements/node_hash.h"
#include "zarn/src/runtime/virtual/row_reorder.h"

namespace zarn {

struct CommitState {
  CommitState();
  ~CommitState();
  CommitState(const CommitState&);
  CommitState& operator=(const CommitState&);
  CommitState(CommitState&&) noexcept;
  CommitState& operator=(CommitState&&) noexcept;

  motion::MotionScene scene;
  motion::LoopMap loops;
  motion::MotionLag lag;

  uint64_t stamp = 0;  // raised once per commit; caches built under an older stamp are stale
  CommitScratch scratch;
  float time_scale = 1.0f;
  uint8_t reduced_motion = 0;
  uint8_t caret_walk = 0;

  // Keys whose elements lose their motion state at the next commits (others empty the set).
  std::unordered_set<std::string> motion_reset_keys;
  NodeSet held_nodes;  // under a landing hold; the turn empties it at its start
  std::vector<TravelListEntry> travel;
  // Property requests: commits queue them, the turn hands them to the motion store once its
  // clocks moved, and the frame update serves them (a group rest on its way back, once ended).
  std::vector<motion::PropRequestEntry> prop_requests_queued;
  std::vector<motion::PropRequestEntry> prop_requests;
  FlightPlan flights;
  // Texts flying from where a handler's request found them to the element they follow; the
  // frame update paints them over the frame, a full layout drops them.
  std::vector<TextMorph> text_flights;
  std::vector<MatchedIdEntry> matched_ids;  // in tree order
  std::vector<uint64_t> marked_nodes;  // changed their picture's aspect in this turn
  RowReorderRecords reorder;
  std::vector<KeptRange> kept;
  NodeMap<WordReveal> reveals;
  double reveal_horizon = 0;  // the latest word time scheduled
  uint8_t rates_in_use = 0;   // some effective animation rate of the last commit was not 1
  std::vector<float> rates;   // effective animation rate per element of the last commit

  SummaryFlags summary;
  // The table stamp the summary was made for (none before a commit); under another it may not hold.
  std::optional<uint64_t> summary_stamp;
  // The stamp of the table before, when the committed one holds its node ids at the same
  // indices and no others: what was kept per node of it still names the right elements.
  std::optional<uint64_t> ids_kept_from;
  std::vector<uint32_t> viewports;  // the summary's scroll viewports, in table order
  uint8_t painted_since_commit = 0;  // paint sets it, the commit clears it
  // The records that differ for the paint's short way from those of the table before.
  UnseenChanges unseen;
  // Whether the frame update rebuilds its per-element index tree for this table.
  bool frame_index_tree = false;
  // Key paths of leaving elements that had no scene node, in the last commit: hover bookkeeping
  // forgets them.
  std::vector<std::string> hover_forget;

  // Window fit to content.
  uint8_t fit_height_to_content = 0;
  uint8_t fit_restarts_clock = 0;
  uint8_t skip_next_frame_step = 0;
  std::optional<float> last_fit;
  std::optional<WindowGeometryRequest> pending_window_size;

  ChromeRecord chrome;
  uint8_t chrome_changed = 0;
  bool text_dropped = false;  // the commit's text trim let a layout or a paragraph set go
  TitlebarChrome titlebar;
  uint8_t rebuild_requested = 0;
  uint16_t reasons = 0;
  CommitStats stats;  // commit reason bits of the last commit, for the turn's reason word

  // Present in a playground: the index of the first element of the application's own view.
  std::optional<uint64_t> playground_app_root;
  // {new start, count} per memo range of the commit, while the frame is traced.
  std::vector<std::pair<uint64_t, uint64_t>> telemetry_ranges;
};

// Whether the summary was made for the table committed now: its flags then hold for it.
inline bool summary_stands(const CommitState& cs) { return cs.summary_stamp == cs.stamp; }

}  // namespace zarn
