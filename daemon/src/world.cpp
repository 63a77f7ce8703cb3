/*
 * Holds the simulated daemon's state as JSON and answers one request at a time. handle checks the
 * request, changes the state and returns an Answer: the reply, what becomes of the connection,
 * which changes to announce and which timers to start. It writes to no connection itself. Timer
 * actions run later against the same state, so each one first checks that the situation it was
 * made for still stands. apply_scenario replaces parts of the state in one step, after checks that
 * later code relies on. Nothing here takes a lock, so the owner must let one call finish before
 * the next.
 */
#include "daemon/src/world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace standin {
namespace {

// Nine minutes, since 540000 / 60000 = 9. It must fit an int, because the expiry timer casts it to
// one.
constexpr uint64_t kPairingLifetimeMs = 540000;
constexpr size_t kMaxProviders = 32;

// A null value for references to bind to when a request lacks a member; settings_problem and
// apply_scenario then refuse it as not an object.
const Json kAbsent;

// The member, or null when the value is not an object or lacks it; never throws, never copies.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // The pointer looks into obj, so it goes stale once obj is changed or destroyed.
  return it == obj.end() ? nullptr : &*it;
}

// The request's id when it is a string; every reply carries it back.
std::string request_id(const Json& request) {
  const Json* id = member(request, "id");
  return id && id->is_string() ? id->get<std::string>() : std::string();
}

Json result(const std::string& id, Json payload) {
  return Json{{"type", "result"}, {"id", id}, {"result", std::move(payload)}};
}

Json error_reply(const std::string& id, const std::string& code, const std::string& message) {
  return Json{{"type", "error"}, {"id", id}, {"code", code}, {"message", message}};
}

// An optional string member: false when it is there with another type.
bool read_string(const Json& obj, const char* key, std::string& out) {
  const Json* v = member(obj, key);
  // Absent counts as success and leaves out untouched, which is how defaults and earlier settings
  // survive.
  if (!v) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// An optional time in milliseconds, a whole number from 0 to a day: false otherwise.
bool read_ms(const Json& obj, const char* key, int& out) {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_number_integer()) return false;
  // An unsigned value is compared as unsigned, because one above the int64 range would turn
  // negative when read as signed and slip under the limit. The limit itself fits an int, so the
  // cast below loses nothing: 86400000 passes and 86400001 does not.
  if (v->is_number_unsigned() ? v->get<uint64_t>() > 86400000u
                              : (v->get<int64_t>() < 0 || v->get<int64_t>() > 86400000)) return false;
  out = static_cast<int>(v->get<int64_t>());
  return true;
}

// A string member, or null: absent keeps what was there.
bool read_failure(const Json& obj, std::optional<std::string>& out) {
  const Json* v = member(obj, "failure");
  if (!v) return true;
  // Null clears the failure, so a scenario can switch a failing step back to success; leaving the
  // member out can't do that.
  if (v->is_null()) return out = std::nullopt, true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

std::string host_name() {
  char buf[256] = {};
  // One byte is held back so the zeroed buffer still ends in NUL when the name fills it.
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "this-computer";
  return buf;
}

std::string random_user_code() {
  static const char letters[] = "BCDFGHJKLMNPQRSTVWXZ";
  std::random_device rd;
  std::mt19937 gen(rd());
  // sizeof counts the NUL: 20 letters make 21, and 21 - 2 = 19 is the last valid index.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
  std::string code;
  // Nine characters with the dash at index 4, so four letters stand on either side, as in
  // BCDF-GHJK.
  for (int i = 0; i < 9; ++i) code += i == 4 ? '-' : letters[pick(gen)];
  return code;
}

// The result may point into kind, so it is valid only while that string lives unchanged; the
// caller copies it at once.
const char* agent_program(const std::string& kind) {
  if (kind == "claude-code") return "claude";
  return kind.c_str();
}

// The kinds a provider may use. Agents from a scenario aren't held to this list, since
// agent_problem asks just for a string.
bool is_kind(const Json& v) {
  return v.is_string() && (v == "claude-code" || v == "codex" || v == "opencode" || v == "pi");
}

// The contains test must come first, because indexing a const Json with a missing key is
// undefined.
bool optional_string(const Json& obj, const char* key) {
  return !obj.contains(key) || obj[key].is_null() || obj[key].is_string();
}

// Why the provider settings are malformed, or empty when they are fine.
std::string settings_problem(const Json& s) {
  // Applied both to provider changes and to the providers in a scenario, so later code can index
  // the required members without looking for them. This test has to be first, as the ones below
  // assume an object.
  if (!s.is_object()) return "settings must be an object";
  if (!s.contains("codingAgent") || !is_kind(s["codingAgent"])) return "unknown codingAgent";
  if (!s.contains("displayName") || !s["displayName"].is_string()) return "displayName must be a string";
  if (!s.contains("enabled") || !s["enabled"].is_boolean()) return "enabled must be a boolean";
  for (const char* key : {"accentColor", "binaryPath", "defaultModel"})
    if (!optional_string(s, key)) return std::string(key) + " must be a string or null";
  if (!s.contains("environment") || !s["environment"].is_array()) return "environment must be an array";
  for (auto& e : s["environment"]) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) return "a variable needs a name";
    if (!e.contains("sensitive") || !e["sensitive"].is_boolean()) return "a variable needs sensitive";
    // A value may be left out; providers.update then falls back on the stored one.
    if (e.contains("value") && !e["value"].is_string()) return "a variable's value must be a string";
  }
  return {};
}

// Items that aren't objects or lack the key are skipped, and the first match wins. The pointer
// looks into list and must not be used after the list changes.
const Json* find_by(const Json& list, const char* key, const std::string& value) {
  for (auto& item : list)
    if (item.is_object() && item.contains(key) && item[key] == value) return &item;
  return nullptr;
}

// Removes the first match and leaves later duplicates. The callers turn false into a refusal or a
// not-found reply.
bool erase_by(Json& list, const char* key, const std::string& value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_object() && list[i].contains(key) && list[i][key] == value) {
      list.erase(i);
      return true;
    }
  }
  return false;
}

// What the stand-in's own code reads of a stored record must have the type it reads; the
// rest of a scenario is passed on as written.
std::string machine_problem(const Json& m) {
  // Null passes, both for a status without a machine and for the machine a pairing will yield;
  // pair.start then falls back to the default origin.
  if (m.is_null()) return {};
  if (!m.is_object()) return "the machine must be an object or null";
  if (const Json* origin = member(m, "apiOrigin"); origin && !origin->is_string())
    return "the machine's apiOrigin must be a string";
  return {};
}

std::string agent_problem(const Json& a) {
  const Json* kind = member(a, "kind");
  if (!kind || !kind->is_string()) return "an agent needs a kind";
  if (const Json* version = member(a, "version"); version && !version->is_string())
    return "an agent's version must be a string";
  return {};
}

std::string provider_problem(const Json& p) {
  const Json* id = member(p, "id");
  if (!id || !id->is_string()) return "a provider needs an id";
  return settings_problem(p);
}

std::string status_problem(const Json& s) {
  // Absent members pass, because a merge patch can remove them and the code that reads them copes
  // with the gap.
  if (const Json* state = member(s, "state"); state && !state->is_string()) return "the status's state must be a string";
  for (const char* key : {"machine", "pairing", "terminal", "browser"})
    if (const Json* v = member(s, key); v && !v->is_null() && !v->is_object())
      return std::string("the status's ") + key + " must be an object or null";
  if (const Json* m = member(s, "machine"))
    if (std::string problem = machine_problem(*m); !problem.empty()) return problem;
  if (const Json* t = member(s, "terminal"); t && t->is_object()) {
    if (const Json* on = member(*t, "enabled"); on && !on->is_boolean()) return "the terminal's enabled must be a boolean";
    if (const Json* c = member(*t, "connections"); c && !c->is_array())
      return "the terminal's connections must be an array";
  }
  if (const Json* b = member(s, "browser"); b && b->is_object()) {
    if (const Json* state = member(*b, "state"); state && !state->is_string()) return "the browser's state must be a string";
    if (const Json* tabs = member(*b, "tabs"); tabs && !tabs->is_array()) return "the browser's tabs must be an array";
    if (const Json* installed = member(*b, "installed")) {
      if (!installed->is_array()) return "the browser's installed list must be an array";
      for (const Json& i : *installed) {
        const Json* name = member(i, "name");
        if (!name || !name->is_string()) return "an installed browser needs a name";
      }
    }
  }
  return {};
}

}  // namespace

uint64_t now_ms() {
  using namespace std::chrono;
  // Wall-clock time since the epoch, as these values are sent to clients. The server's timers run
  // on a steady clock instead, so a clock change doesn't move them.
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

World::World(std::string v, int p) : version(std::move(v)), pid(p) {
  uint64_t now = now_ms();
  // Starts as an unpaired computer. Members that are null here stay in the stored status, and
  // status_wire leaves them out of replies.
  status = Json{{"state", "unpaired"},
                {"machine", nullptr},
                {"pairing", nullptr},
                {"error", nullptr},
                {"activity", Json{{"turns", 0}, {"runs", 0}, {"instructions", 0}}},
                {"terminal", Json{{"enabled", false},
                                  {"running", false},
                                  {"connections", Json::array()},
                                  {"shells", Json::array()},
                                  {"error", nullptr}}},
                {"browser", Json{{"enabled", false},
                                 {"state", "extension-missing"},
                                 {"browsers", Json::array()},
                                 {"installed", Json::array({Json{{"name", "Google Chrome"}, {"hasExtension", false}},
                                                            Json{{"name", "Chromium"}, {"hasExtension", false}}})},
                                 {"tabs", Json::array()},
                                 {"relayVersion", nullptr},
                                 {"error", nullptr}}}};
  // The activity times are relative to start-up: 12 * 60000 is twelve minutes ago, 3600000 an hour
  // and 86400000 a day.
  sessions = Json::array(
      {Json{{"id", "ses_01"}, {"title", "Fix the flaky login test"}, {"state", "running"},
            {"codingAgent", "claude-code"}, {"lastActivityAt", now - 12 * 60000}},
       Json{{"id", "ses_02"}, {"title", "Refactor the billing module"}, {"state", "completed"},
            {"codingAgent", "codex"}, {"lastActivityAt", now - 3600000}},
       Json{{"id", "ses_03"}, {"title", "Look into the memory leak"}, {"state", "failed"},
            {"codingAgent", nullptr}, {"lastActivityAt", now - 86400000}}});
  agents = Json::array({Json{{"kind", "claude-code"}, {"version", "2.1.319"}},
                        Json{{"kind", "codex"}, {"version", "0.166.0"}}});
  providers = Json::array({Json{{"id", "claude-code"},
                                {"codingAgent", "claude-code"},
                                {"displayName", "Claude Code"},
                                {"accentColor", nullptr},
                                {"enabled", true},
                                {"binaryPath", nullptr},
                                {"defaultModel", nullptr},
                                {"environment", Json::array()}}});
  // Null means that codingAgents.setup makes up results from the agents. An empty array from a
  // scenario is different: it is returned as it is.
  setup_results = nullptr;
  // What resolve_pairing copies into the status when a pairing succeeds; its apiOrigin also forms
  // the addresses pair.start gives out.
  machine_on_pairing = Json{{"machineId", "mch_01JD8Q4ZK2"},
                            {"name", host_name()},
                            {"workspaceId", "wks_01JD8Q4ZAB12"},
                            {"apiOrigin", "https://app.vantorell.com"},
                            {"accessMode", "full-access"}};
}

bool World::apply_scenario(const Json& s, std::string* why) {
  auto fail = [&](std::string text) {
    *why = std::move(text);
    return false;
  };
  if (!s.is_object()) return fail("the scenario must be a JSON object");
  // Everything is checked on copies first, so a malformed scenario changes nothing.
  Json next_status = status;
  if (const Json* patch = member(s, "status")) {
    if (!patch->is_object()) return fail("\"status\" must be an object");
    // A merge patch merges objects member by member, replaces arrays whole and removes members
    // given as null. So {"terminal": {"enabled": true}} keeps the other terminal members. The
    // merged result is what gets checked, since that is what later code reads.
    next_status.merge_patch(*patch);
    if (std::string problem = status_problem(next_status); !problem.empty()) return fail(problem);
  }
  // One row for each list a scenario can replace, with an optional check for its items. The loop
  // that stores the lists walks the same rows, so a row added here is both checked and stored.
  struct List {
    const char* key;
    Json* target;
    std::string (*problem)(const Json&);
  };
  const List lists[] = {{"sessions", &sessions, nullptr},
                        {"agents", &agents, agent_problem},
                        {"providers", &providers, provider_problem},
                        {"setupResults", &setup_results, nullptr}};
  for (const List& l : lists) {
    const Json* v = member(s, l.key);
    if (!v) continue;
    if (!v->is_array()) return fail(std::string("\"") + l.key + "\" must be an array");
    for (const Json& item : *v) {
      if (!item.is_object()) return fail(std::string("\"") + l.key + "\" must hold objects");
      if (l.problem)
        if (std::string problem = l.problem(item); !problem.empty())
          return fail(std::string("\"") + l.key + "\": " + problem);
    }
  }
  // Working copies that start from the current settings, so a scenario naming one field keeps the
  // others.
  std::string outcome = pair_outcome, message = pair_message, code = user_code;
  int pair_delay = pair_delay_ms, terminal_ms = terminal_start_ms, browser_ms = browser_step_ms;
  Json machine = machine_on_pairing;
  auto terminal_fail = terminal_failure, browser_fail = browser_failure;
  if (const Json* p = member(s, "pairing"); p && p->is_object()) {
    if (!read_string(*p, "outcome", outcome) || !read_string(*p, "message", message) ||
        !read_string(*p, "userCode", code))
      return fail("the pairing's outcome, message and userCode must be strings");
    if (!read_ms(*p, "delayMs", pair_delay)) return fail("the pairing's delayMs must be a whole number of milliseconds");
    // This is the machine a later pairing will yield; the one paired now is changed through the
    // status patch.
    if (const Json* m = member(*p, "machine")) {
      if (std::string problem = machine_problem(*m); !problem.empty()) return fail(problem);
      machine = *m;
    }
  }
  // This member sets how a later terminal start behaves, while the terminal state that clients see
  // is patched under status.
  if (const Json* t = member(s, "terminal"); t && t->is_object()) {
    if (!read_ms(*t, "startMs", terminal_ms)) return fail("the terminal's startMs must be a whole number of milliseconds");
    if (!read_failure(*t, terminal_fail)) return fail("the terminal's failure must be a string or null");
  }
  if (const Json* b = member(s, "browserSetup"); b && b->is_object()) {
    if (!read_ms(*b, "stepMs", browser_ms)) return fail("the browser set-up's stepMs must be a whole number of milliseconds");
    if (!read_failure(*b, browser_fail)) return fail("the browser set-up's failure must be a string or null");
  }
  // Loaded into a copy, so a malformed table leaves the faults in use alone.
  Faults next_faults = faults;
  if (const Json* f = member(s, "faults"); f && !next_faults.load(*f))
    return fail("\"faults\" must map operations to lists of fault names");

  // The commit starts here. Nothing below can report failure, so a new check belongs above this
  // line.
  status = std::move(next_status);
  // Lists are replaced whole, not merged with what was there.
  for (const List& l : lists)
    if (const Json* v = member(s, l.key)) *l.target = *v;
  pair_outcome = outcome;
  pair_message = message;
  user_code = code;
  pair_delay_ms = pair_delay;
  machine_on_pairing = std::move(machine);
  terminal_start_ms = terminal_ms;
  terminal_failure = terminal_fail;
  browser_step_ms = browser_ms;
  browser_failure = browser_fail;
  faults = std::move(next_faults);
  return true;
}

Json World::status_wire() const {
  Json out{{"state", status.value("state", "unpaired")}, {"daemonVersion", version}, {"daemonPid", pid}};
  // Null members are left out rather than sent as null, so the reply of an unpaired computer has
  // no machine member.
  for (const char* key : {"machine", "pairing", "error", "activity", "terminal", "browser"})
    if (status.contains(key) && !status[key].is_null()) out[key] = status[key];
  return out;
}

Json World::providers_wire() const {
  Json out = Json::array();
  for (auto& p : providers) {
    // Works on a copy, because the stored record has to keep the real values that this method
    // blanks out.
    Json w = p;
    Json env = Json::array();
    for (auto& e : p.value("environment", Json::array())) {
      // A sensitive variable goes out with an empty value and valueRedacted set, which tells the
      // client that the text was withheld rather than empty.
      bool sensitive = e.value("sensitive", false);
      env.push_back(Json{{"name", e.value("name", "")},
                         {"value", sensitive ? std::string() : e.value("value", std::string())},
                         {"sensitive", sensitive},
                         {"valueRedacted", sensitive}});
    }
    w["environment"] = env;
    // A detection given by a scenario is passed on as it is. Otherwise a disabled provider is
    // settled first, then an explicit binary path, and the agents list comes last. With a path set
    // the list isn't consulted, so a missing file gives Unavailable even when the agent is listed.
    if (!p.contains("detection")) {
      std::string kind = p.value("codingAgent", "");
      struct stat st {};
      if (!p.value("enabled", false)) {
        w["detection"] = Json{{"_tag", "Disabled"}};
      } else if (p.contains("binaryPath") && p["binaryPath"].is_string()) {
        std::string path = p["binaryPath"];
        // stat follows symbolic links, so a link to a regular file counts, while a directory does
        // not.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
          w["detection"] = Json{{"_tag", "Ready"}, {"version", "1.0.0"}};
        else
          w["detection"] = Json{{"_tag", "Unavailable"}, {"reason", path + " was not found"}};
      } else if (const Json* agent = find_by(agents, "kind", kind)) {
        w["detection"] = Json{{"_tag", "Ready"}, {"version", agent->value("version", "")}};
      } else {
        w["detection"] = Json{{"_tag", "Unavailable"}, {"reason", std::string(agent_program(kind)) + " not found on PATH"}};
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

// Ends the open pairing. "paired" connects the configured machine, "failed" carries the message,
// "denied" is passed on, and any other word counts as expired. It is reached from the timers, from
// fake.pair and from the server's pair-sequence fault.
Effect World::resolve_pairing(const std::string& outcome, const std::string& message, uint64_t serial) {
  Effect effect;
  // A stale serial or no open pairing gives an empty effect, so a timer left over from a replaced
  // or finished pairing changes nothing and announces nothing.
  if (serial != pairing_serial || status["pairing"].is_null()) return effect;
  status["pairing"] = nullptr;
  if (outcome == "paired") {
    status["machine"] = machine_on_pairing;
    status["state"] = "connected";
    effect.pair_event = Json{{"kind", "paired"}, {"machine", machine_on_pairing}};
  } else {
    status["state"] = "unpaired";
    if (outcome == "failed")
      effect.pair_event = Json{{"kind", "failed"}, {"message", message}};
    else
      effect.pair_event = Json{{"kind", outcome == "denied" ? "denied" : "expired"}};
  }
  // Retires the serial: the other timer of this pairing no longer matches, and the server drops
  // it.
  ++pairing_serial;
  effect.push_status = true;
  return effect;
}

Answer World::handle(const Json& request) {
  Answer a;
  const std::string id = request_id(request);
  const Json* op_value = member(request, "op");
  if (!op_value || !op_value->is_string()) {
    a.reply = error_reply(id, "invalid-request", "The request is not a JSON object with an op.");
    return a;
  }
  const std::string op = op_value->get<std::string>();
  // Reads the status at the moment of the call, so it must be called after the change that the
  // reply is to show.
  auto status_result = [&] { return result(id, Json{{"kind", "status"}, {"status", status_wire()}}); };
  // Fills the error reply and returns nothing; the comma in the return statements below runs it
  // first and then returns a.
  auto bad = [&](const std::string& why) { a.reply = error_reply(id, "invalid-request", why); };
  if (const Json* given = member(request, "id"); given && !given->is_string())
    return bad("The request's id must be a string."), a;
  // Judged by the machine and not by the state word, so a paused computer still counts as paired.
  bool paired = status.contains("machine") && status["machine"].is_object();

  if (op == "events") {
    // Gives the subscriber a full status to start from; later changes reach it as events.
    a.reply = status_result();
    a.keep = Keep::Subscribe;
  } else if (op == "pair.start") {
    if (paired) {
      a.reply = error_reply(id, "already-paired", "This computer is already paired. Unpair it first.");
      return a;
    }
    // Takes a new serial even while another pairing is open. The new pairing replaces the old one,
    // whose timers stop matching.
    uint64_t serial = ++pairing_serial;
    std::string code = user_code.empty() ? random_user_code() : user_code;
    std::string base = machine_on_pairing.is_object() ? machine_on_pairing.value("apiOrigin", "https://app.vantorell.com")
                                                      : std::string("https://app.vantorell.com");
    Json pairing{{"userCode", code},
                 {"verificationUri", base + "/machines/connect"},
                 {"verificationUriComplete", base + "/machines/connect?code=" + code},
                 {"expiresAt", now_ms() + kPairingLifetimeMs}};
    status["pairing"] = pairing;
    status["state"] = "pairing";
    a.reply = result(id, Json{{"kind", "pairing"}, {"pairing", pairing}});
    // Keeps the connection open, because the outcome is sent on it later as an event.
    a.keep = Keep::AwaitPairing;
    a.effect.push_status = true;
    // With "none" there is no outcome timer, and the pairing stays open until fake.pair resolves
    // it, it is replaced or unpaired, or it expires.
    if (pair_outcome != "none") {
      std::string outcome = pair_outcome, message = pair_message;
      // The outcome and message are captured by value, so a scenario applied later doesn't alter a
      // pairing already begun. The machine, by contrast, is read when the timer runs.
      a.timers.push_back({pair_delay_ms, [=](World& w) { return w.resolve_pairing(outcome, message, serial); }, serial});
    }
    // Set beside the outcome timer, and whichever runs first ends the pairing. An outcome delay of
    // 600000 would therefore come too late, after the expiry at 540000.
    a.timers.push_back({static_cast<int>(kPairingLifetimeMs),
                        [=](World& w) { return w.resolve_pairing("expired", "", serial); }, serial});
  } else if (op == "connect" || op == "disconnect") {
    if (!paired) {
      a.reply = error_reply(id, "not-paired", "This computer isn't paired yet.");
      return a;
    }
    status["state"] = op == "connect" ? "connected" : "paused";
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "unpair") {
    status["machine"] = nullptr;
    status["pairing"] = nullptr;
    status["state"] = "unpaired";
    // Ends a pairing under way as well, so its timers can't pair the computer after this request.
    ++pairing_serial;
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "sessions.list") {
    a.reply = result(id, Json{{"kind", "sessions"}, {"sessions", sessions}});
  } else if (op == "agents.list") {
    a.reply = result(id, Json{{"kind", "agents"}, {"agents", agents}});
  } else if (op == "providers.list") {
    a.reply = result(id, Json{{"kind", "providers"}, {"providers", providers_wire()}});
  } else if (op == "providers.update") {
    const Json* mutation = member(request, "mutation");
    const Json* tag_value = mutation ? member(*mutation, "_tag") : nullptr;
    const Json* id_value = mutation ? member(*mutation, "id") : nullptr;
    if (!tag_value || !tag_value->is_string() || !id_value || !id_value->is_string())
      return bad("The provider change needs a _tag and an id."), a;
    const Json& m = *mutation;
    const std::string tag = tag_value->get<std::string>(), provider = id_value->get<std::string>();
    // A refusal travels inside an ordinary result, next to the provider list as it stands, whereas
    // a malformed change gets an error reply.
    std::optional<std::string> refused;
    bool changed = false;
    if (tag == "Remove") {
      if (erase_by(providers, "id", provider))
        changed = true;
      else
        refused = "There is no provider \"" + provider + "\".";
    } else if (tag == "Create" || tag == "Upsert") {
      const Json* given = member(m, "settings");
      const Json& settings = given ? *given : kAbsent;
      // After this check the required members can be indexed below without further tests.
      std::string problem = settings_problem(settings);
      if (!problem.empty()) return bad("The provider change is malformed: " + problem + "."), a;
      // Points into providers, so it is used only before the list is changed further down.
      const Json* existing = find_by(providers, "id", provider);
      Json env = Json::array();
      for (auto& e : settings["environment"]) {
        std::string name = e["name"];
        Json entry{{"name", name}, {"sensitive", e["sensitive"]}};
        if (e.contains("value")) {
          entry["value"] = e["value"];
        } else {
          // Clients receive sensitive values blank, so a change may leave a value out to keep the
          // stored one, looked up by the variable's name. If nothing is stored under that name, a
          // sensitive variable is refused and a plain one becomes empty.
          const Json* old = existing ? find_by((*existing)["environment"], "name", name) : nullptr;
          if (old && old->contains("value")) {
            entry["value"] = (*old)["value"];
          } else if (e["sensitive"].get<bool>()) {
            refused = "Enter a value for " + name + ".";
          } else {
            entry["value"] = "";
          }
        }
        // Searching back from position 0 can match just at the start, which makes this a prefix
        // test: VANTORELL_HOME is refused and MY_VANTORELL_HOME is not.
        if (name.rfind("VANTORELL_", 0) == 0) refused = "Variables whose names begin with VANTORELL_ are reserved.";
        env.push_back(entry);
      }
      if (provider.empty()) refused = "A provider needs an id.";
      if (tag == "Create" && existing) refused = "A provider with the id \"" + provider + "\" already exists.";
      // These checks overwrite one another, so the last that applies supplies the message. An
      // existing provider can still be replaced when the list is full: with 32 stored, an Upsert
      // of a known id passes and one of a new id is refused.
      if (!existing && providers.size() >= kMaxProviders) refused = "There can be at most 32 providers.";
      if (!refused) {
        // Built from named members, so unknown settings are dropped. A detection that the old
        // record brought from a scenario goes too, and providers_wire works one out from then on.
        Json stored{{"id", provider},
                    {"codingAgent", settings["codingAgent"]},
                    {"displayName", settings["displayName"]},
                    {"accentColor", settings.value("accentColor", Json())},
                    {"enabled", settings["enabled"]},
                    {"binaryPath", settings.value("binaryPath", Json())},
                    {"defaultModel", settings.value("defaultModel", Json())},
                    {"environment", env}};
        bool replaced = false;
        // Replacing in place keeps the provider's position in the list; just a new id goes to the
        // end.
        for (auto& p : providers)
          if (p.value("id", "") == provider) p = stored, replaced = true;
        if (!replaced) providers.push_back(stored);
        changed = true;
      }
    } else {
      return bad("Unknown provider change \"" + tag + "\"."), a;
    }
    Json payload{{"kind", "providers"}, {"providers", providers_wire()}};
    if (refused) payload["refused"] = *refused;
    a.reply = result(id, payload);
    // A refused change stored nothing, so the subscribers aren't told of it.
    a.effect.push_providers = changed;
  } else if (op == "terminal.set") {
    if (!request.contains("enabled") || !request["enabled"].is_boolean()) return bad("terminal.set needs enabled."), a;
    bool on = request["enabled"];
    Json& t = status["terminal"];
    // A scenario may have removed the terminal, so it is rebuilt before its members are used.
    if (!t.is_object()) t = Json{{"enabled", false}, {"running", false}, {"connections", Json::array()}, {"shells", Json::array()}};
    // Setting the value it already has leaves everything alone, so a repeated request neither
    // restarts a running terminal nor adds a second start timer.
    if (t.value("enabled", false) != on) {
      t["enabled"] = on;
      t["running"] = false;
      t["error"] = nullptr;
      if (on) {
        // Captured when the terminal is switched on, so a failure set by a later scenario applies
        // to the next start and not to this one.
        auto failure = terminal_failure;
        a.timers.push_back({terminal_start_ms, [failure](World& w) {
                              Effect e;
                              Json& term = w.status["terminal"];
                              // The terminal may have been switched off, or removed by a scenario,
                              // while the timer waited. The empty effect then announces nothing.
                              if (!term.is_object() || !term.value("enabled", false)) return e;
                              if (failure) {
                                term["error"] = *failure;
                              } else {
                                term["running"] = true;
                                term["shells"] = Json::array({Json{{"shellId", "sh_1"}, {"attached", false}, {"startedAt", now_ms()}}});
                              }
                              e.push_status = true;
                              return e;
                            }});
      } else {
        // Switching off takes hold at once: connections and shells end without a timer.
        t["connections"] = Json::array();
        t["shells"] = Json::array();
      }
      a.effect.push_status = true;
    }
    a.reply = status_result();
  } else if (op == "terminal.end") {
    if (!request.contains("terminalSessionId") || !request["terminalSessionId"].is_string())
      return bad("terminal.end needs terminalSessionId."), a;
    std::string session = request["terminalSessionId"];
    Json& t = status["terminal"];
    // The erase comes last because it needs the list to exist; when it finds no such session, its
    // false leads to the same not-found reply.
    if (!t.is_object() || !t.contains("connections") || !erase_by(t["connections"], "terminalSessionId", session)) {
      a.reply = error_reply(id, "not-found", "There's no terminal session \"" + session + "\".");
      return a;
    }
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "browser.set") {
    if (!request.contains("enabled") || !request["enabled"].is_boolean()) return bad("browser.set needs enabled."), a;
    Json& b = status["browser"];
    // Accepted in the ready state alone, so the switch can't be turned either way before set-up
    // has finished.
    if (!b.is_object() || b.value("state", "") != "ready") {
      a.reply = error_reply(id, "browser-not-ready", "Set up the browser extension first.");
      return a;
    }
    b["enabled"] = request["enabled"];
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "browser.setup") {
    if (request.contains("browser") && !request["browser"].is_string()) return bad("browser must be a string."), a;
    Json& b = status["browser"];
    if (!b.is_object()) return a.reply = error_reply(id, "unsupported", "The browser feature isn't available here."), a;
    std::string name = request.value("browser", std::string());
    // The request's choice comes first, then the first installed browser, then a fixed name. An
    // empty string counts as no choice.
    if (name.empty() && b.contains("installed") && !b["installed"].empty()) name = b["installed"][0].value("name", "");
    if (name.empty()) name = "Google Chrome";
    // The set-up moves from installing to waiting and then to ready or failed. Both timers count
    // from this request: with a step of 1500 ms, waiting comes after 1.5 seconds and the end after
    // 3.
    b["state"] = "installing";
    b["error"] = nullptr;
    auto failure = browser_failure;
    a.timers.push_back({browser_step_ms, [](World& w) {
                          Effect e;
                          // A scenario may have put the browser in another state meanwhile; the
                          // step then leaves it alone.
                          if (w.status["browser"].value("state", "") != "installing") return e;
                          w.status["browser"]["state"] = "waiting";
                          e.push_status = true;
                          return e;
                        }});
    // Doubling the longest step a scenario can set gives 172800000, which still fits an int. With
    // a step of 0 this timer still runs second, because the server keeps timers that are due
    // together in the order they were added.
    a.timers.push_back({2 * browser_step_ms, [name, failure](World& w) {
                          Effect e;
                          Json& br = w.status["browser"];
                          if (br.value("state", "") != "waiting") return e;
                          if (failure) {
                            br["state"] = "failed";
                            br["error"] = *failure;
                          } else {
                            br["state"] = "ready";
                            br["enabled"] = true;
                            br["relayVersion"] = "1.3.0";
                            br["browsers"] = Json::array({Json{{"id", "brw_1"}, {"name", name}}});
                            // Marks the chosen browser as having the extension, or adds it when it
                            // isn't listed. This also works when a patch has removed the list:
                            // looping over null visits nothing, and push_back turns null into an
                            // array.
                            bool found = false;
                            for (auto& i : br["installed"])
                              if (i.value("name", "") == name) i["hasExtension"] = true, found = true;
                            if (!found) br["installed"].push_back(Json{{"name", name}, {"hasExtension", true}});
                          }
                          e.push_status = true;
                          return e;
                        }});
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "browser.closeTab") {
    if (!request.contains("tab") || !request["tab"].is_string()) return bad("browser.closeTab needs tab."), a;
    std::string tab = request["tab"];
    Json& b = status["browser"];
    if (!b.is_object() || !b.contains("tabs") || !erase_by(b["tabs"], "tab", tab)) {
      a.reply = error_reply(id, "not-found", "There's no tab \"" + tab + "\".");
      return a;
    }
    a.reply = status_result();
    a.effect.push_status = true;
  } else if (op == "codingAgents.setup") {
    Json results = setup_results;
    // Without an array from a scenario, one made-up result is given for each agent.
    if (!results.is_array()) {
      results = Json::array();
      for (auto& agent : agents) {
        std::string kind = agent.value("kind", "");
        // claude-code has a directory that doesn't follow from its kind; for the rest the kind is
        // used, so codex gives ~/.codex.
        results.push_back(Json{{"codingAgent", kind},
                               {"names", Json::array({kind})},
                               {"configDirectory", kind == "claude-code" ? "~/.claude" : "~/." + kind},
                               {"steps", Json::array({Json{{"step", "skill"}, {"outcome", Json{{"_tag", "Installed"}}}},
                                                      Json{{"step", "mcp"}, {"outcome", Json{{"_tag", "UpToDate"}}}}})}});
      }
    }
    a.reply = result(id, Json{{"kind", "codingAgentSetup"}, {"results", results}});
  } else if (op == "fake.set") {
    std::string why;
    const Json* scenario = member(request, "scenario");
    // On failure the state is as it was, and why becomes the text of the error reply.
    if (!apply_scenario(scenario ? *scenario : kAbsent, &why)) return bad(why), a;
    a.reply = result(id, Json{{"kind", "fake.ok"}});
    // Both are announced whatever the scenario touched, because apply_scenario doesn't report
    // which parts changed.
    a.effect.push_status = a.effect.push_providers = true;
  } else if (op == "fake.fault") {
    const Json* table = member(request, "faults");
    if (!faults.load(table ? *table : kAbsent)) return bad("faults must map operations to lists."), a;
    a.reply = result(id, Json{{"kind", "fake.ok"}});
  } else if (op == "fake.pair") {
    std::string outcome = "paired", message = pair_message;
    if (!read_string(request, "outcome", outcome) || !read_string(request, "message", message))
      return bad("fake.pair's outcome and message must be strings."), a;
    // Passing the current serial satisfies the serial check, so what counts is whether a pairing
    // is open. Without one the effect is empty, and the reply is still fake.ok.
    a.effect = resolve_pairing(outcome, message, pairing_serial);
    a.reply = result(id, Json{{"kind", "fake.ok"}});
  } else if (op == "fake.state") {
    // The server adds its count of pending timers to this result before sending it.
    a.reply = result(id, Json{{"kind", "fake.state"},
                                   {"status", status_wire()},
                                   {"providers", providers_wire()},
                                   {"sessions", sessions},
                                   {"agents", agents}});
  } else if (op == "fake.secret") {
    // Whether a stored value is the one given, so tests can check a secret is kept without
    // the stand-in ever sending one.
    std::string provider, name, value;
    if (!read_string(request, "provider", provider) || !read_string(request, "name", name) ||
        !read_string(request, "value", value))
      return bad("fake.secret's provider, name and value must be strings."), a;
    // Each lookup copes with a gap in the one before, so an unknown provider or variable gives
    // matches false and not an error. Members missing from the request count as empty text.
    const Json* stored = find_by(providers, "id", provider);
    const Json* env = stored ? member(*stored, "environment") : nullptr;
    const Json* entry = env ? find_by(*env, "name", name) : nullptr;
    const Json* held = entry ? member(*entry, "value") : nullptr;
    a.reply = result(id, Json{{"kind", "fake.secret"}, {"matches", held && *held == value}});
  } else if (op == "fake.stop") {
    a.reply = status_result();
    // The server sends this reply first and then ends the process.
    a.keep = Keep::Stop;
  } else {
    a.reply = error_reply(id, "invalid-request", "Unknown operation \"" + op + "\".");
  }
  return a;
}

}  // namespace standin
