#pragma once
// Foreign HTML from the clipboard made safe: one pass that keeps text, drops comments and
// declarations, removes scripts, frames and the like with their content, and writes every tag it
// keeps anew with only the attributes that pass the checks. What it cannot parse ends the output.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

inline constexpr size_t kHtmlMaxBytes = 4194304;

struct HtmlAttribute {
  std::string name;                  // lower-cased
  std::optional<std::string> value;  // as written, quotes removed
};

struct HtmlTag {
  std::string name;  // lower-cased
  std::vector<HtmlAttribute> attributes;
  size_t length = 0;  // bytes after the "<" (or "</") through the ">"
  bool self_closing = false;
};

// `source` starts at the tag's name; none when the tag is not complete.
std::optional<HtmlTag> html_parse_tag(std::string_view source);
void html_write_start_tag(std::string& out, const HtmlTag& tag);

std::string clipboard_html_sanitize(std::string_view html);

}  // namespace zarn
