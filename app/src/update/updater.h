#pragma once
// The update loop of the "vantorell-updater" thread: every pass checks the application's
// signed manifest, stages a newer AppImage beside the running one, then lets the daemon copy
// update do the same for the daemon program. The thread shares one record with the UI thread
// and reports through its callback; nothing else crosses.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/src/daemon/client.h"
#include "app/src/daemon/messages.h"
#include "app/src/update/daemon_copy.h"
#include "app/src/update/fetch/manifest_fetch.h"

namespace vantorell {

// A verified update waiting beside the running AppImage.
struct StagedUpdate {
  std::string version;                // as the manifest wrote it
  std::filesystem::path staged_file;  // <AppImage's folder>/.Vantorell-Zadevid-update-<version>
  std::filesystem::path appimage;     // the file it replaces
};

using UpdateReporter = std::function<void(UpdateReport)>;

struct UpdaterShared {
  std::filesystem::path updates_dir;
  UpdateReporter report;  // never called with `lock` held
  std::mutex lock;        // guards the next two fields
  std::optional<StagedUpdate> staged;
  bool check_requested = false;
  std::condition_variable wake;
};

// Where the updater fetches from and whose signature it trusts.
struct UpdaterConfig {
  std::string origin;
  std::string key_text;
  std::optional<std::filesystem::path> ca_file;  // none: the system's root certificates
};
// The product's own: its site and its release key.
UpdaterConfig release_updater_config();

// What only the updater thread holds, made once when the loop starts.
struct UpdaterWork {
  std::string origin;
  UpdateClient client;
  ManifestKey key{};
  ManifestCache app_cache;
  ManifestCache daemon_cache;
  std::optional<DaemonUpdatePaths> daemon_paths;  // none: VANTORELL_DAEMON names the program
  std::optional<std::filesystem::path> appimage;  // the running AppImage when it can be replaced
  std::shared_ptr<DaemonShared> daemon;           // the daemon this application started, if any
  uint64_t backoff = 60;                          // seconds
  bool requested = false;                         // the last wait was cut short by a request
};
UpdaterWork make_updater_work(const UpdaterConfig& config, const ManifestKey& key,
                              std::optional<DaemonUpdatePaths> daemon_paths,
                              std::optional<std::filesystem::path> appimage,
                              std::shared_ptr<DaemonShared> daemon);

enum class PassOutcome { Good, Skipped, Failed };

// One pass: the application check (skipped while an update is staged, unless asked for), then
// the daemon copy.
PassOutcome run_update_pass(UpdaterShared& shared, UpdaterWork& work);
// Seconds to wait after a pass: an hour after a good or skipped one; after a failure the
// back-off, which then doubles up to an hour. A good pass starts the back-off over.
uint64_t wait_after_pass(PassOutcome outcome, uint64_t& backoff);

// The thread's body: cleans up copies an earlier run staged, then loops; never returns.
void updater_thread_main(std::shared_ptr<UpdaterShared> shared, UpdaterConfig config,
                         ManifestKey key, std::filesystem::path state_dir,
                         std::shared_ptr<DaemonShared> daemon);

// Reports the application's status; a failed check also goes to standard error.
void publish_update_status(const UpdaterShared& shared, UpdateStatus status);
// Sleeps until the time is up or a check is asked for; true when asked.
bool wait_for_wake(UpdaterShared& shared, std::chrono::nanoseconds limit);
// "Check for updates": ends the current wait, or the next one at once.
void request_update_check(UpdaterShared& shared);

}  // namespace vantorell
