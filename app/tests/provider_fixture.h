#pragma once
// A provider as the daemon lists one, enabled and not yet detected, for view and form tests.
#include <string>
#include <utility>

#include "app/src/protocol/provider.h"

namespace vantorell_test {

inline vantorell::Provider provider(std::string id, std::string name,
                                    vantorell::CodingAgentKind kind = vantorell::CodingAgentKind::ClaudeCode) {
  vantorell::Provider p;
  p.id = std::move(id);
  p.displayName = std::move(name);
  p.codingAgent = kind;
  p.enabled = true;
  p.detection.v = vantorell::Detection::Disabled{};
  return p;
}

}  // namespace vantorell_test
