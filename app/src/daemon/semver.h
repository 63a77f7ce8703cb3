#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) ordered by precedence, a pre-release
// below its release; equal precedence is ordered by build metadata, none first.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorell {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;

  bool operator==(const SemVer&) const = default;
};

// The version, or none when the text is not exactly a semantic version (no "v", no spaces).
std::optional<SemVer> parse_semver(std::string_view text);
std::string semver_text(const SemVer& v);

// Precedence only: build metadata is not looked at.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);
// Precedence, then build metadata (none first).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

inline bool operator<(const SemVer& a, const SemVer& b) { return compare_semver(a, b) < 0; }

}  // namespace vantorell
