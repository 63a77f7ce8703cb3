/*
 * Reads comma-separated lists of quoted four-character tags with optional values, as font feature
 * and variation settings are written. each_entry cuts the list and read_entry checks each piece;
 * the two parsers skip a malformed piece and keep the rest, in order and with duplicates.
 */
#include "zarn/src/text/settings_text.h"

#include <charconv>

#include "text_engine/src/fonts/sfnt.h"

namespace zarn {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

struct Entry {
  bool ok = false;
  uint32_t tag = 0;
  // Points into the parsed text, which must stay alive while the entry is used.
  std::string_view value;
};

// One entry: a quoted tag of four printable ASCII characters, then an optional value.
Entry read_entry(std::string_view s) {
  s = trim(s);
  Entry e;
  // Two quotes and four characters make the minimum of six, and both quotes must be of the same
  // sort.
  if (s.size() < 6 || (s[0] != '"' && s[0] != '\'') || s[5] != s[0]) return e;
  for (size_t i = 1; i <= 4; ++i) {
    if (s[i] < 0x20 || s[i] > 0x7e) return e;
  }
  e.tag = text_engine::tag(s[1], s[2], s[3], s[4]);
  e.value = trim(s.substr(6));
  // A value must be set apart from the tag only by white space or nothing.
  e.ok = e.value.empty() || s.size() == 6 || blank(s[6]);
  return e;
}

template <class Fn>
void each_entry(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    fn(read_entry(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::vector<FeatureSetting> parse_feature_settings(std::string_view text) {
  std::vector<FeatureSetting> out;
  each_entry(text, [&](const Entry& e) {
    if (!e.ok) return;
    if (e.value.empty() || e.value == "on") {
      out.push_back({e.tag, 1});
    } else if (e.value == "off") {
      out.push_back({e.tag, 0});
    } else {
      uint32_t v = 0;
      auto [end, ec] = std::from_chars(e.value.data(), e.value.data() + e.value.size(), v);
      // The number must fill the whole value and fit 16 bits, so 1x, -1 and 70000 are all dropped.
      if (ec == std::errc() && end == e.value.data() + e.value.size() && v <= 65535) {
        out.push_back({e.tag, uint16_t(v)});
      }
    }
  });
  return out;
}

std::vector<VariationEntry> parse_variation_entries(std::string_view text) {
  std::vector<VariationEntry> out;
  each_entry(text, [&](const Entry& e) {
    // Values pass through unread here, an empty one included.
    if (e.ok) out.push_back({e.tag, e.value});
  });
  return out;
}

}  // namespace zarn
