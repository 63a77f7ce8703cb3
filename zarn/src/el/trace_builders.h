#pragma once
// How a trace shows an element: a name of its own in place of its key path, and the class and
// host it is filed under. A named element is traced even without a key.
#include <string>

#include "zarn/src/el/el.h"

namespace zarn {

El el_trace_name(El e, std::string name);
El el_trace_class(El e, std::string cls);
El el_trace_host(El e, std::string host);

}  // namespace zarn
