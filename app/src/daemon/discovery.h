#pragma once
// Finding the daemon program: the PATH from the user's login shell, every copy on this
// computer with the version it reports, and the choice between them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/child_process.h"
#include "app/src/daemon/semver.h"
#include "zarn-base/src/result.h"

namespace vantorell {

enum class DaemonKind : uint8_t { Managed = 0, Shipped = 1, Npm = 2, Override = 3 };

struct DaemonCandidate {
  std::filesystem::path path;  // as found, not made canonical; the program is run by it
  std::optional<SemVer> version;
  DaemonKind kind = DaemonKind::Npm;
  bool operator==(const DaemonCandidate&) const = default;
};

inline const SemVer MIN_DAEMON_VERSION{0, 5, 0, {}, {}};
inline constexpr std::array<std::string_view, 6> COMMON_BIN_DIRS = {
    "/opt/homebrew/bin", "/usr/local/bin", "~/.local/bin", "~/.bun/bin", "~/.npm-global/bin", "~/.volta/bin"};
inline constexpr std::array<std::string_view, 2> PNPM_DIRS = {"~/Library/pnpm", "~/.local/share/pnpm"};
inline constexpr std::string_view kDaemonProgramName = "vantorell";

// The PATH the daemon is found and run with: what `$SHELL -l -c 'printf %s "$PATH"'` prints ($SHELL
// absolute, or a bare name found on the absolute entries of $PATH),
// trimmed; when that gives nothing, $PATH followed by the common bin directories.
std::string login_shell_path(const zarn::ChildLimits& limits = {});

// The PATH to run `program` with: its directory first unless the PATH already has it.
std::string path_for_program(const std::filesystem::path& program, std::string_view path_value);

// The version `program --version` reports: the last word of its output, one leading "v" dropped.
std::optional<SemVer> probe_cli_version(const std::filesystem::path& program, std::string_view path_value,
                                        const zarn::ChildLimits& limits = {});

// The copy shipped next to the running executable, if any.
std::optional<std::filesystem::path> shipped_daemon_path();
std::optional<std::filesystem::path> shipped_daemon_path_for(const std::filesystem::path& executable);

// The entries of `dir`, each joined with `suffix`, in ascending path order.
std::vector<std::filesystem::path> list_tool_bins(const std::filesystem::path& dir, const std::filesystem::path& suffix);

// Every daemon program found, shipped first, then managed copies, then the search
// directories, each probed for its version (all probes run at once).
std::vector<DaemonCandidate> discover_daemon(const std::optional<std::filesystem::path>& shipped,
                                             std::string_view search_path, const std::filesystem::path& state_dir,
                                             const std::filesystem::path& home, const zarn::ChildLimits& limits = {});

// The newest candidate of at least MIN_DAEMON_VERSION (the greater kind between equal
// versions), else the first shipped copy whatever its version, else none.
std::optional<DaemonCandidate> choose_daemon(std::vector<DaemonCandidate> candidates);

// Copies `file` to <state_dir>/bin/<name> unless an identical copy is there; gives the copy's path.
zarn::Result<std::filesystem::path> copy_to_state_bin(const std::filesystem::path& file,
                                                      const std::filesystem::path& state_dir);

}  // namespace vantorell
