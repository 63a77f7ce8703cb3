#pragma once
// The self-update's start-up: whether updates run, the updater's shared record, the status a
// just-finished update left behind, and the "vantorell-updater" thread.
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/src/daemon/channel.h"
#include "app/src/daemon/client.h"
#include "app/src/daemon/messages.h"
#include "app/src/update/updater.h"
#include "zarn/src/app/update_queue.h"

namespace vantorell {

// Whether VANTORELL_DISABLE_UPDATES (and a tooling run) leave updates on.
bool updates_wanted();

// The updater's shared record, or none when updates do not run: turned off, a key that is no
// usable public key (one log line says so; it is never used), or no thread to be had.
// `daemon` is the daemon client's shared record, so that the daemon copy update never removes
// the copy the daemon this application started runs from.
std::shared_ptr<UpdaterShared> start_updater(
    const Sender<DaemonMessage>& sender, const std::shared_ptr<const zarn::Waker>& waker,
    const std::filesystem::path& state_dir, std::shared_ptr<DaemonShared> daemon,
    const UpdaterConfig& config = release_updater_config());

}  // namespace vantorell
