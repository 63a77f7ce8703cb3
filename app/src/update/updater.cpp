/*
 * Runs update passes on one thread: a pass checks the application unless an update is already
 * staged, then the daemon copy, and a wait follows that a request can cut short. An application
 * update moves from signed manifest through version comparison and file choice to download and
 * staging; install.cpp takes it from there. UpdaterWork belongs to the thread, while staged and
 * check_requested in UpdaterShared are reached from outside it and need the lock. Outcomes leave
 * through shared.report.
 */
#include "app/src/update/updater.h"

#include <cstdlib>

#include "app/src/daemon/paths.h"
#include "app/src/state.h"
#include "app/src/update/fetch/download.h"
#include "app/src/update/release_key.h"
#include "app/src/update/stage.h"
#include "app/src/web_links.h"
#include "zarn-base/src/log.h"

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

// In seconds: an hour until the next pass when nothing failed.
constexpr uint64_t kGoodWait = 3600;
constexpr uint64_t kFirstBackoff = 60;
constexpr uint64_t kBackoffCap = 1800;
// The first pass waits this long after start-up unless a check is requested sooner.
constexpr std::chrono::seconds kFirstWait{10};

// The application check; none when the pass is good, else the failure text.
std::optional<std::string> check_app(UpdaterShared& shared, UpdaterWork& work) {
  publish_update_status(shared, UpdateStatus{UpdateStatus::Checking{}});
  auto body = fetch_signed_manifest(work.client, work.app_cache, work.key,
                                    work.origin + std::string(kAppDownloadPrefix) + "/latest.json");
  if (!body) return body.error();
  auto manifest = read_manifest(*body, true);
  if (!manifest) return manifest.error();
  auto version = check_manifest(*manifest, work.origin, kAppDownloadPrefix);
  if (!version) return version.error();
  // An equal version counts as current. kAppVersion has to parse, since the result is used without
  // a test.
  if (!is_newer(*version, *parse_semver(kAppVersion))) {
    publish_update_status(shared, UpdateStatus{UpdateStatus::Current{}});
    return std::nullopt;
  }
  const std::string& v = manifest->version;
  bool already = false;
  {
    std::lock_guard lock(shared.lock);
    // Something is staged here only when a check was requested. The same version is announced
    // again instead of downloaded; a different one goes on and replaces the record.
    already = shared.staged && shared.staged->version == v;
  }
  if (already) {
    publish_update_status(shared, UpdateStatus{UpdateStatus::Staged{v}});
    return std::nullopt;
  }
  auto choice = choose_app_file(manifest->files, work.appimage);
  if (std::holds_alternative<ManualDownload>(choice)) {
    publish_update_status(shared,
                          UpdateStatus{UpdateStatus::ManualDownload{v, work.origin + "/connect"}});
    return std::nullopt;
  }
  publish_update_status(shared, UpdateStatus{UpdateStatus::Downloading{v}});
  auto download =
      download_update_file(work.client, std::get<ReleaseFile>(choice), shared.updates_dir);
  if (!download) return download.error();
  // choose_app_file returns a file only when appimage is set, so it can be dereferenced from here
  // on.
  std::filesystem::path target = staged_path(*work.appimage, v);
  if (auto staged = stage_copy(*download, target); !staged) return staged.error();
  {
    // A record replaced here leaves its file behind; the next start's clean-up takes it.
    std::lock_guard lock(shared.lock);
    // Recorded only after the copy is complete, because restart_into_update and install_at_quit
    // rename whatever this names onto the AppImage.
    shared.staged = StagedUpdate{v, target, *work.appimage};
  }
  // Sent after the lock is released, so that report doesn't run while it is held.
  publish_update_status(shared, UpdateStatus{UpdateStatus::Staged{v}});
  return std::nullopt;
}

void check_daemon(UpdaterShared& shared, UpdaterWork& work) {
  // updater_thread_main leaves the paths out when VANTORELL_DAEMON is set, which turns this check
  // off.
  if (!work.daemon_paths) return;
  auto failed = check_daemon_update(shared.report, work.client, work.daemon_cache, work.key,
                                    work.origin, *work.daemon_paths, work.daemon.get());
  if (!failed) return;
  zarn::log_line("vantorell-connect", "daemon update: " + *failed);
  shared.report(UpdateReport{
      UpdateReport::DaemonUpdate{DaemonUpdateReport{DaemonUpdateReport::Failed{*failed}}}});
}

}  // namespace

UpdaterConfig release_updater_config() {
  return UpdaterConfig{std::string(kSiteOrigin), std::string(kReleaseKey), {}};
}

UpdaterWork make_updater_work(const UpdaterConfig& config, const ManifestKey& key,
                              std::optional<DaemonUpdatePaths> daemon_paths,
                              std::optional<std::filesystem::path> appimage,
                              std::shared_ptr<DaemonShared> daemon) {
  // The caches, the backoff and the requested flag keep their defaults here; the passes and the
  // waits between them change them.
  UpdaterWork work;
  work.origin = config.origin;
  work.client = make_update_client(config.origin, config.ca_file);
  work.key = key;
  work.daemon_paths = std::move(daemon_paths);
  work.appimage = std::move(appimage);
  work.daemon = std::move(daemon);
  return work;
}

void publish_update_status(const UpdaterShared& shared, UpdateStatus status) {
  // Looks into status, so it has to come before the move below. Without a report function a
  // failure is still logged.
  if (auto* failed = std::get_if<UpdateStatus::CheckFailed>(&status.v))
    zarn::log_line("vantorell-connect", "update: " + failed->message);
  if (shared.report) shared.report(UpdateReport{UpdateReport::App{std::move(status)}});
}

bool wait_for_wake(UpdaterShared& shared, std::chrono::nanoseconds limit) {
  std::unique_lock lock(shared.lock);
  auto deadline = Clock::now() + limit;
  // The predicate covers spurious wake-ups, and a request made while a pass was running ends the
  // wait at once.
  shared.wake.wait_until(lock, deadline, [&] { return shared.check_requested; });
  // Read and cleared under the lock, so several requests made during one pass lead to one more
  // pass.
  return std::exchange(shared.check_requested, false);
}

void request_update_check(UpdaterShared& shared) {
  {
    // Setting the flag under the lock keeps it from falling between the waiter's test and its
    // sleep, where the notification would be lost.
    std::lock_guard lock(shared.lock);
    shared.check_requested = true;
  }
  shared.wake.notify_all();
}

PassOutcome run_update_pass(UpdaterShared& shared, UpdaterWork& work) {
  bool staged = false;
  {
    std::lock_guard lock(shared.lock);
    staged = shared.staged.has_value();
  }
  PassOutcome outcome = PassOutcome::Skipped;
  // With an update staged, scheduled passes leave the application alone; only a request looks for
  // a still newer release.
  if (!staged || work.requested) {
    if (auto failed = check_app(shared, work)) {
      publish_update_status(shared, UpdateStatus{UpdateStatus::CheckFailed{*failed}});
      outcome = PassOutcome::Failed;
    } else {
      outcome = PassOutcome::Good;
    }
  }
  // The daemon copy's outcome never changes the application's schedule.
  check_daemon(shared, work);
  return outcome;
}

uint64_t wait_after_pass(PassOutcome outcome, uint64_t& backoff) {
  switch (outcome) {
    case PassOutcome::Good:
      // Only a good pass resets the backoff, so a failure right after it waits 60 seconds. A
      // skipped pass made no check and leaves the backoff as it was.
      backoff = kFirstBackoff;
      return kGoodWait;
    case PassOutcome::Skipped:
      return kGoodWait;
    case PassOutcome::Failed:
      break;
  }
  uint64_t wait = backoff;
  backoff = std::min(backoff, kBackoffCap) * 2;
  return wait;
}

void updater_thread_main(std::shared_ptr<UpdaterShared> shared, UpdaterConfig config,
                         ManifestKey key, std::filesystem::path state_dir,
                         std::shared_ptr<DaemonShared> daemon) {
  auto appimage = replaceable_appimage();
  // Has to run before the first pass: it deletes by prefix and would take a file staged in this
  // run as well.
  if (appimage) remove_leftover_staged(*appimage);
  std::optional<DaemonUpdatePaths> daemon_paths;
  if (!env_value("VANTORELL_DAEMON")) daemon_paths = daemon_update_paths(state_dir);
  UpdaterWork work = make_updater_work(config, key, std::move(daemon_paths), std::move(appimage),
                                       std::move(daemon));
  work.requested = wait_for_wake(*shared, kFirstWait);
  for (;;) {
    PassOutcome outcome = run_update_pass(*shared, work);
    work.requested =
        wait_for_wake(*shared, std::chrono::seconds(wait_after_pass(outcome, work.backoff)));
  }
}

}  // namespace vantorell
