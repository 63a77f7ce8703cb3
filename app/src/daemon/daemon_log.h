#pragma once
// The file a started daemon writes its output to, `daemon.log` in the state directory.
#include <filesystem>

#include "app/src/daemon/fd.h"
#include "zarn-base/src/result.h"

namespace vantorell {

// Opens `<state_dir>/daemon.log` for appending (made 0600 when missing) without ever blocking
// and without following a link. Anything there but a regular file (a FIFO, a link, a
// directory) is moved aside to "daemon.log.moved-<seconds>" and a fresh file is started, with
// one line in the program's log saying so.
zarn::Result<Fd> open_daemon_log(const std::filesystem::path& state_dir);

}  // namespace vantorell
