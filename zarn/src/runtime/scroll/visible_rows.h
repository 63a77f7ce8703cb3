#pragma once
// Telling the application which rows of a virtual list are visible: one report per list
// element with a visible-range handler whose visible range changed since it was last reported.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

struct VisibleRowsReport {
  std::string key;  // the list element's key path
  uint64_t first = 0;
  uint64_t end = 0;
};

// `exit_masked` holds one byte per element (1 = inside an exiting presence); shorter means none
// is. The turn queues each report, dropping a pending one for the same list first.
std::vector<VisibleRowsReport> virtual_window_update(VirtualLists& lists,
                                                     std::span<const ElementRecord> elements,
                                                     std::span<const uint8_t> exit_masked,
                                                     const StableIds& ids,
                                                     const ScrollStates& scroll);

// Rows that slid into a list while unseen start hidden; each one shows at once as soon as its
// viewport brings it into view.
void virtual_unseen_rows_show(VirtualLists& lists, const StableIds& ids, const ScrollStates& scroll,
                              motion::MotionScene& scene);

// The viewport state of a list, found through its viewport's key path; null when missing.
const ScrollState* list_viewport_scroll(const VirtualListState& s, const StableIds& ids,
                                        const ScrollStates& scroll);

}  // namespace zarn
