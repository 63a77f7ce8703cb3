/*
 * Scans the input once from left to right, copying the text before each "<" and then deciding what
 * that "<" begins. A tag is read by html_parse_tag, which drops refused attributes as it goes, and
 * is rebuilt by html_write_start_tag from the parsed HtmlTag rather than copied from the source.
 * Each branch of the scan either moves `pos` past what it consumed or returns what was written so
 * far.
 */
#include "zarn/src/clipboard/html_sanitize.h"

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/clipboard/html_checks.h"

namespace zarn {
namespace {

bool name_byte(char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }
bool space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (name == s) return true;
  return false;
}

bool removed_with_content(std::string_view n) {
  return one_of(n, {"svg", "xml", "math", "style", "script", "iframe", "object", "applet", "portal", "noembed",
                    "noscript", "noframes", "template", "frameset", "fencedframe"});
}

// Only the tags themselves go: what stands between them stays and is scanned like any other input.
bool tag_dropped(std::string_view n) {
  return one_of(n, {"xmp", "base", "link", "meta", "form", "embed", "frame", "param", "title", "listing", "textarea",
                    "plaintext"});
}

// The longest prefix of at most the cap that ends on a character boundary.
std::string_view capped(std::string_view s) {
  if (s.size() <= kHtmlMaxBytes) return s;
  // s[n] is the first byte left out. If it continues a character, n steps back to that character's
  // first byte, so the whole character is left out.
  size_t n = kHtmlMaxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Where the closing tag of a removed element ends ("</name" then a non-name byte, through ">"),
// and where its "</" starts.
std::optional<std::pair<size_t, size_t>> closing_tag(std::string_view s, size_t from, std::string_view name) {
  for (size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 2)) {
    const size_t after = at + 2 + name.size();
    if (after > s.size() || lowered(s.substr(at + 2, name.size())) != name) continue;
    // For "style", "</styles>" is passed over while "</STYLE >" matches.
    if (after < s.size() && name_byte(s[after])) continue;
    const size_t gt = s.find('>', after);
    // With no ">" after this match there is none after a later one either, so the search can stop.
    if (gt == std::string_view::npos) return std::nullopt;
    return std::pair{at, gt + 1};
  }
  return std::nullopt;
}

}  // namespace

std::optional<HtmlTag> html_parse_tag(std::string_view s) {
  HtmlTag tag;
  size_t i = 0;
  while (i < s.size() && name_byte(s[i])) ++i;
  tag.name = lowered(s.substr(0, i));
  for (;;) {
    // The last byte skipped decides: "<br />" is self-closing, "<br/ >" is not.
    bool slash = false;
    while (i < s.size() && (space(s[i]) || s[i] == '/')) slash = s[i++] == '/';
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '>') {
      tag.length = i + 1;
      tag.self_closing = slash;
      return tag;
    }
    // The name is empty when an "=" stands here. That "=" is consumed below, so every turn of the
    // loop still moves forward.
    const size_t name_at = i;
    while (i < s.size() && !space(s[i]) && s[i] != '/' && s[i] != '=' && s[i] != '>') ++i;
    HtmlAttribute a{lowered(s.substr(name_at, i - name_at)), std::nullopt};
    // j looks ahead for "=". Without one, i stays at the end of the name and the next turn goes on
    // from there.
    size_t j = i;
    while (j < s.size() && space(s[j])) ++j;
    if (j < s.size() && s[j] == '=') {
      ++j;
      while (j < s.size() && space(s[j])) ++j;
      if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
        const size_t close = s.find(s[j], j + 1);
        if (close == std::string_view::npos) return std::nullopt;
        a.value = std::string(s.substr(j + 1, close - j - 1));
        i = close + 1;
      } else {
        // An unquoted value ends at white space or ">" only.
        size_t end = j;
        while (end < s.size() && !space(s[end]) && s[end] != '>') ++end;
        // In "<a href=x/>" the slash belongs to the value "x/", so the tag does not count as
        // self-closing.
        a.value = std::string(s.substr(j, end - j));
        i = end;
      }
    }
    if (html_attribute_allowed(a.name, a.value ? std::optional<std::string_view>(*a.value) : std::nullopt))
      tag.attributes.push_back(std::move(a));
  }
}

void html_write_start_tag(std::string& out, const HtmlTag& tag) {
  out += '<';
  out += tag.name;
  for (const HtmlAttribute& a : tag.attributes) {
    out += ' ';
    out += a.name;
    if (!a.value) continue;
    out += "=\"";
    // A value that stood in single quotes may hold a double quote, which would end the attribute
    // early here. "&" is left alone because the value still carries its character references as
    // written; escaping it would turn "&amp;" into "&amp;amp;".
    for (char c : *a.value) {
      if (c == '"') out += "&quot;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    out += '"';
  }
  if (tag.self_closing) out += " /";
  out += '>';
}

std::string clipboard_html_sanitize(std::string_view input) {
  input = capped(input);
  std::string without_nul;
  // NUL bytes go before any tag is looked for, so a name split by one is compared whole.
  // `without_nul` owns the bytes that `s` then points into and has to outlive the scan.
  if (input.find('\0') != std::string_view::npos) {
    for (char c : input)
      if (c != '\0') without_nul.push_back(c);
    input = without_nul;
  }
  const std::string_view s = input;
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    const size_t lt = s.find('<', pos);
    if (lt == std::string_view::npos) {
      out.append(s.substr(pos));
      return out;
    }
    out.append(s.substr(pos, lt - pos));
    const std::string_view rest = s.substr(lt);
    if (rest.substr(0, 4) == "<!--") {
      if (rest.substr(0, 5) == "<!-->") {
        pos = lt + 5;
      } else if (rest.substr(0, 6) == "<!--->") {
        pos = lt + 6;
      } else if (rest.size() < 7) {
        return out;
      } else {
        const size_t a = rest.find("-->", 4), b = rest.find("--!>", 4);
        if (a == std::string_view::npos && b == std::string_view::npos) return out;
        // An ending that is missing is npos, the largest value, so the one that was found wins,
        // and of two the earlier. For "<!--x-->" a is 5 and the scan goes on at lt + 8.
        pos = a <= b ? lt + a + 3 : lt + b + 4;
      }
      continue;
    }
    if (rest.size() >= 9 && lowered(rest.substr(0, 9)) == "<![cdata[") {
      const size_t end = rest.find("]]>", 9);
      if (end == std::string_view::npos) return out;
      pos = lt + end + 3;
      continue;
    }
    if (rest.size() == 1) {
      out += "&lt;";
      return out;
    }
    if (rest[1] == '!' || rest[1] == '?') {
      const size_t gt = rest.find('>');
      if (gt == std::string_view::npos) return out;
      pos = lt + gt + 1;
      continue;
    }
    if (rest[1] != '/' && !ascii_letter(rest[1])) {
      // A "<" that cannot start a tag is text: "a < b" becomes "a &lt; b".
      out += "&lt;";
      pos = lt + 1;
      continue;
    }
    if (ascii_letter(rest[1])) {
      std::optional<HtmlTag> tag = html_parse_tag(rest.substr(1));
      if (!tag) return out;
      const size_t after = lt + 1 + tag->length;
      if (removed_with_content(tag->name)) {
        std::optional<std::pair<size_t, size_t>> close = closing_tag(s, after, tag->name);
        if (!close) return out;
        if (tag->name == "style" && !tag->self_closing) {
          const std::string_view body = s.substr(after, close->first - after);
          // The body must pass both as written and with its character references decoded. If
          // either reading fails, the whole element is left out.
          if (css_is_allowed(body) && css_is_allowed(html_decode_entities(body))) {
            html_write_start_tag(out, *tag);
            out.append(body);
            out += "</style>";
          }
        }
        // The first matching end tag closes the element, as nested ones are not counted. A second
        // one is later met on its own and not written.
        pos = close->second;
      } else {
        if (!tag_dropped(tag->name)) html_write_start_tag(out, *tag);
        pos = after;
      }
      continue;
    }
    // An end tag.
    if (rest.size() == 2 || !ascii_letter(rest[2])) {
      const size_t gt = rest.find('>');
      if (gt == std::string_view::npos) return out;
      pos = lt + gt + 1;
      continue;
    }
    std::optional<HtmlTag> tag = html_parse_tag(rest.substr(2));
    if (!tag) return out;
    // Attributes on an end tag are parsed only to find its ">"; they are not written.
    if (!removed_with_content(tag->name) && !tag_dropped(tag->name)) out += "</" + tag->name + ">";
    pos = lt + 2 + tag->length;
  }
}

}  // namespace zarn
