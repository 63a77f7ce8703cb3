/*
 * Turns one line of JSON text into a typed Reply. read_reply parses the line, picks the envelope
 * by "type", and passes the "result" or "event" member to read_control_result or
 * read_control_event, which pick their payload by "kind". Each level takes two passes: read_tagged
 * finds the variant and sets the other members aside, then read_members fills a local struct
 * through a table of fields. A failure at any depth is returned upward, so a caller gets a whole
 * value or an error.
 */
#include "app/src/protocol/reply.h"

namespace vantorell {

zarn::Result<ControlResult> read_control_result(const JsonValue& v, const ReadCx& cx) {
  auto t = read_tagged(v, "kind", "internally tagged enum ControlResult", kControlResultKinds, cx);
  if (!t) return zarn::error(t.error());
  ControlResult out;
  zarn::Status st;
  // The case numbers are positions in kControlResultKinds: "sessions" is at index 2, so case 2
  // reads it. A new kind needs its own case here, or it lands in default and is read as a coding
  // agent setup.
  switch (t->variant) {
    case 0: {
      ControlResult::Status r;
      // The field keeps a reference to r.status, so r must stay in place until read_members
      // returns and may be moved only after that.
      Field f[] = {field("status", true, r.status, read_status)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    case 1: {
      ControlResult::Pairing r;
      Field f[] = {field("pairing", true, r.pairing, read_pairing)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    case 2: {
      ControlResult::Sessions r;
      Field f[] = {field("sessions", true, r.sessions, read_sessions)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    case 3: {
      ControlResult::Agents r;
      Field f[] = {field("agents", true, r.agents, read_installed_agents)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    case 4: {
      ControlResult::Providers r;
      // "providers" must be present, while "refused" may be absent or null and then stays none.
      Field f[] = {field("providers", true, r.providers, read_providers),
                   optional_string_field("refused", r.refused)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    default: {
      ControlResult::CodingAgentSetup r;
      Field f[] = {field("results", true, r.results, read_setup_results)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
  }
  // The cases move their struct into out even when reading failed; this check keeps such a
  // half-filled value from being returned.
  if (!st) return zarn::error(st.error());
  return out;
}

zarn::Result<ControlEvent> read_control_event(const JsonValue& v, const ReadCx& cx) {
  auto t = read_tagged(v, "kind", "internally tagged enum ControlEvent", kControlEventKinds, cx);
  if (!t) return zarn::error(t.error());
  ControlEvent out;
  zarn::Status st;
  switch (t->variant) {
    case 0: {
      ControlEvent::Status e;
      Field f[] = {field("status", true, e.status, read_status)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(e);
      break;
    }
    case 1: {
      ControlEvent::Providers e;
      Field f[] = {field("providers", true, e.providers, read_providers)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(e);
      break;
    }
    case 2: {
      ControlEvent::Paired e;
      Field f[] = {field("machine", true, e.machine, read_machine)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(e);
      break;
    }
    // Denied and Expired carry no data, so their other members are not read, and st keeps its
    // default value, which counts as success.
    case 3:
      out.v = ControlEvent::Denied{};
      break;
    case 4:
      out.v = ControlEvent::Expired{};
      break;
    default: {
      ControlEvent::Failed e;
      Field f[] = {string_field("message", e.message)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(e);
      break;
    }
  }
  if (!st) return zarn::error(st.error());
  return out;
}

zarn::Result<Reply> read_reply(std::string_view line) {
  // The set-aside members are pointers into this document, so doc has to outlive each read_members
  // call below.
  auto doc = parse_json(line);
  if (!doc) return zarn::error(doc.error());
  // The empty context makes failures report the end of the value at fault; members read after the
  // tag use rest_cx instead.
  auto t = read_tagged(*doc, "type", "internally tagged enum Reply", kReplyTypes, ReadCx{});
  if (!t) return zarn::error(t.error());
  Reply out;
  zarn::Status st;
  switch (t->variant) {
    case 0: {
      Reply::Result r;
      Field f[] = {string_field("id", r.id), field("result", true, r.result, read_control_result)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    case 1: {
      Reply::Error r;
      Field f[] = {string_field("id", r.id), string_field("code", r.code), string_field("message", r.message)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
    default: {
      Reply::Event r;
      Field f[] = {string_field("id", r.id), field("event", true, r.event, read_control_event)};
      st = read_members(t->rest, t->end, t->rest_cx, f);
      out.v = std::move(r);
      break;
    }
  }
  if (!st) return zarn::error(st.error());
  return out;
}

}  // namespace vantorell
