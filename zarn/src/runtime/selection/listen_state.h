#pragma once
// What the runtime keeps beside the selection: the content last built with the selection it was
// built for, what each listener was told last, and the signatures of the virtual-list rows
// between the ends, taken while they were realised.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zarn {

struct SelectionContent;

// What decides a selection's content (the selection's snapshot). Texts change only with a commit, which the commit
// generation covers.
struct SelectionContentKey {
  std::optional<std::string> anchor_key;  // none: no selection
  std::optional<std::string> focus_key;
  uint64_t anchor_offset = 0, focus_offset = 0;
  uint64_t commit_generation = 0;
  bool selecting = false;
  bool operator==(const SelectionContentKey&) const = default;
};

struct SelectionListenState {
  std::optional<SelectionContentKey> content_for;
  std::shared_ptr<const SelectionContent> content;
  bool content_building = false;  // a second build inside one is a programming error
  std::optional<SelectionContentKey> told_for;
  std::unordered_map<std::string, std::shared_ptr<const SelectionContent>> told;
  std::unordered_map<std::string, uint64_t> row_signatures;  // by row key
};

}  // namespace zarn
