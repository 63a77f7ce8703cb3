#pragma once
// Providers: named configurations of one coding agent, as the daemon reports them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/protocol/read_rules.h"
#include "app/src/protocol/session.h"

namespace vantorell {

struct ProviderVariable {
  std::string name;
  std::string value;
  bool sensitive = false;
  bool valueRedacted = false;  // the daemon withheld the real value
  bool operator==(const ProviderVariable&) const = default;
};

struct Detection {
  struct Ready {
    std::string version;
    bool operator==(const Ready&) const = default;
  };
  struct Unavailable {
    std::string reason;
    bool operator==(const Unavailable&) const = default;
  };
  struct Disabled {
    bool operator==(const Disabled&) const = default;
  };
  std::variant<Ready, Unavailable, Disabled> v;
  bool operator==(const Detection&) const = default;
};
inline constexpr std::array<std::string_view, 3> kDetectionTags = {"Ready", "Unavailable", "Disabled"};

struct Provider {
  std::string id;
  CodingAgentKind codingAgent = CodingAgentKind::ClaudeCode;
  std::string displayName;
  std::optional<std::string> accentColor;
  bool enabled = false;
  std::optional<std::string> binaryPath;
  std::optional<std::string> defaultModel;
  std::vector<ProviderVariable> environment;
  Detection detection;
  bool operator==(const Provider&) const = default;
};

zarn::Result<std::vector<Provider>> read_providers(const JsonValue& v, const ReadCx& cx);
zarn::Result<Provider> read_provider(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<ProviderVariable>> read_provider_variables(const JsonValue& v, const ReadCx& cx);
zarn::Result<Detection> read_detection(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
