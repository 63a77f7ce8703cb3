#pragma once
// The staged copy of a new AppImage: written beside the running one so that installing it is
// one rename within a folder.
#include <filesystem>
#include <optional>
#include <string_view>

#include "zarn-base/src/result.h"

namespace vantorell {

inline constexpr std::string_view kStagedPrefix = ".Vantorell-Zadevid-update-";

// $APPIMAGE when it names a regular file (links followed) in a folder this process may write.
std::optional<std::filesystem::path> replaceable_appimage();

// Removes the files an earlier run staged beside the AppImage; errors are ignored.
void remove_leftover_staged(const std::filesystem::path& appimage);

// The staged file's path for a version.
std::filesystem::path staged_path(const std::filesystem::path& appimage, std::string_view version);

// Copies `download` to `target` (mode 0755, flushed to disk) through a new file that nothing
// else can have placed, then one rename: a link planted at either name is never written
// through. Failures read "couldn't write the update (…)".
zarn::Status stage_copy(const std::filesystem::path& download, const std::filesystem::path& target);

std::string write_update_error_text(std::string_view why);

}  // namespace vantorell
