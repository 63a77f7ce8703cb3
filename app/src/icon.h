#pragma once
// The application's own icon and the command that writes it as a PNG file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "zarn-base/src/result.h"

namespace vantorell {

// A 256 × 256 drawing.
extern const std::string_view kAppIconSvg;

// Sizes beyond this would ask for a canvas of gigabytes.
inline constexpr uint32_t kMaxIconSize = 8192;

// An unsigned 32-bit decimal number with at most one leading "+".
std::optional<uint32_t> parse_icon_size(std::string_view text);

// Renders the icon SIZE × SIZE into a PNG file at the path, replacing what is there.
zarn::Status write_icon(std::string_view size_text, const std::filesystem::path& path);

// The `--write-icon SIZE PATH` command: nothing on success (status 0); a failure prints
// "vantorell-machine: " and the message on standard error (status 1).
int write_icon_command(std::string_view size_text, const std::filesystem::path& path);

}  // namespace vantorell
