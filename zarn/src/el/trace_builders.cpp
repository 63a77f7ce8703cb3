/*
 * Stores a trace name, class or host in the element's properties, with a later call replacing the
 * earlier value.
 */
#include "zarn/src/el/trace_builders.h"

#include <utility>

namespace zarn {

El el_trace_name(El e, std::string name) {
  e.props.mut().trace_name = std::move(name);
  return e;
}

El el_trace_class(El e, std::string cls) {
  e.props.mut().trace_class = std::move(cls);
  return e;
}

El el_trace_host(El e, std::string host) {
  e.props.mut().trace_host = std::move(host);
  return e;
}

}  // namespace zarn
