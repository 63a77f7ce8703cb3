#include "zarn/src/telemetry/commit_causes.h"

#include <array>

namespace zarn {

namespace {
constexpr std::array<std::string_view, 10> kCauseNames = {"poll",     "input",  "layout",  "read",  "dirty",
                                                         "relayout", "settle", "virtual", "route", "instant"};
}  // namespace

std::vector<std::string_view> gate_commit_cause_name(uint16_t causes) {
  std::vector<std::string_view> out;
  for (size_t bit = 0; bit < kCauseNames.size(); ++bit)
    if (causes & (1u << bit)) out.push_back(kCauseNames[bit]);
  return out;
}

}  // namespace zarn
