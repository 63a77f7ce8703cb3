#pragma once
// The sibling key check: a fast test of a whole element tree and, only when it fails, one
// message per duplicate and a repair that renames the later duplicates (key + "#dup" + n).
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/el/el.h"

namespace zarn {

struct DupKey {
  std::string key;
  std::string message;
};

bool el_tree_check_all(const El& root, std::vector<uint64_t>& scratch);
bool sibling_keys_unique(std::span<const El> shared, std::span<const El> own,
                         std::vector<uint64_t>& scratch);
std::vector<DupKey> dup_key_check(El& root);
std::vector<DupKey> dup_key_report_and_repair(El& root, const std::string& root_path);
// Sets up the calling thread's scratch ahead of its first check.
void key_check_thread_warm();

// A key as the messages quote it: in double quotes, control characters, quotes and
// backslashes escaped.
std::string quote_key(std::string_view key);

// Writes "zarn: <message>; the later one is renamed <key>#dupN" the first time this thread
// meets the key (the set is shared by every duplicate-key warning and capped).
void warn_renamed_once(const std::string& key, const std::string& message);

// Hands the build's clashes on: into `diagnostics` when the runtime collects them (replacing
// its list), else to standard error, once per key and thread.
void deliver_dup_key_warnings(const std::vector<DupKey>& clashes, std::vector<std::string>* diagnostics);

}  // namespace zarn
