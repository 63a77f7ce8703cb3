#pragma once
// The browser extension feature's state as the daemon reports it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/protocol/read_rules.h"

namespace vantorell {

enum class BrowserState : uint8_t {
  Unsupported = 0,
  Installing = 1,
  ExtensionMissing = 2,
  Unpaired = 3,
  Waiting = 4,
  Incompatible = 5,
  Conflict = 6,
  Ready = 7,
  Failed = 8,
  Unknown = 9,  // every name this application does not know
};
inline constexpr std::array<std::string_view, 10> kBrowserStateNames = {
    "unsupported", "installing", "extension-missing", "unpaired", "waiting",
    "incompatible", "conflict", "ready", "failed", "unknown"};

struct BrowserIdentity {
  std::string id;
  std::string name;
  bool operator==(const BrowserIdentity&) const = default;
};

struct InstalledBrowser {
  std::string name;
  bool hasExtension = false;
  bool operator==(const InstalledBrowser&) const = default;
};

struct BrowserTab {
  std::string tab;
  std::optional<std::string> agentName;
  std::string url;
  std::string title;
  std::optional<std::string> waitingOnYou;
  bool operator==(const BrowserTab&) const = default;
};

struct Browser {
  bool enabled = false;
  BrowserState state = BrowserState::Unsupported;
  std::vector<BrowserIdentity> browsers;
  std::vector<InstalledBrowser> installed;
  std::vector<BrowserTab> tabs;
  std::optional<std::string> relayVersion;
  std::optional<std::string> error;
  bool operator==(const Browser&) const = default;
};

zarn::Result<Browser> read_browser(const JsonValue& v, const ReadCx& cx);
zarn::Result<BrowserState> read_browser_state(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<BrowserIdentity>> read_browser_identities(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<InstalledBrowser>> read_installed_browsers(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<BrowserTab>> read_browser_tabs(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
