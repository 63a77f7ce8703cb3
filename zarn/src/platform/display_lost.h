#pragma once
// When the X server goes away (the session ends, the server fails), Xlib ends the process from
// inside whichever call found the connection gone, on whichever thread made it, and no quit
// runs. The hook is what must still happen first: it runs once, there, before the end.
#include <functional>

namespace zarn {

void display_lost_hook_set(std::function<void()> hook);
// Takes Xlib's handler for a lost connection (once; every connection of the process shares it).
void display_lost_handler_install();

}  // namespace zarn
