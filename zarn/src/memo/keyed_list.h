#pragma once
// Keyed registrations that views record during a build (under their element keys) and that
// nested contexts and reused memo scopes merge into their parent's list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

struct KeyedRegistration {
  uint32_t kind = 0;           // 0 plain, 1 with identity
  uint64_t identity_word = 0;  // kind 1: non-zero = identity pair, 0 = the shared handle
  std::shared_ptr<const void> handle;
  uint64_t identity[2] = {0, 0};
  std::string key;
  uint64_t value = 0;  // carried along, not compared
};

// Appends `entry` unless an equal registration is already in the list: an existing entry
// with the same key and matching identity is kept and the new one dropped.
void keyed_list_upsert(std::vector<KeyedRegistration>& list, KeyedRegistration entry);

}  // namespace zarn
