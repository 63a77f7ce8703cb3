/*
 * Builds request lines by appending text to one string. Each encoder calls begin_line, which
 * leaves the JSON object open after "id" and "op", then appends members that start with their own
 * comma, and calls end_line to close the object and add the LF. Text values and operation names go
 * through write_json_string, so quotes, backslashes and line breaks in them cannot end a string or
 * a line early.
 */
#include "app/src/protocol/request.h"

namespace vantorell {

// The enum value is used as an index without a check, so op must be one of the declared values.
std::string_view op_name(Op op) { return kOpNames[static_cast<size_t>(op)]; }

// Works because the Op values run from 0 without gaps, in step with kOpNames: 14 gives Events, 15
// gives none.
std::optional<Op> op_from_code(uint8_t code) {
  if (code >= kOpNames.size()) return std::nullopt;
  return static_cast<Op>(code);
}

void write_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // control characters below; as unsigned it is 195 and is copied unchanged.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0a: out += "\\n"; break;
      case 0x0c: out += "\\f"; break;
      case 0x0d: out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

namespace {

// "{"id":<id>,"op":<name>" — the common head of every line.
std::string begin_line(std::string_view id, Op op) {
  std::string out;
  // Only saves reallocations; longer lines still grow as needed.
  out.reserve(128);
  out += "{\"id\":";
  write_json_string(out, id);
  out += ",\"op\":";
  write_json_string(out, op_name(op));
  return out;
}

void end_line(std::string& out) { out += "}\n"; }

void write_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// None is written as an explicit null, so the member is present either way.
void write_optional(std::string& out, const std::optional<std::string>& s) {
  if (s) write_json_string(out, *s);
  else out += "null";
}

// Every line on a request connection carries the id "1".
constexpr std::string_view kRequestId = "1";

}  // namespace

std::string encode_request_line(std::string_view id, Op op) {
  std::string out = begin_line(id, op);
  end_line(out);
  return out;
}

// Starts with a comma, so at least one member must already stand in the open object. It closes the
// settings object but leaves the enclosing one open for the caller.
void write_provider_fields(std::string& out, const ProviderSettings& s) {
  out += ",\"settings\":{\"codingAgent\":";
  write_json_string(out, coding_agent_name(s.codingAgent));
  out += ",\"displayName\":";
  write_json_string(out, s.displayName);
  out += ",\"accentColor\":";
  write_optional(out, s.accentColor);
  out += ",\"enabled\":";
  write_bool(out, s.enabled);
  out += ",\"binaryPath\":";
  write_optional(out, s.binaryPath);
  out += ",\"defaultModel\":";
  write_optional(out, s.defaultModel);
  out += ",\"environment\":[";
  for (size_t i = 0; i < s.environment.size(); ++i) {
    const EnvironmentEntry& e = s.environment[i];
    if (i) out.push_back(',');
    out += "{\"name\":";
    write_json_string(out, e.name);
    // Unlike the optional settings above, an entry without a value leaves the member out instead
    // of writing null.
    if (e.value) {
      out += ",\"value\":";
      write_json_string(out, *e.value);
    }
    out += ",\"sensitive\":";
    write_bool(out, e.sensitive);
    out.push_back('}');
  }
  out += "]}";
}

// Removing id "a" gives {"id":"1","op":"providers.update","mutation":{"_tag":"Remove","id":"a"}}
// and an LF. The outer id is the request's, the inner one the provider's.
std::string encode_provider_update(const ProviderMutation& m) {
  std::string out = begin_line(kRequestId, Op::ProvidersUpdate);
  out += ",\"mutation\":{\"_tag\":";
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ProviderMutation::Create>) write_json_string(out, "Create");
        else if constexpr (std::is_same_v<T, ProviderMutation::Upsert>) write_json_string(out, "Upsert");
        else write_json_string(out, "Remove");
        out += ",\"id\":";
        write_json_string(out, v.id);
        // The test must be at compile time, since Remove has no settings member and the call would
        // not compile for it.
        if constexpr (!std::is_same_v<T, ProviderMutation::Remove>) write_provider_fields(out, v.settings);
      },
      m.v);
  // Closes only the mutation object; end_line closes the request around it.
  out.push_back('}');
  end_line(out);
  return out;
}

std::string encode_terminal_command(const TerminalCommand& c) {
  if (const auto* set = std::get_if<TerminalCommand::Set>(&c.v)) {
    std::string out = begin_line(kRequestId, Op::TerminalSet);
    out += ",\"enabled\":";
    write_bool(out, set->enabled);
    end_line(out);
    return out;
  }
  // With Set ruled out, End is the one alternative left, so this get finds it.
  const auto& end = std::get<TerminalCommand::End>(c.v);
  std::string out = begin_line(kRequestId, Op::TerminalEnd);
  out += ",\"terminalSessionId\":";
  write_json_string(out, end.terminalSessionId);
  end_line(out);
  return out;
}

std::string encode_browser_command(const BrowserCommand& c) {
  std::string out;
  if (const auto* set = std::get_if<BrowserCommand::Set>(&c.v)) {
    out = begin_line(kRequestId, Op::BrowserSet);
    out += ",\"enabled\":";
    write_bool(out, set->enabled);
  } else if (const auto* setup = std::get_if<BrowserCommand::Setup>(&c.v)) {
    out = begin_line(kRequestId, Op::BrowserSetup);
    // A setup without a browser leaves the member out, so the line holds just "id" and "op".
    if (setup->browser) {
      out += ",\"browser\":";
      write_json_string(out, *setup->browser);
    }
  } else {
    out = begin_line(kRequestId, Op::BrowserCloseTab);
    out += ",\"tab\":";
    write_json_string(out, std::get<BrowserCommand::CloseTab>(c.v).tab);
  }
  end_line(out);
  return out;
}

}  // namespace vantorell
