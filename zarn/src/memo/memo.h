#pragma once
// Memo scopes: a per-thread stack that brackets every run of view code in a build pass. The
// innermost scope carries the runtime's memo store and a hash of the environment the views run
// in; memoised views keep their elements there between builds, and an element a memoised view
// hands out again unchanged is a memo root whose flattened records the next build can take over.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/el/el.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/memo/keyed_list.h"

namespace zarn {

// What views compare their memos against; hashed into the scope.
struct MemoScopeInputs {
  uint64_t appearance[4] = {0, 0, 0, 0};  // the fingerprint of the current appearance
  float chrome[4] = {0, 0, 0, 0};
  float scale = 1.0f;
  uint8_t view_byte = 0;
  uint8_t style_context = 0;
  uint16_t text_word_a = 0;
  uint8_t text_word_b = 0;
  uint64_t text_word_c = 0;
  // A remount pass builds only some rows: it drops the memos of rows it did not keep, and
  // keeps the memos of views that did not run.
  bool rows_only = false;
};

struct MemoScopeResult {
  MemoStore store;
  std::vector<KeyedRegistration> keyed;
  uint8_t flag = 0;
};

uint64_t memo_environment_hash(const MemoScopeInputs& in);

// Takes the store for the pass: empties its per-pass lists and advances its pass counter.
void memo_scope_push(MemoStore store, const MemoScopeInputs& in);
// Ends the innermost scope and gives its store back with what reused memos recorded.
MemoScopeResult memo_scope_pop();
bool memo_scope_active();
// Sets up the calling thread's scope stack ahead of its first commit.
void memo_thread_warm();

// The scope id of a row: a non-zero hash of (list key, row key).
uint64_t memo_row_scope_id(std::string_view list_key, std::string_view row_key);

// Runs `fn` with the innermost scope renamed to the row's id (nothing is renamed without a
// scope), so that memoised parts of different rows stay apart.
El memo_with_row_scope(std::string_view list_key, std::string_view row_key,
                       const std::function<El()>& fn);

// Makes `e` a memo root: its children become the shared children of its memo node, and the node
// keeps a copy of the element as it stands.
El el_memo_root(El e, uint64_t memo_key);

// A memoised view: the element built by `build` the last time this scope asked for `name` with
// the same `deps` in the same environment, else a new one. Outside a scope it just builds.
El memo_view(uint64_t name, uint64_t deps, const std::function<El()>& build);

// Remount keeps these rows (by scope id): their memos survive the pass that does not build them.
void memo_keep_rows(MemoStore& store, const std::vector<uint64_t>& kept_row_ids);

}  // namespace zarn
