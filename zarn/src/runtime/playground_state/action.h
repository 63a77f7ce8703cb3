#pragma once
// The requests the playground's controls, keys and the launch queue for its turn.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zarn {

// What the playground's controls ask of it; the variant's index is the action's tag.
namespace playground_action {
struct Open {
  std::optional<std::string> story;
};
struct OpenAt {
  std::string story;
  std::optional<std::string> variant;
};
struct Back {};
struct Toggle {};
struct SelectEntry {
  uint64_t entry = 0;
};
struct Replay {};
struct SyncScene {};
struct SetVariant {
  uint64_t variant = 0;  // 0-based
};
struct FireTrigger {
  char32_t key = 0;
};
struct SetDark {
  uint8_t appearance = 2;  // 0 light, 1 dark, 2 the application's
};
struct SetStageSize {
  uint64_t choice = 0;  // 1-based into the stage sizes; 0: the window's size
};
struct SetReduceMotion {
  bool on = false;
};
struct SelectGroup {
  std::optional<std::string> group;
};
struct SetGroupCollapsed {
  std::string group;
  uint8_t op = 2;  // 0 expand, 1 collapse, 2 toggle
};
}  // namespace playground_action

using PlaygroundAction =
    std::variant<playground_action::Open, playground_action::OpenAt, playground_action::Back, playground_action::Toggle,
                 playground_action::SelectEntry, playground_action::Replay, playground_action::SyncScene,
                 playground_action::SetVariant, playground_action::FireTrigger, playground_action::SetDark,
                 playground_action::SetStageSize, playground_action::SetReduceMotion,
                 playground_action::SelectGroup, playground_action::SetGroupCollapsed>;

}  // namespace zarn
