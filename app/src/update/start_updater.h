#pragma once
// The self-update's start-up: whether updates run, and the updater's shared record.
#include <filesystem>
#include <memory>

#include "app/src/daemon/channel.h"
#include "app/src/daemon/messages.h"
#include "app/src/state.h"
#include "zarn/src/app/update_queue.h"

namespace vantorell {

// The updater's shared record, or none when updates do not run.
std::shared_ptr<UpdaterShared> start_updater(const Sender<DaemonMessage>& sender,
                                             const std::shared_ptr<const zarn::Waker>& waker,
                                             const std::filesystem::path& state_dir);

}  // namespace vantorell
