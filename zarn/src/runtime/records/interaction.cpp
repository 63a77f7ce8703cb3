/*
 * Queues interactions with the input stamp current at the push, optionally dropping queued ones
 * they supersede. The key lookup decides which entries share a target, and the stamp scope sets
 * what pushes inside it record.
 */
#include "zarn/src/runtime/records/interaction.h"

#include <algorithm>

#include "zarn/src/telemetry/hooks.h"

namespace zarn {

namespace {

template <class T>
concept KeyedVariant = requires(const T& t) {
  { t.key } -> std::convertible_to<const std::string&>;
};

}  // namespace

const std::string* interaction_key(const Interaction& i) {
  return std::visit(
      [](const auto& v) -> const std::string* {
        using T = std::decay_t<decltype(v)>;
        // An optional key doesn't satisfy `KeyedVariant`, so without this branch the lookup would
        // answer null even when a key is set.
        if constexpr (std::is_same_v<T, interaction::FocusElementOrNone>) {
          return v.key ? &*v.key : nullptr;
        } else if constexpr (KeyedVariant<T>) {
          return &v.key;
        } else {
          return nullptr;
        }
      },
      i.value);
}

void push_interaction(InteractionQueue& queue, Interaction interaction) {
  queue.push_back({std::move(interaction), current_input_stamp()});
}

void push_interaction_replacing(InteractionQueue& queue, Interaction interaction) {
  if (const std::string* key = interaction_key(interaction)) {
    const size_t kind = interaction.index();
    std::erase_if(queue, [&](const InteractionEntry& e) {
      // Kind and key must both match: a new `Visible` for "a" leaves a queued `LayoutTx` for "a"
      // alone.
      if (e.interaction.index() != kind) return false;
      const std::string* k = interaction_key(e.interaction);
      return k && *k == *key;
    });
  }
  // Moved only after the erase, because `key` points into `interaction`.
  push_interaction(queue, std::move(interaction));
}

InputStampScope::InputStampScope(InputStamp stamp) : saved_(current_input_stamp()) {
  set_current_input_stamp(stamp);
}

InputStampScope::~InputStampScope() { set_current_input_stamp(saved_); }

}  // namespace zarn
