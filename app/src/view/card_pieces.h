#pragma once
// The pieces of the access section's cards and of list rows: the card container, its header
// row, a list row, and the short age of a moment ("now", "5m ago").
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/text/icon.h"

namespace vantorell {

using zarn::El;

// A column, full width, corner radius 10, card fill and border; no children.
El card_frame(std::string key);
// Icon tile, title over detail line (both cut with an ellipsis), then `trailing`.
El card_header_row(std::string key, const zarn::IconDesc* icon, std::string title, std::string detail_key,
                   std::string detail, std::optional<El> leading, El trailing);
// A row 32 high for one entry of a card's list; no children.
El card_list_row(std::string key);
// The age of `moment_ms` at `now_ms`, rounded down; a moment in the future is "now".
std::string relative_time_text(uint64_t now_ms, uint64_t moment_ms);

// The icon tile of a card header or the access row: 32 × 32, the icon at 15 in palette 7.
El icon_tile(const zarn::IconDesc* icon);
// The bordered button 24 high at the end of a list row ("End", "Close"), never disabled.
El card_row_button(std::string key, std::string label, std::string caption, zarn::Handler on_press);
// A small switch: track 38 × 22 and knob 16 × 16, muted while `busy`.
El small_switch(std::string key, std::string label, bool on, bool busy);

}  // namespace vantorell
