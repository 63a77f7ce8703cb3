#include "app/src/protocol/provider.h"

namespace vantorell {

namespace {

zarn::Result<ProviderVariable> read_variable(const JsonValue& v, const ReadCx& cx) {
  ProviderVariable p;
  Field fields[] = {
      string_field("name", p.name),
      string_field("value", p.value),
      bool_field("sensitive", p.sensitive),
      bool_field("valueRedacted", p.valueRedacted),
  };
  if (auto st = read_record(v, "struct ProviderVariable", cx, fields); !st) return zarn::error(st.error());
  return p;
}

}  // namespace

zarn::Result<std::vector<ProviderVariable>> read_provider_variables(const JsonValue& v, const ReadCx& cx) {
  return read_array<ProviderVariable>(v, cx, read_variable);
}

zarn::Result<Detection> read_detection(const JsonValue& v, const ReadCx& cx) {
  auto t = read_tagged(v, "_tag", "internally tagged enum Detection", kDetectionTags, cx);
  if (!t) return zarn::error(t.error());
  Detection d;
  switch (t->variant) {
    case 0: {
      Detection::Ready r;
      Field fields[] = {string_field("version", r.version)};
      if (auto st = read_members(t->rest, t->end, t->rest_cx, fields); !st) return zarn::error(st.error());
      d.v = std::move(r);
      break;
    }
    case 1: {
      Detection::Unavailable u;
      Field fields[] = {string_field("reason", u.reason)};
      if (auto st = read_members(t->rest, t->end, t->rest_cx, fields); !st) return zarn::error(st.error());
      d.v = std::move(u);
      break;
    }
    default:
      d.v = Detection::Disabled{};
  }
  return d;
}

zarn::Result<Provider> read_provider(const JsonValue& v, const ReadCx& cx) {
  Provider p;
  Field fields[] = {
      string_field("id", p.id),
      field("codingAgent", true, p.codingAgent, read_coding_agent_kind),
      string_field("displayName", p.displayName),
      optional_string_field("accentColor", p.accentColor),
      bool_field("enabled", p.enabled),
      optional_string_field("binaryPath", p.binaryPath),
      optional_string_field("defaultModel", p.defaultModel),
      field("environment", true, p.environment, read_provider_variables),
      field("detection", true, p.detection, read_detection),
  };
  if (auto st = read_record(v, "struct Provider", cx, fields); !st) return zarn::error(st.error());
  return p;
}

zarn::Result<std::vector<Provider>> read_providers(const JsonValue& v, const ReadCx& cx) {
  return read_array<Provider>(v, cx, read_provider);
}

}  // namespace vantorell
