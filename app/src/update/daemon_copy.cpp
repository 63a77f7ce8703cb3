#include "app/src/update/daemon_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "app/src/daemon/discovery.h"
#include "app/src/daemon/fd.h"
#include "app/src/daemon/paths.h"
#include "app/src/daemon/stop.h"
#include "app/src/settings.h"
#include "app/src/state.h"
#include "app/src/texts.h"
#include "app/src/update/fetch/download.h"
#include "app/src/update/gunzip.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/remove_tree.h"
#include "zarn-base/src/stale_partials.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

std::string write_error(int err) { return daemon_write_error_text(zarn::os_error_text(err)); }

std::optional<fs::path> running_copy_dir(DaemonShared* running) {
  if (!running) return std::nullopt;
  std::lock_guard lock(running->started_mutex);
  if (!running->started_daemon) return std::nullopt;
  return running->started_daemon->candidate.path.parent_path();
}

// Dot entries (work folders) and copies older than `installed` go, except the folder the
// running daemon's program lies in: its stop command must still be there at the hand-over.
void remove_older_copies(const fs::path& root, const SemVer& installed, DaemonShared* running) {
  std::optional<fs::path> keep = running_copy_dir(running);
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  std::vector<fs::path> doomed;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto version = parse_semver(name);
    bool old = (!name.empty() && name[0] == '.') ||
               (version && compare_precedence(*version, installed) < 0);
    if (old && !(keep && same_path(*keep, it->path()))) doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) (void)zarn::remove_tree(p);
}

// Steps 3 to 7 of an install, into `work`; none or the failure text.
std::optional<std::string> unpack_and_probe(const fs::path& download, const fs::path& program,
                                            const std::string& version,
                                            const DaemonUpdatePaths& paths,
                                            const zarn::ChildLimits& probe_limits) {
  Fd in(::open(download.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return write_error(errno);
  Fd out(::open(program.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) return write_error(errno);
  if (!gunzip_file(in.get(), out.get(), kMaxDaemonProgramBytes)) return std::string(kUnpackText);
  if (::fsync(out.get()) != 0) return write_error(errno);
  if (int err = out.close()) return write_error(err);
  in.reset();
  if (::chmod(program.c_str(), 0755) != 0) return write_error(errno);
  auto reported = probe_cli_version(program, paths.search_path, probe_limits);
  if (!reported) return std::string(kDoesntRunText);
  auto announced = parse_semver(version);
  if (!announced || !(*reported == *announced)) return wrong_version_text(semver_text(*reported));
  return std::nullopt;
}

}  // namespace

std::string daemon_write_error_text(std::string_view why) {
  return "couldn't write the daemon update (" + std::string(why) + ")";
}

std::string wrong_version_text(std::string_view reported) {
  return "the daemon update reports version " + std::string(reported) + ", not the one announced";
}

DaemonUpdatePaths daemon_update_paths(const fs::path& state_dir) {
  return DaemonUpdatePaths{state_dir, login_shell_path(), home_dir(),
                           updates_cache_dir().parent_path() / "daemon-updates"};
}

std::optional<std::string> install_daemon_copy(const fs::path& download, const std::string& version,
                                               const DaemonUpdatePaths& paths,
                                               DaemonShared* running,
                                               const zarn::ChildLimits& probe_limits) {
  // The version names folders: only a release version may.
  auto installed = parse_semver(version);
  if (!installed) return version + " is not a release version";
  const fs::path root = paths.state_dir / "daemon";
  const fs::path target = root / version;
  const std::string prefix = "." + version + ".partial-";
  zarn::remove_stale_partials(root, prefix);
  const fs::path work = root / (prefix + std::to_string(::getpid()));
  (void)zarn::remove_tree(work);
  // Private, as the state folder is: the programs in it are run by this application.
  if (auto made = make_private_dirs(work); !made) return daemon_write_error_text(made.error());
  if (auto failed = unpack_and_probe(download, work / "vantorell", version, paths, probe_limits)) {
    (void)zarn::remove_tree(work);
    return failed;
  }
  (void)zarn::remove_tree(target);
  if (::rename(work.c_str(), target.c_str()) != 0) {
    int err = errno;
    (void)zarn::remove_tree(work);
    return write_error(err);
  }
  remove_older_copies(root, *installed, running);
  return std::nullopt;
}

std::optional<std::string> check_daemon_update(const std::function<void(UpdateReport)>& report,
                                               const UpdateClient& client, ManifestCache& cache,
                                               const ManifestKey& key, std::string_view origin,
                                               const DaemonUpdatePaths& paths,
                                               DaemonShared* running,
                                               const DaemonCheckOptions& options) {
  auto shipped = options.shipped_path ? options.shipped_path() : shipped_daemon_path();
  auto chosen = choose_daemon(discover_daemon(shipped, paths.search_path, paths.state_dir,
                                              paths.home_dir, options.probe_limits));
  if (chosen && chosen->version)
    report(
        UpdateReport{UpdateReport::Copy{DaemonCopy{semver_text(*chosen->version), chosen->kind}}});

  auto body = fetch_signed_manifest(
      client, cache, key,
      std::string(origin) + std::string(kDaemonDownloadPrefix) + "/latest.json");
  if (!body) return body.error();
  auto manifest = read_manifest(*body, false);
  if (!manifest) return manifest.error();
  auto version = check_manifest(*manifest, origin, kDaemonDownloadPrefix);
  if (!version) return version.error();
  if (chosen && chosen->version && !is_newer(*version, *chosen->version)) return std::nullopt;
  auto file = choose_daemon_file(manifest->files);
  if (!file) return std::nullopt;

  report(UpdateReport{UpdateReport::DaemonUpdate{
      DaemonUpdateReport{DaemonUpdateReport::Downloading{manifest->version}}}});
  auto download = download_update_file(client, *file, paths.download_dir);
  if (!download) return download.error();
  auto failed =
      install_daemon_copy(*download, manifest->version, paths, running, options.probe_limits);
  ::unlink(download->c_str());
  if (failed) return failed;
  report(UpdateReport{UpdateReport::Copy{DaemonCopy{manifest->version, DaemonKind::Managed}}});
  return std::nullopt;
}

void hand_over_daemon(AppState& state) {
  if (!state.services || !state.services->client.shared->daemon_is_ours.load()) return;
  state.daemon_handover_version = newer_daemon_copy(state);
  try {
    std::thread([client = state.services->client] { restart_daemon(client); }).detach();
  } catch (const std::system_error& e) {
    // Tried again when the controller next decides on a hand-over.
    state.daemon_handover_version.reset();
    zarn::log_line("vantorell-connect",
                   std::string("daemon update: couldn't start the hand-over: ") + e.what());
  }
}

}  // namespace vantorell
