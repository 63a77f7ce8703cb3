/*
 * Decides whether the updater runs, builds the record it shares with the application and starts
 * its thread. Status reports, from that thread and the one made here, travel as
 * DaemonMessage::Update through the sender, followed by a call to the waker. A null result means
 * no updater is running, and callers have to allow for it.
 */
#include "app/src/update/start_updater.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/src/settings.h"
#include "app/src/state.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/os_thread.h"
#include "zarn-base/src/unicode_text.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

constexpr size_t kUpdaterStack = size_t{4} << 20;

// The record a finished update left; read once and deleted, whatever it holds.
void publish_just_updated(const UpdaterShared& shared) {
  fs::path file = shared.updates_dir / kInstalledFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return;
  in.close();
  std::error_code ec;
  // Deleted before it is parsed, so that a malformed record doesn't come back at the next start.
  fs::remove(file, ec);
  auto record = read_installed_record(text);
  // A record for another version than the one running announces nothing.
  if (!record || record->version != kAppVersion) return;
  publish_update_status(
      shared, UpdateStatus{UpdateStatus::JustUpdated{record->version, record->daemonKept}});
}

}  // namespace

bool updates_wanted() {
  if (tooling_run_requested.load()) return false;
  const char* raw = std::getenv("VANTORELL_DISABLE_UPDATES");
  if (!raw || !zarn::utf8_valid(raw)) return true;
  std::string_view value = zarn::trim_white_space(raw);
  // Blank, "0" and "false" keep updates on; other readable text, "no" and "FALSE" included, turns
  // them off.
  return value.empty() || value == "0" || value == "false";
}

std::shared_ptr<UpdaterShared> start_updater(const Sender<DaemonMessage>& sender,
                                             const std::shared_ptr<const zarn::Waker>& waker,
                                             const fs::path& state_dir,
                                             std::shared_ptr<DaemonShared> daemon,
                                             const UpdaterConfig& config) {
  if (!updates_wanted()) return nullptr;
  auto key = decode_manifest_key(config.key_text);
  if (!key) {
    zarn::log_line(
        "vantorell-connect",
        "update: the update signing key is not a usable Ed25519 public key, so updates are off");
    return nullptr;
  }
  auto shared = std::make_shared<UpdaterShared>();
  shared->updates_dir = updates_cache_dir();
  shared->report = [sender, waker](UpdateReport report) {
    if (sender.send(DaemonMessage{DaemonMessage::Update{std::move(report)}}) && waker && *waker)
      (*waker)();
  };
  // Needs report to be set, and comes before the thread starts so that this status precedes its
  // first Checking.
  publish_just_updated(*shared);
  // The thread holds its own reference to the record. Its loop has no end, so it is detached and
  // not joined.
  auto thread =
      zarn::os_thread_start("vantorell-updater", kUpdaterStack,
                            [shared, config, key = *key, state_dir, daemon = std::move(daemon)] {
                              updater_thread_main(shared, config, key, state_dir, daemon);
                            });
  if (!thread) return nullptr;
  thread->detach();
  return shared;
}

}  // namespace vantorell
