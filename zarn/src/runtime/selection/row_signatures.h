#pragma once
// What lies between a selection's ends in a virtual list: the span of rows it covers, and the
// signature of one realised row's texts. A selection whose inside changed is cleared, also when
// the change is in a row that is realised only now and then.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct SelectionView;

// FNV-1a over strings each closed by 0xff and counts as eight bytes; only ever compared within
// this process.
struct SignatureHash {
  uint64_t h = 1469598103934665603ull;
  void byte(uint8_t b) { h = (h ^ b) * 1099511628211ull; }
  void str(std::string_view s) {
    for (char c : s) byte(static_cast<uint8_t>(c));
    byte(0xff);
  }
  void count(uint64_t n) {
    for (int i = 0; i < 8; ++i) byte(uint8_t(n >> (8 * i)));
  }
};

struct RowSpan {
  std::string list_key;
  uint64_t first = 0, last = 0;
};

std::optional<RowSpan> selection_row_span(const SelectionView& rt, const SelectionLocation& x,
                                          const SelectionLocation& y);

// None while the row is not realised.
std::optional<uint64_t> virtual_row_signature(const SelectionView& rt, const std::string& list_key,
                                              const std::string& row_key,
                                              const std::optional<std::string>& scope_key);

// After a change that may touch other elements: the realised rows between the ends, afresh.
void selection_row_signatures_record(const SelectionView& rt);
// At a commit: false when a row between the ends changed since it was recorded.
bool selection_row_signatures_hold(const SelectionView& rt);

}  // namespace zarn
