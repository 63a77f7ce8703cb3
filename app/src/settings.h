#pragma once
// What the application keeps on disk besides the daemon's own state: the automatic-update
// setting, the record an update leaves for the next start, and the entry that starts the
// application at login.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/src/state.h"
#include "zarn-base/src/result.h"

namespace vantorell {

inline constexpr std::string_view kSettingsFile = "connect-settings.json";
inline constexpr std::string_view kInstalledFile = "installed.json";
inline constexpr std::string_view kAppAutostartEntry = ".config/autostart/vantorell-connect.desktop";
inline constexpr std::string_view kDaemonAutostartEntry = ".config/autostart/vantorell-machine.desktop";
// Far more than the setting needs; a larger file is not read.
inline constexpr uint64_t kSettingsMaxBytes = 65536;
inline constexpr const char* kNoExecutableText = "no /proc/self/exe available. Is /proc mounted?";

struct Settings {
  bool autoUpdate = true;
};

struct Installed {
  std::string version;
  bool daemonKept = false;
};

// A JSON object; other keys are ignored, a repeated autoUpdate fails.
zarn::Result<Settings> read_settings(std::string_view text);
// "{\n  \"autoUpdate\": true\n}", no line end after the brace.
std::string settings_text(const Settings& settings);
// Writes <state_dir>/connect-settings.json under a temporary name and renames it into place.
zarn::Status save_settings(const std::filesystem::path& state_dir, const Settings& settings);

zarn::Result<Installed> read_installed_record(std::string_view text);
std::string installed_record_text(const Installed& record);
// Writes <folder>/installed.json; failures are ignored.
void write_installed_record(const std::filesystem::path& folder, const Installed& record);

// $XDG_CACHE_HOME (else <home>/.cache) joined with vantorell-connect/updates.
std::filesystem::path updates_cache_dir();

// Whether either autostart entry is a regular file (links followed).
bool launch_at_login_enabled(const std::filesystem::path& home);
// The application's entry for `program`; fails for a path with control characters or one
// that is not UTF-8, which no launcher line can carry.
zarn::Result<std::string> autostart_entry_text(const std::filesystem::path& program);
// Makes the autostart state match `enable`: removes the daemon's own entry, then writes or
// removes the application's.
zarn::Status write_autostart_entry(const std::filesystem::path& home, bool enable,
                                   const std::filesystem::path& program);

// The program to start again: $APPIMAGE when set, else the running executable.
zarn::Result<std::filesystem::path> program_path();

// The real run's initial state: the clock, launch at login as the disk says, the setting. The
// settings file is read only when it is a regular file of at most kSettingsMaxBytes; anything
// else is one line on standard error and the default setting.
AppState load_initial_state();

}  // namespace vantorell
