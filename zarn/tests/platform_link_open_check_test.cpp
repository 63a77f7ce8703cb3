/*
 * Runs link_open_check over addresses it must pass or refuse, then probes its length limit. An
 * accepted address comes back with the white space around it trimmed and the rest untouched; a
 * refused one gives an empty optional.
 */
#include <gtest/gtest.h>

#include "zarn/src/platform/link_open_check.h"

namespace zarn::platform_link_open_check_test {
namespace {

TEST(LinkOpenCheck, AcceptsWebAndMailAddressesOnly) {
  struct Case {
    std::string address;
    std::optional<std::string> want;
  } cases[] = {
      {"https://app.vantorell.com/machines", "https://app.vantorell.com/machines"},
      {"  HTTP://example.com/a?b=c#d \n", "HTTP://example.com/a?b=c#d"},
      {"mailto:help@vantorell.com", "mailto:help@vantorell.com"},
      {"https://example.com/caf%C3%A9", "https://example.com/caf%C3%A9"},
      {"https://example.com/café", "https://example.com/café"},
      {"https:/example.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"https://example.com/a b", std::nullopt},
      {"https://example.com/a\u00a0b", std::nullopt},
      {"https://example.com/\x01", std::nullopt},
      {"https://example.com/\"x", std::nullopt},
      {"https://example.com/a\\b", std::nullopt},
      {"https://example.com/`x`", std::nullopt},
      {"https://example.com/<x>", std::nullopt},
      {"https://example.com/{x}|^", std::nullopt},
      {"https://example.com/%00", std::nullopt},
      {"https://example.com/%4", std::nullopt},
      {"https://example.com/%zz", std::nullopt},
      {"https://example.com/\xff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(link_open_check(c.address), c.want) << c.address;
}

TEST(LinkOpenCheck, LengthLimitCountsBytesAfterTrimming) {
  std::string base = "https://example.com/";
  // The base is 20 bytes, so the padding brings the address to exactly kLinkMaxBytes.
  std::string at_limit = base + std::string(kLinkMaxBytes - base.size(), 'a');
  // With its two spaces the input is two bytes over the limit, so it passes only if trimming comes
  // before the count.
  EXPECT_TRUE(link_open_check(" " + at_limit + " "));
  EXPECT_FALSE(link_open_check(at_limit + "a"));
}

}  // namespace
}  // namespace zarn::platform_link_open_check_test
