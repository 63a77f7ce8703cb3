#pragma once
// A commit opens a frame of its own on the thread's scope stack, below the memo scopes of its
// builds: a keyed registry that lives as long as the commit. Memo lookups consult the innermost
// memo scope and pass over commit frames, so views memoise inside a commit as they do outside.
#include <cstdint>
#include <string>

namespace zarn {

// Opens the commit's frame and counts the commit; the frame closes when the guard goes, also
// when a failure unwinds through the commit (with any build scope it left above it).
class CommitScope {
 public:
  CommitScope();
  ~CommitScope();
  CommitScope(const CommitScope&) = delete;
  CommitScope& operator=(const CommitScope&) = delete;
};

// Commits this thread has opened.
uint64_t thread_commit_count();

// Registers `key` in the innermost open commit: false when that commit registered it already.
// Outside a commit every key counts as new.
bool commit_scope_register(std::string key);

}  // namespace zarn
