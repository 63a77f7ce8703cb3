#pragma once
// Text and actions of virtual-list rows that have no element records: the copy and select-all
// code and the key-path action lookup still find them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/el.h"

namespace zarn {

struct DetachedTextItem {
  TextContent text;  // a private copy, isolated and prepared
  std::string list_key;
  std::string row_key;
  std::string row_path;  // relative to the row; empty for the row's root
  std::string key_path;
  std::optional<std::string> key;
  std::optional<std::string> selection_scope;
  uint64_t row_index = 0;
  uint64_t ordinal = 0;
  uint8_t separator = 0;  // 1: joins what came before as on one line
};

// A row element's action handler or copy handler (either may be empty).
struct DetachedAction {
  std::string key_path;
  Handler handler;
  CopyHandler copy;
};

void subtree_text_collect_at(const El& row, const std::string& list_key, const std::string& row_key,
                             uint64_t row_index, const std::optional<std::string>& selection_scope,
                             bool hidden, std::vector<DetachedTextItem>& items,
                             std::vector<DetachedAction>& actions);

void subtree_text_collect(const El& e, const std::string& list_key, const std::string& row_key,
                          uint64_t row_index, const std::string& key_path, const std::string& row_path,
                          std::optional<std::string> selection_scope, bool hidden, uint64_t& ordinal,
                          std::vector<DetachedTextItem>& items, std::vector<DetachedAction>& actions);

}  // namespace zarn
