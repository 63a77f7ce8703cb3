#include "zarn/src/el/key_check.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

constexpr std::string_view kUnknownPlace = "unknown (build with debug assertions for source locations)";

uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

// The thread's scratch hash array, lent to one run at a time.
struct Scratch {
  std::vector<uint64_t> hashes;
  std::vector<uint32_t> slots;  // the hash table of one call, whichever hashes it is given
  bool borrowed = false;
};
thread_local Scratch t_scratch;

struct ScratchLoan {
  ScratchLoan() {
    if (t_scratch.borrowed) fatal("already borrowed: BorrowMutError");
    t_scratch.borrowed = true;
  }
  ~ScratchLoan() { t_scratch.borrowed = false; }
  std::vector<uint64_t>& get() { return t_scratch.hashes; }
};

bool memo_forces_slow(const El& e) { return e.content && e.content->shared && e.content->shared->check; }

// A virtual stack's own row keys are not compared.
bool is_virtual_stack(const El& e) {
  return e.props.has() && e.props.get()->virtualize.has_value();
}

bool siblings_pass(const El& e, std::vector<uint64_t>& scratch) {
  // One child and no memo node: nothing to compare, and most elements of a tree are so.
  if (!e.content && e.children.size() <= 1) return true;
  if (memo_forces_slow(e)) return false;
  if (!is_virtual_stack(e) && !e.children.empty() &&
      !sibling_keys_unique(e.shared_children(), e.children, scratch))
    return false;
  return true;
}

template <class F>
void for_each_sibling(const El& e, F&& f) {
  size_t i = 0;
  for (const El& c : e.shared_children()) f(c, i++);
  for (const El& c : e.children) f(c, i++);
}

std::string child_path(const std::string& parent, const El& c, size_t pos) {
  std::string p = parent;
  p.push_back('/');
  if (c.key) {
    p += *c.key;
  } else {
    p.push_back('#');
    p += std::to_string(pos);
  }
  return p;
}

void dup_key_messages(const El& e, const std::string& path, std::vector<uint64_t>& scratch,
                      std::vector<DupKey>& out) {
  if (!siblings_pass(e, scratch)) {
    std::unordered_map<std::string_view, size_t> first;
    for_each_sibling(e, [&](const El& c, size_t pos) {
      if (!c.key) return;
      if (!first.emplace(*c.key, pos).second) {
        std::string m = "duplicate sibling key " + quote_key(*c.key) + " under " + escaped(path) + ": first at ";
        m.append(kUnknownPlace).append(", again at ").append(kUnknownPlace).append("; give siblings unique keys");
        out.push_back({*c.key, std::move(m)});
      }
    });
  }
  for_each_sibling(e, [&](const El& c, size_t pos) {
    if (!el_tree_check_all(c, scratch)) dup_key_messages(c, child_path(path, c, pos), scratch, out);
  });
}

void dup_key_rename(El& e, std::vector<uint64_t>& scratch) {
  bool shared_fails = false;
  for (const El& c : e.shared_children()) shared_fails = shared_fails || !el_tree_check_all(c, scratch);
  // Shared children cannot be renamed in place: a clash inside one splices private copies in.
  if (shared_fails) el_take_content(e);
  if (!siblings_pass(e, scratch)) {
    el_take_content(e);
    std::unordered_set<std::string> names;
    for (const El& c : e.children)
      if (c.key) names.insert(*c.key);
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> given;
    for (El& c : e.children) {
      if (!c.key) continue;
      if (seen.insert(*c.key).second) continue;
      for (uint64_t n = 1;; ++n) {
        std::string candidate = *c.key + "#dup" + std::to_string(n);
        if (!names.count(candidate) && !given.count(candidate)) {
          given.insert(candidate);
          c.key = std::move(candidate);
          break;
        }
      }
    }
  }
  for (El& c : e.children)
    if (!el_tree_check_all(c, scratch)) dup_key_rename(c, scratch);
}

}  // namespace

void key_check_thread_warm() { (void)t_scratch.borrowed; }

namespace {

// Whether two keyed siblings share a key, compared as strings (a short list).
bool keys_unique_pairwise(std::span<const El> shared, std::span<const El> own) {
  auto at = [&](size_t i) -> const El& { return i < shared.size() ? shared[i] : own[i - shared.size()]; };
  const size_t n = shared.size() + own.size();
  for (size_t i = 0; i < n; ++i) {
    const El& a = at(i);
    if (!a.key) continue;
    for (size_t j = i + 1; j < n; ++j) {
      const El& b = at(j);
      if (b.key && *a.key == *b.key) return false;
    }
  }
  return true;
}

bool hashes_unique(const std::vector<uint64_t>& scratch) {
  const size_t keyed = scratch.size();
  // The hashes go into an open-addressed table at most half full, so two equal ones meet on one
  // probe run: cheaper than sorting them. A slot holds its hash's place in the scratch plus one,
  // zero when free: half the bytes of the hashes themselves to clear and to probe.
  size_t cap = 32;
  while (cap < 2 * keyed) cap <<= 1;
  std::vector<uint32_t>& slots = t_scratch.slots;
  if (slots.size() < cap) slots.resize(cap);
  uint32_t* const table = slots.data();
  std::memset(table, 0, cap * sizeof(uint32_t));
  const uint64_t* const hashes = scratch.data();
  for (size_t i = 0; i < keyed; ++i) {
    const uint64_t h = hashes[i];
    for (size_t slot = h & (cap - 1);; slot = (slot + 1) & (cap - 1)) {
      const uint32_t at = table[slot];
      if (at == 0) {
        table[slot] = uint32_t(i + 1);
        break;
      }
      if (hashes[at - 1] == h) return false;
    }
  }
  return true;
}

// With the keyed siblings' hashes in the scratch: a few are compared one by one.
bool hashed_keys_unique(std::span<const El> shared, std::span<const El> own,
                        const std::vector<uint64_t>& scratch) {
  const size_t keyed = scratch.size();
  if (keyed <= 1) return true;
  if (keyed <= 8) return keys_unique_pairwise(shared, own);
  return hashes_unique(scratch);
}

}  // namespace

bool sibling_keys_unique(std::span<const El> shared, std::span<const El> own,
                         std::vector<uint64_t>& scratch) {
  if (shared.size() + own.size() <= 8) return keys_unique_pairwise(shared, own);
  // A long list's elements lie out of the cache: they are read once, for their key hashes, which
  // the scratch keeps ahead of the table below.
  scratch.clear();
  for (const El& c : shared)
    if (c.key) scratch.push_back(key_hash(*c.key));
  for (const El& c : own)
    if (c.key) scratch.push_back(key_hash(*c.key));
  return hashed_keys_unique(shared, own, scratch);
}

namespace {

// A leaf without a memo node has no siblings to compare: most of a tree's elements, so the
// walk tests it before it makes a call.
bool is_plain_leaf(const El& e) { return e.children.empty() && !e.content; }

// Nor has one whose only child is a plain leaf (a row and its label).
bool nothing_to_check(const El& e) {
  return !e.content && (e.children.empty() || (e.children.size() == 1 && is_plain_leaf(e.children.front())));
}

// Children of a list this long outgrow a core's own cache.
constexpr size_t kLongList = 2048;
constexpr size_t kFetchAhead = 32;

// A long list without a memo node, in one walk from its end, where the lines its builder wrote
// last still are: each child's key hash and whether any child needs a look of its own. A child
// is asked for two steps of kFetchAhead ahead and its first child (a row's label) one step.
bool long_list_check(const El& e, std::vector<uint64_t>& scratch) {
  const std::vector<El>& kids = e.children;
  const bool hash = !is_virtual_stack(e);
  scratch.clear();
  bool deeper = false;
  for (size_t i = kids.size(); i-- > 0;) {
    if (i >= 2 * kFetchAhead) {
      const El& far = kids[i - 2 * kFetchAhead];
      const char* at = reinterpret_cast<const char*>(&far);
      __builtin_prefetch(at);
      __builtin_prefetch(at + 64);
      // The key's last byte (whether it is there) lies a line further on for one row in four.
      __builtin_prefetch(reinterpret_cast<const char*>(&far.key) + sizeof(far.key) - 1);
    }
    if (i >= kFetchAhead) {
      const El& ahead = kids[i - kFetchAhead];
      if (!ahead.children.empty()) __builtin_prefetch(ahead.children.data());
      if (ahead.key) __builtin_prefetch(ahead.key->data());
    }
    const El& c = kids[i];
    if (hash && c.key) scratch.push_back(key_hash(*c.key));
    deeper = deeper || !nothing_to_check(c);
  }
  if (hash && !hashed_keys_unique({}, kids, scratch)) return false;
  if (deeper)
    for (const El& c : kids)
      if (!nothing_to_check(c) && !el_tree_check_all(c, scratch)) return false;
  return true;
}

}  // namespace

bool el_tree_check_all(const El& root, std::vector<uint64_t>& scratch) {
  if (is_plain_leaf(root)) return true;
  if (!root.content && root.children.size() >= kLongList) return long_list_check(root, scratch);
  if (!siblings_pass(root, scratch)) return false;
  for (const El& c : root.shared_children())
    if (!nothing_to_check(c) && !el_tree_check_all(c, scratch)) return false;
  for (const El& c : root.children)
    if (!nothing_to_check(c) && !el_tree_check_all(c, scratch)) return false;
  return true;
}

std::vector<DupKey> dup_key_check(El& root) {
  return dup_key_report_and_repair(root, root.key ? *root.key : std::string("#0"));
}

std::vector<DupKey> dup_key_report_and_repair(El& root, const std::string& root_path) {
  ScratchLoan loan;
  std::vector<uint64_t>& scratch = loan.get();
  std::vector<DupKey> out;
  if (el_tree_check_all(root, scratch)) return out;
  dup_key_messages(root, root_path, scratch, out);
  dup_key_rename(root, scratch);
  return out;
}

std::string quote_key(std::string_view key) {
  std::string s = "\"";
  append_escaped(s, key, '"');
  s.push_back('"');
  return s;
}

void deliver_dup_key_warnings(const std::vector<DupKey>& clashes, std::vector<std::string>* diagnostics) {
  if (diagnostics) {
    diagnostics->clear();
    for (const DupKey& d : clashes) diagnostics->push_back(d.message);
    return;
  }
  for (const DupKey& d : clashes) warn_renamed_once(d.key, d.message);
}

void warn_renamed_once(const std::string& key, const std::string& message) {
  // Bounded, so a view that keeps inventing clashing keys cannot grow it forever.
  constexpr size_t kWarnedLimit = 4096;
  thread_local std::unordered_set<std::string> warned;
  if (warned.count(key)) return;
  if (warned.size() >= kWarnedLimit) warned.clear();
  warned.insert(key);
  // The key is written escaped so that it cannot break the line.
  log(message + "; the later one is renamed " + escaped(key) + "#dupN");
}

}  // namespace zarn
