#pragma once
// One plain text from the selected parts of several texts: blocks apart by line feeds, or by a
// tab where the next block sits beside the previous one on its row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/selectable.h"

namespace zarn {

struct SelectionView;

// The most text one copy gathers, bytes.
inline constexpr size_t kCopyTextLimit = 4194304;

struct CopyJoin {
  std::string text;
  size_t block_count = 0;
  size_t first_prefix_length = 0;
  uint8_t previous_newlines_after = 0;
};

struct TextContent;

// Appends the block cut from [a, b) of `text`, with the separator and copy prefix the text's
// copy options ask for; answers true when the limit cut it.
bool copy_join(CopyJoin& join, const TextContent& text, uint64_t a, uint64_t b,
               std::string_view block, bool inline_block, size_t limit);
std::string copy_join_finish(CopyJoin& join);

// The next block starts right of the previous one and above its bottom: one row.
bool blocks_inline(const SelectionView& rt, uint32_t previous, uint32_t next);

struct JoinedCopy {
  std::string text;
  bool truncated = false;  // the limit cut it
};

// The copy text of element ranges in document order, cut at `limit` bytes on a character
// boundary.
JoinedCopy copy_join_ranges(const SelectionView& rt, std::span<const SelectedRange> ranges,
                            size_t limit = SIZE_MAX);

// The blocks a copy handler's element sees: each selectable text under it in the scope of the
// first selected text, with its selected range or (0, 0); keys relative to the element.
std::vector<SelectedBlock> copy_handler_blocks(const SelectionView& rt, uint32_t handler,
                                               std::span<const SelectedRange> ranges);

// What Copy puts on the clipboard: the joined text, or the answer of the nearest copy handler
// around both ends; none when nothing is selected or the text is empty.
std::optional<JoinedCopy> selection_copy_text(const SelectionView& rt);

}  // namespace zarn
