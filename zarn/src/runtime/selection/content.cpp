/*
 * Turns a text and a byte range into the block that copy handlers and selection listeners get, and
 * compares two such contents. selected_block_build looks up the element and hands its text and
 * keys to selected_block_of, which copies the strings into the block.
 */
#include "zarn/src/runtime/selection/content.h"

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/selectable.h"

namespace zarn {

namespace {

std::string relative_key(const std::string& key, const std::string* root) {
  if (!root) return key;
  if (key == *root) return std::string();
  // The slash check keeps siblings apart: under root a/b the key a/b/c becomes c, while a/bc stays
  // whole.
  if (key.size() > root->size() + 1 && key.compare(0, root->size(), *root) == 0 &&
      key[root->size()] == '/')
    return key.substr(root->size() + 1);
  return key;
}

}  // namespace

SelectedBlock selected_block_of(const TextContent& text, const std::string& key_path,
                                std::optional<std::string_view> own_key, uint64_t start,
                                uint64_t end, const std::string* root_key) {
  SelectedBlock b;
  b.key = relative_key(key_path, root_key);
  b.copy_text = copyable_range_text(text, start, end);
  const std::string_view t = text.text;
  if (start <= end && end <= t.size())
    if (std::optional<std::string_view> raw = text_range_slice(t, start, end))
      b.raw_text = std::string(*raw);
  b.own_key = own_key;
  b.start = size_t(start);
  b.end = size_t(end);
  b.text_length = t.size();
  const auto [f, g] = copyable_bounds(text);
  // Measured against the copyable bounds, not the whole text: with bounds 2 and 8 in a text of 10
  // bytes, the range 2 to 8 is already full. An empty range or text is never full.
  b.fully_selected = start <= f && end >= g && start < end && !t.empty();
  return b;
}

SelectedBlock selected_block_build(const SelectionView& rt, uint32_t e, uint64_t start, uint64_t end,
                                   std::optional<uint32_t> root) {
  const ElementRecord& r = rt.elements.at(e);
  // Used for an element without text, so its block has length 0.
  static const TextContent kNoText;
  const std::string* root_key = root ? &rt.elements.at(*root).key_path : nullptr;
  return selected_block_of(r.text.get() ? *r.text.get() : kNoText, r.key_path, r.key(), start, end,
                           root_key);
}

// Neither raw_text nor truncated is compared, so contents that differ only there are equal.
bool selection_content_equal(const SelectionContent& a, const SelectionContent& b) {
  if (a.text != b.text || a.backward != b.backward || a.blocks.size() != b.blocks.size())
    return false;
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    const SelectedBlock& x = a.blocks[i];
    const SelectedBlock& y = b.blocks[i];
    if (x.own_key != y.own_key || x.start != y.start || x.end != y.end ||
        x.text_length != y.text_length || x.fully_selected != y.fully_selected ||
        x.copy_text.value_or(std::string()) != y.copy_text.value_or(std::string()))
      return false;
    if (x.key != y.key && !keys_equivalent(x.key, y.key)) return false;
  }
  return true;
}

}  // namespace zarn
