#pragma once
// How the playground names its open shortcut: "Ctrl+Shift+P".
#include <string>

#include "zarn/src/shortcuts/keys.h"

namespace zarn {

std::string shortcut_label(Shortcut s);

}  // namespace zarn
