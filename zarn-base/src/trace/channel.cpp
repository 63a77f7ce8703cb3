/*
 * Keeps the latest sample of each named channel and writes to a trace line just what differs from
 * the previous write. Sampling, clearing and owner changes only update the table;
 * write_motion_trace_entry compares value with written, emits the differences and then brings
 * written up to date. The announced flag decides whether a channel's declaration goes out with
 * them.
 */
#include "zarn-base/src/trace/channel.h"

#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"

namespace zarn {

namespace {

// The pointer leads into the channels vector, so it holds only until the next push_back.
TraceChannel* find(TraceChannelTable& table, std::string_view name) {
  auto it = table.by_name.find(std::string(name));
  return it == table.by_name.end() ? nullptr : &table.channels[it->second];
}

}  // namespace

void motion_trace_sample(TraceChannelTable& table, std::string_view name, std::string_view kind, float value) {
  // The channel's earlier sample stays in force.
  if (!std::isfinite(value)) return;
  if (kind != "level" && kind != "phase" && kind != "position") fatal("unknown trace channel kind");
  TraceChannel* c = find(table, name);
  if (!c) {
    // The size before push_back is the index the new channel will get.
    table.by_name.emplace(std::string(name), static_cast<uint32_t>(table.channels.size()));
    table.channels.push_back(TraceChannel{});
    c = &table.channels.back();
    c->name = std::string(name);
    c->kind = std::string(kind);
  }
  // The id stays the same; clearing announced makes the next write declare it again with the new
  // kind.
  if (c->kind != kind) {
    c->kind = std::string(kind);
    c->announced = false;
  }
  // Changes too small to survive the rounding, such as 0.12341 to 0.12342, don't list the channel
  // again.
  c->value = round_half_away(double(value) * 10000.0) / 10000.0;
}

void trace_channel_clear(TraceChannelTable& table, std::string_view name) {
  // The entry itself stays, so a later sample under this name finds the same id.
  if (TraceChannel* c = find(table, name)) c->value.reset();
}

void trace_channel_set_owner(TraceChannelTable& table, std::string_view name, int32_t owner, std::string_view unit) {
  TraceChannel* c = find(table, name);
  if (!c) return;
  // Repeating the same owner and unit must not cause another declaration.
  if (c->unit && *c->unit == unit && c->owner == owner) return;
  c->owner = owner;
  c->unit = std::string(unit);
  c->announced = false;
}

void append_json_quote(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\\') {
      out += "\\\\";
    } else if (u < 0x20) {
      out += "\\u00";
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

std::string json_quote(std::string_view text) {
  std::string out;
  append_json_quote(out, text);
  return out;
}

// Each part starts with a comma, so the line must already hold a member. A new channel sampled at
// 0.5 gives a "cm" entry and [1,0.5]; an unchanged second write adds nothing; after a clear the
// third gives "cg":[1].
void write_motion_trace_entry(TraceChannelTable& table, std::string& line) {
  std::string decl, values, gone;
  for (size_t i = 0; i < table.channels.size(); ++i) {
    TraceChannel& c = table.channels[i];
    const std::string id = std::to_string(i + 1);
    if (c.value) {
      // Declared only once it has a value, so a channel cleared before its first write isn't
      // mentioned.
      if (!c.announced) {
        if (!decl.empty()) decl.push_back(',');
        decl += "{\"id\":" + id + ",\"name\":";
        append_json_quote(decl, c.name);
        decl += ",\"kind\":";
        append_json_quote(decl, c.kind);
        if (c.unit) {
          decl += ", \"owner\":" + std::to_string(c.owner) + ",\"unit\":";
          append_json_quote(decl, *c.unit);
        }
        decl.push_back('}');
        c.announced = true;
      }
      if (!c.written || *c.written != *c.value) {
        if (!values.empty()) values.push_back(',');
        values += "[" + id + ",";
        append_shortest_text(values, *c.value);
        values.push_back(']');
      }
    } else if (c.written) {
      if (!gone.empty()) gone.push_back(',');
      gone += id;
    }
    // Copies the empty state too, so a cleared channel is listed as gone once and its next value
    // is written even if equal to the old one.
    c.written = c.value;
  }
  if (!decl.empty()) line += ",\"cm\":[" + decl + "]";
  if (!values.empty()) line += ",\"c\":[" + values + "]";
  if (!gone.empty()) line += ",\"cg\":[" + gone + "]";
}

}  // namespace zarn
