// A request line sent to the stand-in daemon, answered as its connection thread would, then
// every simulated change it scheduled applied at once.
#include <cstdint>
#include <string_view>

#include "daemon/src/request_line.h"
#include "daemon/src/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (!standin::request_line_problem(line).empty()) return 0;
  standin::Json request = standin::parse_json(line);
  standin::World world("0.7.0", 1);
  // The server answers a type error in the request with an error reply.
  try {
    standin::Answer answer = world.handle(request);
    (void)standin::dump_json(answer.reply);
    for (standin::Timer& t : answer.timers) (void)t.action(world);
    (void)standin::dump_json(world.status_wire());
    (void)standin::dump_json(world.providers_wire());
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
