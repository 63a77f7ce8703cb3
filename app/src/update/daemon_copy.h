#pragma once
// The daemon copy this application keeps of its own under <state>/daemon/<version>/vantorell:
// installed from the service's signed daemon manifest when it offers a newer version than the
// daemon program in use, and handed over to by restarting the daemon this application started.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/src/daemon/client.h"
#include "app/src/daemon/messages.h"
#include "app/src/update/fetch/manifest_fetch.h"
#include "app/src/update/manifest.h"
#include "zarn-base/src/child_process.h"

namespace vantorell {

struct AppState;

struct DaemonUpdatePaths {
  std::filesystem::path state_dir;
  std::string search_path;  // the login shell's PATH
  std::filesystem::path home_dir;
  std::filesystem::path download_dir;  // <cache>/vantorell-connect/daemon-updates
};
DaemonUpdatePaths daemon_update_paths(const std::filesystem::path& state_dir);

// An unpacked program larger than this is no daemon; a stream that unpacks to more is refused.
inline constexpr uint64_t kMaxDaemonProgramBytes = uint64_t{512} << 20;

inline constexpr const char* kUnpackText = "couldn't unpack the daemon update";
inline constexpr const char* kDoesntRunText = "the daemon update doesn't run";
std::string daemon_write_error_text(std::string_view why);
std::string wrong_version_text(std::string_view reported);

struct DaemonCheckOptions {
  zarn::ChildLimits probe_limits;  // the new program's "--version" and the discovery's probes
  // The copy shipped with the application; by default the one beside the running executable.
  std::function<std::optional<std::filesystem::path>()> shipped_path;
};

// One check: reports the program in use, and when the daemon manifest offers a newer version,
// downloads, unpacks, probes and installs it, then removes older copies (never the one the
// daemon this application started runs from, `running`). None, or the failure text.
std::optional<std::string> check_daemon_update(const std::function<void(UpdateReport)>& report,
                                               const UpdateClient& client, ManifestCache& cache,
                                               const ManifestKey& key, std::string_view origin,
                                               const DaemonUpdatePaths& paths,
                                               DaemonShared* running,
                                               const DaemonCheckOptions& options = {});

// Installs the gzip-compressed program `download` as <state>/daemon/<version>/vantorell.
std::optional<std::string> install_daemon_copy(const std::filesystem::path& download,
                                               const std::string& version,
                                               const DaemonUpdatePaths& paths,
                                               DaemonShared* running,
                                               const zarn::ChildLimits& probe_limits = {});

// Restarts the daemon this application started, on a thread of its own, so that the
// discovery chooses again with the new copy among the programs.
void hand_over_daemon(AppState& state);

}  // namespace vantorell
