/*
 * Adds a registration to a list unless an equal one is there, by a linear scan that keeps the
 * first entry.
 */
#include "zarn/src/memo/keyed_list.h"

#include <utility>

namespace zarn {

namespace {

bool registration_equal(const KeyedRegistration& existing, const KeyedRegistration& added) {
  if (existing.key != added.key) return false;
  // A plain entry matches an existing one of the same key unless that one has kind 1.
  if (added.kind == 0) return existing.kind != 1;
  if (added.kind != 1 || existing.kind != 1) return false;
  // Identity pairs compare with pairs and handles with handles; a mix of the two never matches.
  if (existing.identity_word != 0 && added.identity_word != 0)
    return existing.identity[0] == added.identity[0] && existing.identity[1] == added.identity[1];
  if (existing.identity_word == 0 && added.identity_word == 0) return existing.handle == added.handle;
  return false;
}

}  // namespace

void keyed_list_upsert(std::vector<KeyedRegistration>& list, KeyedRegistration entry) {
  for (const KeyedRegistration& r : list)
    if (registration_equal(r, entry)) return;
  list.push_back(std::move(entry));
}

}  // namespace zarn
