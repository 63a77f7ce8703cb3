/*
 * Turns one JSON reply into the lines to send, bent by a list of named faults. The table is loaded
 * once from JSON and looked up by operation; the names found are then given to render_reply. There
 * the order of steps matters: changes to the reply itself come first, so the altered copies sent
 * ahead of it carry them too, and padding and extra members come last, so that only the final
 * reply has them.
 */
#include "daemon/src/faults.h"

namespace standin {
namespace {

void add_extra_members(Json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) add_extra_members(member);
    // Added after the walk over the members: were it added first, the walk would enter the new
    // object, add to that one as well, and never end.
    value["_standin"] = Json{{"nested", Json::array({1, Json{{"deep", nullptr}}})}};
  } else if (value.is_array()) {
    for (auto& element : value) add_extra_members(element);
  }
}

// Points into the reply given, so writing through it changes that reply. Null when neither payload
// holds a status, as in an error reply.
Json* status_of(Json& reply) {
  for (const char* payload : {"result", "event"}) {
    if (reply.contains(payload) && reply[payload].is_object() && reply[payload].contains("status"))
      return &reply[payload]["status"];
  }
  return nullptr;
}

Json* kind_holder(Json& reply) {
  for (const char* payload : {"result", "event"}) {
    if (reply.contains(payload) && reply[payload].is_object()) return &reply[payload];
  }
  return nullptr;
}

std::string move_type_last(const Json& reply) {
  Json out = Json::object();
  for (auto& [key, member] : reply.items())
    if (key != "type") out[key] = member;
  if (reply.contains("type")) out["type"] = reply["type"];
  return dump_json(out);
}

}  // namespace

// Faults under "*" come first, then the operation's own. fault_arg takes the first match, so a "*"
// entry wins over the operation's.
std::vector<std::string> Faults::for_op(const std::string& op) const {
  std::vector<std::string> out;
  for (const char* key : {"*", op.c_str()}) {
    auto it = by_op.find(key);
    if (it != by_op.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

bool Faults::load(const Json& table) {
  if (!table.is_object()) return false;
  // Filled aside and moved in only when the whole table has passed, so a bad entry leaves the
  // earlier faults in force.
  std::map<std::string, std::vector<std::string>> next;
  for (auto& [op, list] : table.items()) {
    if (!list.is_array()) return false;
    for (auto& f : list) {
      if (!f.is_string()) return false;
      next[op].push_back(f.get<std::string>());
    }
  }
  by_op = std::move(next);
  return true;
}

bool has_fault(const std::vector<std::string>& faults, const std::string& name) {
  for (auto& f : faults)
    if (f == name) return true;
  return false;
}

// With the name "error", the fault "error:busy" gives "busy". No match and an empty argument both
// give an empty string.
std::string fault_arg(const std::vector<std::string>& faults, const std::string& name) {
  std::string prefix = name + ":";
  for (auto& f : faults)
    if (f.rfind(prefix, 0) == 0) return f.substr(prefix.size());
  return {};
}

// Returns the lines in sending order, the extra ones first and the reply itself last, each with
// its line end. The original is left as it was.
std::vector<std::string> render_reply(const Json& original, const std::vector<std::string>& faults) {
  Json reply = original;
  std::vector<std::string> before;

  std::string code = fault_arg(faults, "error");
  if (!code.empty()) {
    // Replaces the reply but keeps its id. The status faults below then find no status and change
    // nothing.
    reply = Json{{"type", "error"},
                 {"id", original.value("id", "1")},
                 {"code", code},
                 {"message", "The stand-in daemon was told to refuse this (" + code + ")."}};
  }
  // The type test comes first: after a forced error there is no "result" to look into.
  if (has_fault(faults, "status-event") && reply.value("type", "") == "result" &&
      reply["result"].value("kind", "") == "status") {
    reply = Json{{"type", "event"},
                 {"id", reply["id"]},
                 {"event", Json{{"kind", "status"}, {"status", reply["result"]["status"]}}}};
  }
  if (has_fault(faults, "unknown-browser-state")) {
    if (Json* status = status_of(reply); status && status->contains("browser") && (*status)["browser"].is_object())
      (*status)["browser"]["state"] = "teleporting";
  }
  // Set before the copies are made, so they carry this id as well.
  if (has_fault(faults, "odd-id")) reply["id"] = "42";

  // Written out by hand, since its id holds the bytes ff fe, which occur in no valid UTF-8.
  if (has_fault(faults, "bad-utf8")) before.push_back("{\"type\":\"result\",\"id\":\"\xff\xfe\"}");
  if (has_fault(faults, "garbage-before")) {
    before.push_back("this is not a reply");
    before.push_back("");
  }
  if (has_fault(faults, "unknown-kind-before")) {
    Json copy = reply;
    // Without a payload object the copy goes out unaltered; the state and access faults below add
    // no line when they have nothing to change.
    if (Json* holder = kind_holder(copy)) (*holder)["kind"] = "mystery";
    before.push_back(dump_json(copy));
  }
  if (has_fault(faults, "unknown-state-before")) {
    Json copy = reply;
    if (Json* status = status_of(copy)) {
      (*status)["state"] = "hovering";
      before.push_back(dump_json(copy));
    }
  }
  if (has_fault(faults, "unknown-access-before")) {
    Json copy = reply;
    if (Json* status = status_of(copy); status && status->contains("machine") && (*status)["machine"].is_object()) {
      (*status)["machine"]["accessMode"] = "half-access";
      before.push_back(dump_json(copy));
    }
  }
  if (has_fault(faults, "deep-before")) {
    Json copy = reply;
    Json deep = Json::array();
    // Starting from one empty array, 126 wraps make 127.
    for (int i = 0; i < 126; ++i) deep = Json::array({deep});
    // The envelope's object and 127 arrays: 128 levels.
    copy["deep"] = deep;
    before.push_back(dump_json(copy));
  }
  if (has_fault(faults, "duplicate-before")) {
    std::string text = dump_json(reply);
    // Position 1 is just after the opening brace: the line begins {"type":"result", and holds its
    // own "type" again further on. This is done on the text because a Json object keeps one member
    // per key.
    text.insert(1, "\"type\":" + dump_json(reply.value("type", "result")) + ",");
    before.push_back(text);
  }

  if (has_fault(faults, "extra-members")) add_extra_members(reply);
  if (has_fault(faults, "long-reply")) reply["padding"] = std::string(20000, 'x');

  // Rendered last, so moving "type" also takes in the padding and extra members added above.
  std::string main = has_fault(faults, "type-last") ? move_type_last(reply) : dump_json(reply);
  const char* end = has_fault(faults, "crlf") ? "\r\n" : "\n";
  std::vector<std::string> lines;
  // The chosen line end goes on the extra lines too; the empty one becomes a bare line end.
  for (auto& b : before) lines.push_back(b + end);
  lines.push_back(main + end);
  return lines;
}

}  // namespace standin
