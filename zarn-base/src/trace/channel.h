#pragma once
// Named numeric channels of trace lines: declared once by id ("cm"), then listed only when their
// value changed ("c") or went away ("cg").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarn {

struct TraceChannel {
  std::optional<double> value;    // current sample, rounded to 1e-4
  std::optional<double> written;  // the value as of the previous write
  std::string name;
  std::string kind;  // "level", "phase" or "position"
  int32_t owner = 0;
  std::optional<std::string> unit;  // set together with owner
  bool announced = false;
};

struct TraceChannelTable {
  std::vector<TraceChannel> channels;  // id = position + 1
  std::unordered_map<std::string, uint32_t> by_name;
};
using TraceChannels = TraceChannelTable;

// Non-finite values are ignored; an unknown kind is fatal; an unknown name creates the channel.
void motion_trace_sample(TraceChannelTable& table, std::string_view name, std::string_view kind, float value);
void trace_channel_clear(TraceChannelTable& table, std::string_view name);
void trace_channel_set_owner(TraceChannelTable& table, std::string_view name, int32_t owner, std::string_view unit);
inline void motion_trace_clear(TraceChannelTable& t, std::string_view name) { trace_channel_clear(t, name); }
inline void motion_trace_set_owner(TraceChannelTable& t, std::string_view name, int32_t owner, std::string_view unit) {
  trace_channel_set_owner(t, name, owner, unit);
}

// Appends the "cm", "c" and "cg" parts to a JSON object under construction (no closing brace).
void write_motion_trace_entry(TraceChannelTable& table, std::string& line);

// The JSON string literal of trace declarations: \n, \", \\ and \u00xx for other controls.
std::string json_quote(std::string_view text);
void append_json_quote(std::string& out, std::string_view text);

}  // namespace zarn
