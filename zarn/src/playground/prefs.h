#pragma once
// An application's preferences file, prefs.json in a folder named after the application under
// the user's configuration directory: one JSON object the playground reads and writes two
// members of (its panel widths) and leaves the rest alone. Nothing here fails loudly: an
// unreadable file counts as empty, a malformed one is moved aside to ".bad", a failed write
// keeps the old file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "zarn-base/src/result.h"

namespace zarn {

struct PrefsDocument {
  std::optional<std::filesystem::path> path;  // none: no directory could be determined
  nlohmann::json object = nlohmann::json::object();
};

// The application's name as a folder name: trimmed, the characters file systems refuse turned
// into "_", no trailing dots or spaces, "app" when nothing is left.
std::string app_name_folder(std::string_view name);

// ZARN_PREFS_DIR, else ZARN_DIRS_ROOT/config, else the XDG directories (absolute values only)
// with HOME's defaults; every one of them has to resolve.
std::optional<std::filesystem::path> prefs_file_path(std::string_view app_name);

PrefsDocument prefs_document_load(std::string_view app_name);
std::optional<float> prefs_get_f32(const PrefsDocument& doc, const std::string& key);
Status prefs_set_number(PrefsDocument& doc, const std::string& key, float value);
Status prefs_remove(PrefsDocument& doc, const std::string& key);
Status prefs_write(const PrefsDocument& doc);

// The playground's panel widths in the application's preferences: a loader (the saved widths,
// the defaults for what is missing) and a writer (a width within half a point of its default
// is removed rather than stored).
std::pair<std::function<std::pair<float, float>()>, std::function<void(float, float)>> playground_prefs_hooks(
    std::string app_name);

}  // namespace zarn
