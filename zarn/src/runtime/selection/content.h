#pragma once
// What a selection holds, block by block: the record copy handlers and selection listeners are
// handed. Keys are full key paths, or paths below a copy handler's element.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct SelectionView;

// One selected text.
struct SelectedBlock {
  std::string key;
  std::optional<std::string> copy_text;  // none when the range cannot be cut there
  std::string raw_text;                  // the selected source bytes; empty off boundaries
  std::optional<std::string> own_key;
  size_t start = 0, end = 0;
  size_t text_length = 0;
  bool fully_selected = false;
};

struct SelectionContent {
  std::vector<SelectedBlock> blocks;  // document order
  std::string text;                   // the joined copy text
  bool backward = false;              // the focus lies before the anchor
  bool truncated = false;             // a copy budget cut the text
};

// What a selection-change interaction hands its listener.
struct SelectionSnapshot {
  std::shared_ptr<const SelectionContent> content;  // none: the selection left the listener
  bool had_content = false;                         // the listener was told of content before
  bool selecting = false;                           // the pointer is still making the selection
};

// Equal texts, direction and blocks (keys equal or equivalent, missing copy texts as empty).
bool selection_content_equal(const SelectionContent& a, const SelectionContent& b);

struct TextContent;

// The block of a text over [start, end). With a root key path the key is relative to it: empty
// for the root itself, the path below it, else the whole key path.
SelectedBlock selected_block_of(const TextContent& text, const std::string& key_path,
                                std::optional<std::string_view> own_key, uint64_t start,
                                uint64_t end, const std::string* root_key);
SelectedBlock selected_block_build(const SelectionView& rt, uint32_t e, uint64_t start, uint64_t end,
                                   std::optional<uint32_t> root);

}  // namespace zarn
