/*
 * Reuses built view subtrees between passes, using a per-thread stack of scopes. memo_scope_push
 * takes over a store and starts a pass, memo_view answers from that store or builds and records,
 * and memo_scope_pop drops what the pass did not use and hands the store back. Commits put their
 * own frames on the same stack to detect keys registered twice. Pushes and pops must therefore
 * nest.
 */
#include "zarn/src/memo/memo.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "zarn/src/memo/commit_scope.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/siphash.h"

namespace zarn {

namespace {

struct MemoScope {
  MemoStore store;
  uint64_t env = 0;
  // 0 outside any list row; otherwise the hash of the list and row keys.
  uint64_t id = 0;
  std::string name;
  bool rows_only = false;
  std::vector<KeyedRegistration> keyed;
  uint8_t flag = 0;
  bool commit = false;  // a commit's own frame: a keyed registry, no memos
};

struct ScopeStack {
  std::vector<MemoScope> scopes;
  uint64_t commits = 0;
  bool borrowed = false;
};

thread_local ScopeStack t_stack;

// The scope views memoise in: the innermost, unless it is a commit's frame (outside a build).
MemoScope* memo_top() {
  if (t_stack.scopes.empty() || t_stack.scopes.back().commit) return nullptr;
  return &t_stack.scopes.back();
}

}  // namespace

void memo_thread_warm() { (void)t_stack.commits; }

namespace {

// Single-threaded borrow of the stack: re-entrant use is a program error.
struct Borrow {
  // The borrow is not recursive, so a function that holds it must not call another that takes it.
  Borrow() {
    if (t_stack.borrowed) fatal("already borrowed: BorrowMutError");
    t_stack.borrowed = true;
  }
  ~Borrow() { t_stack.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
};

constexpr uint64_t kK0 = 0x6d656d6f2d73636full;  // fixed keys: hashes stay stable in a process
constexpr uint64_t kK1 = 0x7a61726e2d6d656dull;

uint64_t hash_bytes(const void* p, size_t n) {
  return siphash13(kK0, kK1, std::span<const uint8_t>(static_cast<const uint8_t*>(p), n));
}

template <class T>
void put(std::vector<uint8_t>& b, const T& v) {
  // Takes the object's raw bytes, so 0.0f and -0.0f hash differently.
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof(T));
}

// Leaves out deps and env, so a view rebuilt from other inputs overwrites its old memo instead of
// adding a second one.
uint64_t view_key(uint64_t scope_id, uint64_t name) {
  uint64_t w[2] = {scope_id, name};
  return hash_bytes(w, sizeof w);
}

// The subtree a memoised view hands out is known by everything it was built from: a view built
// again from other inputs must not take the records of the subtree it replaces.
uint64_t root_key(uint64_t scope_id, uint64_t name, uint64_t deps, uint64_t env) {
  uint64_t w[4] = {scope_id, name, deps, env};
  return hash_bytes(w, sizeof w);
}

}  // namespace

uint64_t memo_environment_hash(const MemoScopeInputs& in) {
  std::vector<uint8_t> b;
  b.reserve(80);
  for (uint64_t w : in.appearance) put(b, w);
  for (float f : in.chrome) put(b, f);
  put(b, in.scale);
  put(b, in.view_byte);
  put(b, in.style_context);
  put(b, in.text_word_a);
  put(b, in.text_word_b);
  put(b, in.text_word_c);
  return hash_bytes(b.data(), b.size());
}

void memo_scope_push(MemoStore store, const MemoScopeInputs& in) {
  Borrow borrow;
  // Advancing the pass makes each stored memo stale until a hit stamps it, except those
  // memo_keep_rows stamped ahead.
  store.pass += 1;
  store.captures.clear();
  MemoScope s;
  s.store = std::move(store);
  s.env = memo_environment_hash(in);
  s.rows_only = in.rows_only;
  t_stack.scopes.push_back(std::move(s));
}

MemoScopeResult memo_scope_pop() {
  Borrow borrow;
  // The innermost frame must be a memo scope; an empty stack or a commit's frame on top is fatal.
  if (!memo_top()) fatal("memo scope");
  MemoScope s = std::move(t_stack.scopes.back());
  t_stack.scopes.pop_back();
  // Memos nobody asked for in this pass are gone; a rows-only pass judges only rows.
  const uint64_t pass = s.store.pass;
  for (auto it = s.store.views.begin(); it != s.store.views.end();) {
    // Memos made outside any row have scope id 0 and survive a rows-only pass without being asked
    // for.
    const bool judged = !s.rows_only || it->second.scope_id != 0;
    it = judged && it->second.stamp != pass ? s.store.views.erase(it) : std::next(it);
  }
  return {std::move(s.store), std::move(s.keyed), s.flag};
}

bool memo_scope_active() {
  Borrow borrow;
  return memo_top() != nullptr;
}

uint64_t memo_row_scope_id(std::string_view list_key, std::string_view row_key) {
  std::string b;
  b.reserve(list_key.size() + row_key.size() + 1);
  // The separator keeps "ab" + "c" apart from "a" + "bc".
  b.append(list_key).push_back('\0');
  b.append(row_key);
  const uint64_t h = hash_bytes(b.data(), b.size());
  // 0 is reserved for "no row", so a hash of 0 is moved to 1.
  return h == 0 ? 1 : h;
}

El memo_with_row_scope(std::string_view list_key, std::string_view row_key,
                       const std::function<El()>& fn) {
  uint64_t old_id = 0;
  std::string old_name;
  bool renamed = false;
  {
    Borrow borrow;
    if (MemoScope* top = memo_top()) {
      MemoScope& s = *top;
      old_id = s.id;
      old_name = std::move(s.name);
      // A nested row replaces the outer row's id rather than combining with it; the guard below
      // puts the outer one back, also when the builder throws.
      s.id = memo_row_scope_id(list_key, row_key);
      s.name.assign(list_key).append("/").append(row_key);
      renamed = true;
    }
  }
  // The stack is not borrowed across the builder: it may memoise.
  struct Restore {
    bool on;
    uint64_t id;
    std::string name;
    ~Restore() {
      if (!on) return;
      Borrow borrow;
      MemoScope* top = memo_top();
      if (!top) return;
      top->id = id;
      top->name = std::move(name);
    }
  } restore{renamed, old_id, std::move(old_name)};
  return fn();
}

El el_memo_root(El e, uint64_t memo_key) {
  el_take_content(e);
  Rc<MemoShared> shared = Rc<MemoShared>::make();
  // The flags are gathered from the children before they move into the shared record.
  for (const El& c : e.children) {
    if (c.has_flag(kElNeedsMeasure)) shared->needs_measure = 1;
    if (subtree_has_active_edit(c)) shared->active_edit = 1;
  }
  shared->children = std::move(e.children);
  e.children.clear();
  e.flags &= uint16_t(~kElExtendedMemo);
  MemoNode node;
  // Copied after the children are cleared and before the node is attached, so the copy holds
  // neither the children nor this node.
  node.copy = Box<El>(e);
  node.shared = std::move(shared);
  node.memo_key = memo_key;
  node.marker = 1;
  e.content = Box<MemoNode>(std::move(node));
  return e;
}

El memo_view(uint64_t name, uint64_t deps, const std::function<El()>& build) {
  uint64_t scope_id = 0;
  std::string scope_name;
  uint64_t env = 0;
  {
    Borrow borrow;
    if (!memo_top()) return build();
    MemoScope& s = *memo_top();
    scope_id = s.id;
    scope_name = s.name;
    env = s.env;
    auto it = s.store.views.find(view_key(scope_id, name));
    if (it != s.store.views.end()) {
      ViewMemo& m = it->second;
      // The map key is only a hash, so every input is compared. A collision or a changed
      // dependency counts as a miss.
      if (m.scope_id == scope_id && m.scope_name == scope_name && m.name == name &&
          m.deps == deps && m.env == env) {
        // The stamp is what saves the memo when the scope is popped.
        m.stamp = s.store.pass;
        return m.element;
      }
    }
  }
  const uint64_t key = view_key(scope_id, name);
  El built = el_memo_root(build(), root_key(scope_id, name, deps, env));
  Borrow borrow;
  if (!memo_top()) return built;
  // The scope is looked up again, because scopes pushed during the build may have reallocated the
  // vector and left the earlier reference dangling.
  MemoScope& s = *memo_top();
  ViewMemo& m = s.store.views[key];
  m = ViewMemo{scope_id, std::move(scope_name), name, deps, env, s.store.pass, built};
  return built;
}

// Meant for a store between passes: with pass 4 the rows are stamped 5, the number the next push
// gives the pass, so its pop keeps them even if no view asks for them. An empty list changes
// nothing.
void memo_keep_rows(MemoStore& store, const std::vector<uint64_t>& kept_row_ids) {
  if (kept_row_ids.empty()) return;
  std::unordered_set<uint64_t> kept(kept_row_ids.begin(), kept_row_ids.end());
  for (auto& [key, m] : store.views)
    if (m.scope_id != 0 && kept.count(m.scope_id)) m.stamp = store.pass + 1;
}

CommitScope::CommitScope() {
  Borrow borrow;
  MemoScope s;
  s.commit = true;
  t_stack.scopes.push_back(std::move(s));
  t_stack.commits += 1;
}

CommitScope::~CommitScope() {
  Borrow borrow;
  // A build that unwound left its scope above the commit's: both go.
  auto it = std::find_if(t_stack.scopes.rbegin(), t_stack.scopes.rend(), [](const MemoScope& s) { return s.commit; });
  if (it == t_stack.scopes.rend()) fatal("commit scope");
  // base() points one past the commit's frame, so std::prev lands on the frame itself. With memo,
  // commit, build on the stack, the last two are erased.
  t_stack.scopes.erase(std::prev(it.base()), t_stack.scopes.end());
}

uint64_t thread_commit_count() { return t_stack.commits; }

bool commit_scope_register(std::string key) {
  Borrow borrow;
  // Searches down past the memo scopes above the commit, so keys registered during its builds
  // share one registry. A nested commit has its own and does not see the outer one's keys.
  auto it = std::find_if(t_stack.scopes.rbegin(), t_stack.scopes.rend(), [](const MemoScope& s) { return s.commit; });
  if (it == t_stack.scopes.rend()) return true;
  std::vector<KeyedRegistration>& keyed = it->keyed;
  if (std::any_of(keyed.begin(), keyed.end(), [&](const KeyedRegistration& r) { return r.kind == 0 && r.key == key; }))
    return false;
  KeyedRegistration r;
  r.key = std::move(key);
  keyed.push_back(std::move(r));
  return true;
}

}  // namespace zarn
