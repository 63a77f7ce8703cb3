#include "app/src/protocol/browser.h"

namespace vantorell {

zarn::Result<BrowserState> read_browser_state(const JsonValue& v, const ReadCx& cx) {
  if (v.kind != JsonKind::String) return invalid_type(v, "variant identifier", cx);
  // Only the first nine names are matched; anything else, "unknown" included, is Unknown.
  for (size_t i = 0; i + 1 < kBrowserStateNames.size(); ++i)
    if (v.text == kBrowserStateNames[i]) return static_cast<BrowserState>(i);
  return BrowserState::Unknown;
}

namespace {

zarn::Result<BrowserIdentity> read_identity(const JsonValue& v, const ReadCx& cx) {
  BrowserIdentity b;
  Field fields[] = {string_field("id", b.id), string_field("name", b.name)};
  if (auto st = read_record(v, "struct BrowserIdentity", cx, fields); !st) return zarn::error(st.error());
  return b;
}

zarn::Result<InstalledBrowser> read_installed(const JsonValue& v, const ReadCx& cx) {
  InstalledBrowser b;
  Field fields[] = {string_field("name", b.name), bool_field("hasExtension", b.hasExtension)};
  if (auto st = read_record(v, "struct InstalledBrowser", cx, fields); !st) return zarn::error(st.error());
  return b;
}

zarn::Result<BrowserTab> read_tab(const JsonValue& v, const ReadCx& cx) {
  BrowserTab t;
  Field fields[] = {
      string_field("tab", t.tab),
      optional_string_field("agentName", t.agentName),
      string_field("url", t.url),
      string_field("title", t.title),
      optional_string_field("waitingOnYou", t.waitingOnYou),
  };
  if (auto st = read_record(v, "struct BrowserTab", cx, fields); !st) return zarn::error(st.error());
  return t;
}

}  // namespace

zarn::Result<std::vector<BrowserIdentity>> read_browser_identities(const JsonValue& v, const ReadCx& cx) {
  return read_array<BrowserIdentity>(v, cx, read_identity);
}

zarn::Result<std::vector<InstalledBrowser>> read_installed_browsers(const JsonValue& v, const ReadCx& cx) {
  return read_array<InstalledBrowser>(v, cx, read_installed);
}

zarn::Result<std::vector<BrowserTab>> read_browser_tabs(const JsonValue& v, const ReadCx& cx) {
  return read_array<BrowserTab>(v, cx, read_tab);
}

zarn::Result<Browser> read_browser(const JsonValue& v, const ReadCx& cx) {
  Browser b;
  Field fields[] = {
      bool_field("enabled", b.enabled),
      field("state", true, b.state, read_browser_state),
      field("browsers", true, b.browsers, read_browser_identities),
      field("installed", true, b.installed, read_installed_browsers),
      field("tabs", true, b.tabs, read_browser_tabs),
      optional_string_field("relayVersion", b.relayVersion),
      optional_string_field("error", b.error),
  };
  if (auto st = read_record(v, "struct Browser", cx, fields); !st) return zarn::error(st.error());
  return b;
}

}  // namespace vantorell
