#pragma once
// System font files: the font directories and fc-list, searched once per process, and the
// family that fc-match gives for "monospace".
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

struct SystemFontFile {
  std::string key;   // font_file_key of the path
  std::string path;  // as found
};

// The environment that decides where fonts are looked for; nullopt = variable unset.
struct FontDirsEnv {
  std::optional<std::string> home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_data_dirs;
};

FontDirsEnv font_dirs_env_from_process();

// The start directories in walking order of the stack (the last is read first).
std::vector<std::string> font_start_dirs(const FontDirsEnv& env);

// Walks the directories (at most 4,097) and adds what `fc-list` (found through the absolute
// entries of PATH) reports, bounded by the time limit. The process-wide answer below runs this once.
std::vector<SystemFontFile> discover_font_files(const FontDirsEnv& env, std::chrono::milliseconds limit);

// Computed on first use, once per process; never refreshed.
const std::vector<SystemFontFile>& discover_system_font_files();

std::optional<std::string> font_file_key(std::string_view path);

// The files whose key contains a key of the list, files of earlier keys first, each key's
// files in path order.
std::vector<std::string> find_font_files(std::span<const SystemFontFile> files, std::span<const std::string_view> keys);
std::vector<std::string> find_system_font_files(std::span<const std::string_view> keys);

struct MonospaceMatch {
  std::string family;
  std::string path;
};

std::optional<MonospaceMatch> match_monospace(std::chrono::milliseconds limit);
// Computed on first use, once per process.
const std::optional<MonospaceMatch>& system_monospace_match();

// Starts both process-wide answers above, each on its own worker, once: they run programs whose
// wait would otherwise fall inside the first text layout that wants a system face. Their first
// users wait for the worker where it is still running.
void system_font_discovery_start();

// Paths that differ only by repeated separators, a trailing separator or '.' components
// after the first compare equal under this form.
std::string path_identity(std::string_view path);
// Component-by-component ordering of paths.
bool path_less(std::string_view a, std::string_view b);

constexpr std::chrono::milliseconds kFontProgramLimit{5000};

}  // namespace zarn
