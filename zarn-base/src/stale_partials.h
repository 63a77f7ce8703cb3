#pragma once
// Writers that put their work at "<name>.partial-<pid>" and rename it into place leave it
// behind when killed in between. A writer clears those of its own target before it starts.
#include <filesystem>
#include <string_view>

namespace zarn {

// Removes the entries of `dir` named `prefix` followed by a process id (decimal, nothing
// after it) of no running process: files, links as links, and folders with all they hold.
// An id that runs (a writer at work, or the id reused) is left for a later write; so is this
// process's own.
void remove_stale_partials(const std::filesystem::path& dir, std::string_view prefix);

}  // namespace zarn
