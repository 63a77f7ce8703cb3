#pragma once
// A sensitive copy its writer ends before its time: a copy not yet written is never written;
// one the clipboard holds is taken off it, unless something else replaced it meanwhile. The
// clipboard that armed the copy names where its release goes.
#include <functional>
#include <memory>

namespace zarn {

struct CopyStatus;

using CopyReleaseTarget = std::function<void(std::shared_ptr<CopyStatus>)>;

// Set by the clipboard that armed the copy; replaces an earlier target of the same status.
void copy_release_target_set(const std::shared_ptr<CopyStatus>& status, CopyReleaseTarget target);

// The writer's release: marks the status released and, when the copy is armed, sends the
// release to its clipboard.
void copy_release(const std::shared_ptr<CopyStatus>& status);

}  // namespace zarn
