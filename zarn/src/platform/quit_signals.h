#pragma once
// SIGTERM, SIGINT and SIGHUP (the session logging out, an interrupt, a closing terminal) ask the application to quit: the
// first one runs the application's own quit, on a thread of its own, once; a second one ends
// the process at once. The handler only writes a byte to a pipe that thread reads.
#include <functional>

namespace zarn {

// Installs the handlers once per process; later calls change nothing.
void quit_signals_install(std::function<void()> on_quit);

}  // namespace zarn
