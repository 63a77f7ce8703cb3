/*
 * Decides which attributes, URLs and style text of HTML may stay. html_attribute_allowed sorts an
 * attribute by its name, expected in lower case, and hands the value to the URL, srcset or CSS
 * check. The URL check decodes entities and normalises first, so spellings that differ in escapes,
 * case or white space meet the same comparisons.
 */
#include "zarn/src/clipboard/html_checks.h"

#include <array>
#include <cstdint>
#include <utility>

#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// White space and control characters dropped wherever they stand, ASCII letters lower-cased.
std::string normalised(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t c = utf8_next(s, i);
    if (is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    // Copies the character's original bytes, all of them for a multi-byte one. "Java", a tab and
    // "Script:" come out as "javascript:".
    for (size_t j = at; j < i; ++j) out.push_back(ascii_lower(s[j]));
  }
  return out;
}

// Names must be in lower case here, because the decoder lower-cases what it looks up.
constexpr std::array<std::pair<std::string_view, char32_t>, 24> kNamed = {{
    {"lt", '<'},     {"gt", '>'},     {"tab", '\t'},    {"sol", '/'},     {"amp", '&'},     {"num", '#'},
    {"lpar", '('},   {"rpar", ')'},   {"bsol", '\\'},   {"nvlt", '<'},    {"nvgt", '>'},    {"quot", '"'},
    {"apos", '\''},  {"nbsp", ' '},   {"semi", ';'},    {"plus", '+'},    {"colon", ':'},   {"grave", '`'},
    {"comma", ','},  {"period", '.'}, {"commat", '@'},  {"equals", '='},  {"dollar", '$'},  {"newline", '\n'},
}};

// A relative URL naming another host ("//host", and the backslash forms browsers read alike).
bool names_other_host(std::string_view n) {
  return starts_with(n, "//") || starts_with(n, "\\\\") || starts_with(n, "/\\") || starts_with(n, "\\/");
}

bool valid_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!ascii_letter(c) && !ascii_digit(c) && c != '-' && c != '.' && c != ':' && c != '_') return false;
  return true;
}

bool url_attribute(std::string_view n) {
  static constexpr std::string_view kUrl[] = {"href",     "cite",     "data",     "ping",     "icon",     "poster",
                                              "lowsrc",   "dynsrc",   "profile",  "classid",  "archive",  "longdesc",
                                              "codebase", "manifest", "xlink:href", "background"};
  for (std::string_view u : kUrl)
    if (n == u) return true;
  return false;
}

// Walks the comma-separated candidates of a srcset and refuses the whole value if one URL is
// refused or if there is none to begin with.
bool srcset_allowed(std::string_view raw) {
  const std::string decoded = html_decode_entities(raw);
  std::string_view v = decoded;
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  const std::string_view trimmed = trim_white_space(v);
  if (trimmed.empty()) return false;
  v = trimmed;
  size_t i = 0;
  for (;;) {
    while (i < v.size() && (white(v[i]) || v[i] == ',')) ++i;
    if (i >= v.size()) return true;
    size_t end = i;
    std::string head(v.substr(i, 5));
    for (char& c : head) c = ascii_lower(c);
    // A data URL has a comma of its own, which must not end the candidate. In
    // "data:image/png;base64,AA 1x, b.png 2x" the scan passes the first comma and stops at the
    // space before "1x".
    if (head == "data:") {
      while (end < v.size() && v[end] != ',') ++end;
      if (end < v.size()) ++end;
    }
    while (end < v.size() && !white(v[end]) && v[end] != ',') ++end;
    if (!url_is_allowed(v.substr(i, end - i), true)) return false;
    // Skips the width or density descriptor; the next candidate starts after this comma.
    const size_t comma = v.find(',', end);
    if (comma == std::string_view::npos) return true;
    i = comma + 1;
  }
}

}  // namespace

// Decodes in a single pass, so "&amp;lt;" gives "&lt;" and not "<". Numeric references and the
// names in kNamed are known; other ampersands stay as text.
std::string html_decode_entities(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '&') {
      out.push_back(t[i++]);
      continue;
    }
    size_t j = i + 1;
    while (j < t.size() && (t[j] == '#' || ascii_letter(t[j]) || ascii_digit(t[j]))) ++j;
    const std::string_view run = t.substr(i + 1, j - i - 1);
    std::optional<char32_t> c;
    size_t used = 0;
    if (!run.empty() && run[0] == '#') {
      const bool hex = run.size() > 1 && (run[1] == 'x' || run[1] == 'X');
      size_t k = hex ? 2 : 1;
      const size_t digits_at = k;
      uint64_t value = 0;
      bool big = false;
      for (; k < run.size(); ++k) {
        const char d = run[k];
        int v;
        if (ascii_digit(d)) v = d - '0';
        else if (hex && ascii_lower(d) >= 'a' && ascii_lower(d) <= 'f') v = ascii_lower(d) - 'a' + 10;
        else break;
        value = value * (hex ? 16 : 10) + uint64_t(v);
        // Holds the value at 2^32, so that further digits cannot overflow the 64 bits; big
        // remembers that the number was too large.
        if (value > 0xFFFFFFFFull) big = true, value = 0xFFFFFFFFull + 1;
      }
      // Without a digit, as in "&#x", nothing is set and the ampersand stays literal.
      if (k > digits_at) {
        // Counts the "#", the "x" and the digits but not what follows them: "&#65B" uses three
        // characters and gives "AB".
        used = k;
        // Zero, surrogates and values past the last code point become U+FFFD, so append_utf8 gets
        // a valid character.
        const bool bad = big || value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
        c = bad ? char32_t(0xFFFD) : char32_t(value);
      }
    } else if (!run.empty()) {
      std::string name(run);
      for (char& ch : name) ch = ascii_lower(ch);
      for (const auto& [n, v] : kNamed)
        if (n == name) {
          c = v;
          used = run.size();
        }
    }
    if (!c) {
      out.push_back('&');
      ++i;
      continue;
    }
    append_utf8(out, *c);
    i += 1 + used;
    // The semicolon is optional: "&#58" and "&#58;" both give ":".
    if (i < t.size() && t[i] == ';') ++i;
  }
  return out;
}

// Expects normalised text, as url_is_allowed passes it.
bool data_url_is_allowed_image(std::string_view n) {
  if (!starts_with(n, "data:image/")) return false;
  const std::string_view rest = n.substr(11);
  for (std::string_view type : {"png", "jpeg", "jpg", "gif", "webp"})
    if (starts_with(rest, type) && rest.size() > type.size() && (rest[type.size()] == ';' || rest[type.size()] == ','))
      return true;
  return false;
}

bool url_is_allowed(std::string_view value, bool image_context) {
  const std::string n = normalised(html_decode_entities(value));
  if (n.empty()) return true;
  const size_t colon = n.find(':');
  // No colon means a relative URL. An ampersand left after decoding could be an entity this table
  // does not know, perhaps a colon, so it refuses the URL; "page?a=1&b=2" is refused as well.
  if (colon == std::string::npos) return !names_other_host(n) && n.find('&') == std::string::npos;
  // A delimiter before the first colon makes that colon part of a path, query or fragment, not the
  // end of a scheme. "a/b:c" passes; "a&b:c" does not, as its ampersand comes before the colon.
  if (n.find_first_of("/?#&") < colon) return !names_other_host(n) && n.find('&') > colon;
  const std::string_view scheme = std::string_view(n).substr(0, colon);
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "cid") return true;
  // The remaining schemes are refused, except listed image types as data URLs where an image is
  // expected.
  return scheme == "data" && image_context && data_url_is_allowed_image(n);
}

bool css_text_is_safe(std::string_view css) {
  // With white space gone, "url (" is found as "url(". Backslashes are refused outright because
  // CSS escapes can spell a blocked word without its letters.
  const std::string n = normalised(css);
  static constexpr std::string_view kBlocked[] = {"expression(", "javascript:", "vbscript:", "data:",
                                                  "@import",     "url(",        "image-set(", "behavior:",
                                                  "-moz-binding", "</",         "\\",         "<"};
  for (std::string_view b : kBlocked)
    if (n.find(b) != std::string::npos) return false;
  return true;
}

bool css_is_allowed(std::string_view css) {
  std::string bare;
  for (size_t i = 0; i < css.size();) {
    if (css.substr(i, 2) == "/*") {
      const size_t end = css.find("*/", i + 2);
      // An unclosed comment has no known end, so the text is refused.
      if (end == std::string_view::npos) return false;
      i = end + 2;
      continue;
    }
    bare.push_back(css[i++]);
  }
  return css_text_is_safe(css) && css_text_is_safe(bare);
}

bool html_attribute_allowed(std::string_view name, std::optional<std::string_view> value) {
  if (!valid_attribute_name(name)) return false;
  // None of the rules below concerns a one-letter name.
  if (name.size() == 1) return true;
  if (starts_with(name, "on") || name == "srcdoc" || name == "action" || name == "http-equiv" || name == "formaction")
    return false;
  // A missing value counts as empty, which passes as src but not as srcset.
  const std::string_view v = value.value_or("");
  if (name == "srcset") return srcset_allowed(v);
  // Tested raw and decoded: "&#117;rl(x)" passes the first check and fails the second as "url(x)".
  if (name == "style") return css_is_allowed(v) && css_is_allowed(html_decode_entities(v));
  // Only src and srcset accept image data URLs; the attributes in url_attribute do not.
  if (name == "src") return url_is_allowed(v, true);
  if (url_attribute(name)) return url_is_allowed(v, false);
  return true;
}

}  // namespace zarn
