#pragma once
// Why commits ran: the runtime's per-commit cause bits and their names, which telemetry, the
// budget warning and the motion gate print alike.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn {

namespace commit_reason {
inline constexpr uint16_t kPoll = 0x001;
inline constexpr uint16_t kInput = 0x002;
inline constexpr uint16_t kLayout = 0x004;
inline constexpr uint16_t kRead = 0x008;
inline constexpr uint16_t kDirty = 0x010;
inline constexpr uint16_t kRelayout = 0x020;
inline constexpr uint16_t kSettle = 0x040;
inline constexpr uint16_t kVirtual = 0x080;
inline constexpr uint16_t kRoute = 0x100;
inline constexpr uint16_t kInstant = 0x200;
}  // namespace commit_reason

// The names of the set cause bits 0 to 9, lowest first: poll, input, layout, read, dirty,
// relayout, settle, virtual, route, instant.
std::vector<std::string_view> gate_commit_cause_name(uint16_t causes);

}  // namespace zarn
