#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to
// "<path>.partial-<pid>", are flushed to disk, then renamed over the target. Partial files of
// the same target that writers killed mid-write left behind go at the next write.
#include <filesystem>
#include <string_view>

#include "zarn-base/src/result.h"

namespace zarn {

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zarn
