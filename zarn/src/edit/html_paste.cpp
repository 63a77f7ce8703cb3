/*
 * Reads an HTML fragment into a rich edit state in one forward pass that tolerates unbalanced
 * tags. The run loop sends markup to the tag handlers and decoded text to either the code or the
 * flowing text reader, and both append to one text. Start tags begin lines and open inline styles;
 * end tags undo what their element did, with the help of a stack of open elements. Open styles
 * turn into marks when they end or when their line does. A line break outside code is held back
 * until later content shows that it is needed.
 */
#include "zarn/src/edit/html_paste.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/edit/buffer.h"

namespace zarn {
namespace {

// Bounds the stack of open elements. At the limit a start tag that would need an end tag is
// ignored along with its styles, while the text inside it is still read.
constexpr size_t kMaxElements = 512;

std::string lowered(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = ascii_lower(c);
  return o;
}
bool blank_byte(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Unicode white space trimmed from both ends.
std::string_view trimmed(std::string_view s) {
  size_t a = 0;
  while (a < s.size()) {
    size_t i = a;
    if (!is_white_space(utf8_next(s, i))) break;
    a = i;
  }
  size_t b = s.size();
  while (b > a) {
    // Steps back over UTF-8 continuation bytes to the first byte of the character, as from A0 to
    // C2 for U+00A0, so that decoding does not start in its middle.
    size_t start = b - 1;
    while (start > a && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    if (!is_white_space(utf8_next(s, i))) break;
    b = start;
  }
  return s.substr(a, b - a);
}

// Blank: empty or white space only, U+00A0 included.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (!is_white_space(utf8_next(s, i))) return false;
  return true;
}

// Names are matched by case, so only the spellings listed here are decoded.
constexpr std::pair<std::string_view, char32_t> kNames[] = {
    {"lt", '<'},       {"LT", '<'},       {"gt", '>'},      {"GT", '>'},       {"amp", '&'},     {"AMP", '&'},
    {"quot", '"'},     {"QUOT", '"'},     {"apos", '\''},   {"nbsp", 0xA0},    {"NBSP", 0xA0},   {"Tab", '\t'},
    {"NewLine", '\n'}, {"colon", ':'},    {"copy", 0xA9},   {"bull", 0x2022},  {"hellip", 0x2026},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
    {"rdquo", 0x201D},
};

// Takes the part between '&' and ';', so "#x41" and "#65" both give 'A'. With no result, decode
// leaves the characters as they were written.
std::optional<char32_t> reference(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name[0] == '#') {
    std::string_view d = name.substr(1);
    int base = 10;
    if (!d.empty() && (d[0] == 'x' || d[0] == 'X')) {
      base = 16;
      d = d.substr(1);
    }
    if (!d.empty() && d[0] == '+') d = d.substr(1);
    if (d.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : d) {
      int x;
      if (c >= '0' && c <= '9') x = c - '0';
      else if (base == 16 && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') x = ascii_lower(c) - 'a' + 10;
      else return std::nullopt;
      v = v * uint64_t(base) + uint64_t(x);
      // Checked at each digit, so v is below 2^32 before the next multiplication and 64 bits
      // cannot overflow, however long the number is.
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // Surrogates and values past U+10FFFF are not characters that UTF-8 can encode.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return char32_t(v);
  }
  for (const auto& [n, c] : kNames)
    if (n == name) return c;
  return std::nullopt;
}

// A single pass: the result is not decoded again, so "&amp;lt;" ends as "&lt;".
std::string decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    // The window of 33 bytes allows names of up to 32 and keeps a lone '&' from causing a scan of
    // the whole text. For "&lt;" semi is 2, and i moves on by 4.
    const size_t semi = s.substr(i + 1, 33).find(';');
    if (semi != std::string_view::npos) {
      const std::string_view name = s.substr(i + 1, semi);
      if (std::optional<char32_t> c = reference(name)) {
        append_utf8(out, *c);
        i += semi + 2;
        continue;
      }
    }
    out.push_back('&');
    ++i;
  }
  return out;
}

bool block_start_name(std::string_view n) {
  static constexpr std::string_view kNames2[] = {"p",  "div", "ul", "ol", "li", "blockquote", "pre",
                                                 "h1", "h2",  "h3", "h4", "h5", "h6"};
  for (std::string_view k : kNames2)
    if (n == k) return true;
  return false;
}

bool heading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

// br is not listed, since start_tag handles it before asking.
bool void_name(std::string_view n) {
  static constexpr std::string_view kVoid[] = {"area", "base", "col",   "embed", "hr",    "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  for (std::string_view v : kVoid)
    if (n == v) return true;
  return false;
}

// start is a byte offset in the pasted text. block_break and soft_break move it to the new line.
struct PasteStyle {
  EditMarkKind kind;
  uint64_t start = 0;
};

// What the end tag has to undo: opened styles end with the element, and suspended ones, which it
// displaced, come back after it.
struct PasteElement {
  std::string name;
  std::vector<EditMarkKind> opened, suspended;
};

// The value matters for links and pills only.
bool same_style(const EditMarkKind& a, const EditMarkKind& b) {
  if (a.tag != b.tag) return false;
  return (a.tag != EditMarkTag::Link && a.tag != EditMarkTag::Pill) || a.value == b.value;
}

struct Paste {
  std::string_view in;
  size_t pos = 0;
  std::string text;
  // Holds one block per line, starting with one for the empty text. Methods that begin a line push
  // a '\n' and a block together.
  std::vector<EditBlock> blocks{EditBlock{}};
  std::vector<uint32_t> soft_breaks;
  std::vector<EditMark> marks;
  std::vector<PasteStyle> open_styles;
  std::vector<PasteElement> elements;
  // Open elements by name, so an end tag without a start is recognised without searching the
  // stack.
  std::map<std::string, size_t> open_count;
  std::vector<uint8_t> list_types;
  size_t code_depth = 0, item_depth = 0, quote_depth = 0;
  // block_open says that the current block can still take text, line_has_content that its line
  // already has some. Together they decide whether a new block reuses the current line.
  bool has_output = false, block_open = false, line_has_content = false;
  // A break outside code waits here. The two sizes below are those at the break; if either has
  // changed, something was written since and the break is out of date.
  bool pending_break = false;
  size_t pending_length = 0, pending_lines = 0;
  bool done = false;

  EditBlock context_style() const {
    // A list wins over a quote, and an item outside a list falls through to the quote or
    // paragraph. The level is the number of open lists less one, capped at 3: the third nested
    // list gives 2, the sixth gives 3.
    if (item_depth > 0 && !list_types.empty())
      return {list_types.back() == 0 ? EditBlockKind::Bullet : EditBlockKind::Numbered,
              uint8_t(std::min<size_t>(list_types.size() - 1, 3))};
    if (quote_depth > 0) return {EditBlockKind::Quote, 0};
    return {};
  }
  EditBlock block_style() const { return code_depth > 0 ? EditBlock{EditBlockKind::CodeBlock, 0} : context_style(); }

  void close_into_mark(const PasteStyle& s) {
    // Nothing is marked while inside code, and a style that covered no text leaves no mark.
    if (code_depth == 0 && s.start < text.size()) marks.push_back({s.kind, s.start, text.size()});
  }
  void close_open_styles() {
    for (const PasteStyle& s : open_styles) close_into_mark(s);
  }
  void restart_open_styles() {
    for (PasteStyle& s : open_styles) s.start = text.size();
  }

  // Reuses the current line while it is empty and its block is open, so a div directly followed by
  // a p makes one line. The end of an element clears block_open, so an empty p followed by another
  // p keeps its empty line.
  void block_break(EditBlock b) {
    if ((has_output && !block_open) || line_has_content) {
      // Styles are closed before the '\n' and restarted after it, so their marks leave it out.
      // Bold over "a", a break and "b" gives marks 0 to 1 and 2 to 3.
      close_open_styles();
      text.push_back('\n');
      blocks.push_back(b);
      restart_open_styles();
      has_output = block_open = true;
      line_has_content = false;
    } else {
      blocks.back() = b;
      has_output = block_open = true;
    }
  }

  void soft_break() {
    close_open_styles();
    text.push_back('\n');
    blocks.push_back(blocks.back());
    // This is the index of the new line. Lines are only added during the pass, so the list stays
    // ascending.
    if (code_depth == 0) soft_breaks.push_back(uint32_t(blocks.size() - 1));
    restart_open_styles();
  }

  bool pending_still() const { return text.size() == pending_length && blocks.size() == pending_lines; }

  void line_break() {
    // A second break in a row shows that the first one counts, so the first is written now and the
    // new one waits. Two breaks between "a" and "b" give "a\n\nb".
    if (pending_break && pending_still()) {
      soft_break();
      has_output = block_open = true;
    }
    if (code_depth == 0) {
      pending_length = text.size();
      pending_lines = blocks.size();
      has_output = block_open = line_has_content = pending_break = true;
    } else {
      soft_break();
      line_has_content = pending_break = false;
    }
  }

  void code_text(std::string_view d) {
    for (size_t i = 0; i < d.size();) {
      const size_t at = i;
      const char32_t c = utf8_next(d, i);
      if (c == '\r' || c == '\n') {
        // "\r\n" counts as one line end. The one directly after the opening pre is not content and
        // is dropped; block_open is cleared with it, so the next one does make a line.
        const bool lf = c == '\n' || (i < d.size() && d[i] == '\n');
        if (c == '\r' && i < d.size() && d[i] == '\n') ++i;
        if (lf && block_open && !line_has_content) {
          block_open = false;
          continue;
        }
        text.push_back('\n');
        blocks.push_back({EditBlockKind::CodeBlock, 0});
        has_output = true;
        block_open = line_has_content = false;
        continue;
      }
      if (c != '\t' && control(c)) continue;
      text.append(d.substr(at, i - at));
      has_output = line_has_content = true;
      block_open = false;
    }
  }

  // pos already stands behind the text being handled, at the next '<'. For an end tag the name
  // stops at once at '/', stays empty and gives false.
  bool block_tag_follows() const {
    size_t i = pos;
    if (i >= in.size() || in[i] != '<') return false;
    ++i;
    while (i < in.size() && blank_byte(in[i])) ++i;
    size_t j = i;
    while (j < in.size() && !blank_byte(in[j]) && in[j] != '/' && in[j] != '>') ++j;
    if (j >= in.size()) return false;
    return block_start_name(lowered(in.substr(i, j - i)));
  }

  void flowing_text(std::string_view d) {
    const bool is_blank = blank(d);
    // White space before the first output, or after a closed block whose line has content, is
    // layout of the source and begins no line.
    if (!block_open && is_blank && !(has_output && !line_has_content)) return;
    if (block_open && !line_has_content && is_blank && block_tag_follows()) return;
    // Text after a closed block, such as "b" following a p that holds "a", starts a line of its
    // own. The first text of the input only gives the existing first line its block.
    if (!block_open && (!has_output || line_has_content)) {
      const EditBlock b = context_style();
      if (has_output) {
        block_break(b);
      } else {
        blocks.front() = b;
        has_output = block_open = true;
      }
    }
    // White space after a break neither writes nor drops it. Real text writes it unless something
    // was added since, so a break at the end of a p followed by another p makes no extra line.
    if (pending_break) {
      if (!is_blank) {
        pending_break = false;
        if (pending_still()) soft_break();
      } else if (pending_still()) {
        return;
      } else {
        pending_break = false;
      }
    }
    // Taken from the text written so far, so spaces collapse across tags too: "a " followed by a
    // bold " b" keeps one space.
    bool prev_space = text.empty() || text.back() == ' ' || text.back() == '\n';
    for (size_t i = 0; i < d.size();) {
      const size_t at = i;
      const char32_t c = utf8_next(d, i);
      // U+00A0 passes the white space test but must survive as it is, so it is kept out of the
      // collapsing.
      if (c != 0xA0 && is_white_space(c)) {
        if (!prev_space) text.push_back(' ');
        prev_space = true;
      } else if (c == 0xA0) {
        text.append(d.substr(at, i - at));
        prev_space = false;
      } else if (control(c)) {
        continue;
      } else {
        text.append(d.substr(at, i - at));
        prev_space = false;
      }
      has_output = block_open = line_has_content = true;
    }
  }

  // The style attribute's adds and cancels.
  void style_attribute(std::string_view attrs, std::vector<EditMarkKind>& adds, std::vector<EditMarkTag>& cancels) {
    std::optional<std::string> style = html_attr_value(attrs, "style");
    if (!style) return;
    std::string_view rest = *style;
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      const std::string_view decl = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      const size_t colon = decl.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string prop = lowered(trimmed(decl.substr(0, colon)));
      const std::string value = lowered(trimmed(decl.substr(colon + 1)));
      std::vector<std::string> words;
      for (size_t i = 0; i < value.size();) {
        while (i < value.size() && blank_byte(value[i])) ++i;
        size_t j = i;
        while (j < value.size() && !blank_byte(value[j])) ++j;
        if (j > i) words.push_back(value.substr(i, j - i));
        i = j;
      }
      if (words.empty()) continue;
      if (prop == "font-style") {
        if (words[0] == "italic" || words[0] == "oblique") adds.push_back({EditMarkTag::Italic, {}});
        else if (words[0] == "normal") cancels.push_back(EditMarkTag::Italic);
      } else if (prop == "font-weight") {
        const std::string& w = words[0];
        char* end = nullptr;
        const float n = std::strtof(w.c_str(), &end);
        // The whole word has to be a number: "700" adds bold, "400" cancels it and "600px" does
        // neither.
        const bool number = end && end != w.c_str() && *end == '\0';
        if (w == "bold" || w == "bolder" || (number && n >= 600)) adds.push_back({EditMarkTag::Bold, {}});
        else if (w == "normal" || w == "lighter" || number) cancels.push_back(EditMarkTag::Bold);
      } else if (prop == "text-decoration" || prop == "text-decoration-line") {
        // Each word is looked at, so "underline line-through" adds both styles and words such as
        // colours are passed over.
        for (const std::string& w : words) {
          if (w == "underline") adds.push_back({EditMarkTag::Underline, {}});
          else if (w == "line-through") adds.push_back({EditMarkTag::Strikethrough, {}});
          else if (w == "none") {
            cancels.push_back(EditMarkTag::Underline);
            cancels.push_back(EditMarkTag::Strikethrough);
          }
        }
      }
    }
  }

  void start_tag(const std::string& name, std::string_view attrs, bool self_closing) {
    if (name == "br") return line_break();
    if (name == "head" || name == "style" || name == "script") {
      if (self_closing) return;
      // The content of these elements is not text to paste, so reading jumps behind the end tag.
      // Without one the pass ends, and what was read before it is kept.
      for (size_t at = pos; at < in.size(); ++at) {
        if (in[at] != '<' || in.substr(at + 1, 1) != "/") continue;
        if (lowered(in.substr(at + 2, name.size())) != name) continue;
        const size_t gt = in.find('>', at + 2 + name.size());
        if (gt == std::string_view::npos) break;
        pos = gt + 1;
        return;
      }
      done = true;
      return;
    }
    const bool is_void = self_closing || void_name(name);
    if (!is_void && elements.size() >= kMaxElements) return;
    // Block effect.
    if (name == "p" || name == "div" || heading(name)) {
      block_break(block_style());
    } else if (name == "ul" || name == "ol") {
      list_types.push_back(name == "ol" ? 1 : 0);
      // Text placed straight in the list must not run on in the line before it. With the block
      // closed, flowing_text begins a new line for it.
      if (line_has_content) block_open = false;
    } else if (name == "li") {
      // The depth goes up before block_style is asked, or the line would not be styled as an item.
      ++item_depth;
      block_break(block_style());
    } else if (name == "blockquote") {
      ++quote_depth;
      block_break(block_style());
    } else if (name == "pre") {
      ++code_depth;
      block_break({EditBlockKind::CodeBlock, 0});
    }
    // Styles.
    std::vector<EditMarkKind> adds;
    std::vector<EditMarkTag> cancels;
    // A heading has no block kind of its own: its line takes the surrounding block's style and its
    // text turns bold.
    if (name == "b" || name == "strong" || heading(name)) adds.push_back({EditMarkTag::Bold, {}});
    else if (name == "i" || name == "em") adds.push_back({EditMarkTag::Italic, {}});
    else if (name == "u" || name == "ins") adds.push_back({EditMarkTag::Underline, {}});
    else if (name == "s" || name == "strike" || name == "del") adds.push_back({EditMarkTag::Strikethrough, {}});
    else if (name == "code" && code_depth == 0) adds.push_back({EditMarkTag::Code, {}});
    else if (name == "a") {
      if (std::optional<std::string> href = html_attr_value(attrs, "href"); href && html_url_allowed(*href))
        adds.push_back({EditMarkTag::Link, std::string(trimmed(*href))});
    } else if (name == "span") {
      if (std::optional<std::string> data = html_attr_value(attrs, "data-pill"))
        adds.push_back({EditMarkTag::Pill, std::move(*data)});
    }
    style_attribute(attrs, adds, cancels);
    // A cancel beats an add of the same tag, so a strong element whose style says font-weight
    // normal does not open bold.
    std::erase_if(adds, [&](const EditMarkKind& k) {
      return std::find(cancels.begin(), cancels.end(), k.tag) != cancels.end();
    });
    PasteElement el{name, {}, {}};
    // A cancelled style ends here and returns at the end tag. Bold "a", then a span of normal
    // weight with "b", then bold "c" gives marks 0 to 1 and 2 to 3.
    for (EditMarkTag t : cancels) {
      auto it = std::find_if(open_styles.begin(), open_styles.end(), [&](const PasteStyle& s) { return s.kind.tag == t; });
      if (it == open_styles.end()) continue;
      close_into_mark(*it);
      el.suspended.push_back(it->kind);
      open_styles.erase(it);
    }
    for (EditMarkKind& k : adds) {
      auto it = std::find_if(open_styles.begin(), open_styles.end(), [&](const PasteStyle& s) { return s.kind.tag == k.tag; });
      if (it != open_styles.end()) {
        // The same style is already open, so the element notes nothing and its end tag leaves the
        // outer style running. A link inside a different link displaces it instead. Either way, at
        // most one style per tag is open.
        if (same_style(it->kind, k)) continue;
        close_into_mark(*it);
        el.suspended.push_back(it->kind);
        open_styles.erase(it);
      }
      open_styles.push_back({k, text.size()});
      el.opened.push_back(std::move(k));
    }
    if (is_void) return;
    ++open_count[name];
    elements.push_back(std::move(el));
  }

  bool ends_block(const std::string& n) {
    if (n == "p" || n == "div" || heading(n)) return true;
    if (n == "ul" || n == "ol") {
      if (!list_types.empty()) list_types.pop_back();
      return true;
    }
    if (n == "li") {
      if (item_depth > 0) --item_depth;
      return true;
    }
    if (n == "blockquote") {
      if (quote_depth > 0) --quote_depth;
      return true;
    }
    if (n == "pre") {
      if (code_depth > 0) --code_depth;
      return true;
    }
    return false;
  }

  void end_tag(const std::string& name) {
    auto count = open_count.find(name);
    // Besides ignoring stray end tags, this ensures that the loop below meets the name before the
    // stack runs out.
    if (count == open_count.end() || count->second == 0) return;
    bool ended = false;
    // Elements left open inside are closed as well: with an i opened in a b, the end of the b ends
    // the italic too.
    for (;;) {
      PasteElement el = std::move(elements.back());
      elements.pop_back();
      --open_count[el.name];
      for (auto k = el.opened.rbegin(); k != el.opened.rend(); ++k) {
        auto it = std::find_if(open_styles.rbegin(), open_styles.rend(),
                               [&](const PasteStyle& s) { return same_style(s.kind, *k); });
        if (it == open_styles.rend()) continue;
        close_into_mark(*it);
        // The base of a reverse iterator is one element further on, so next() is needed to erase
        // the one that was found.
        open_styles.erase(std::next(it).base());
      }
      // Comes after the opened styles are removed; a displacing style of the same tag that was
      // still open would keep the old one from returning.
      for (EditMarkKind& k : el.suspended)
        if (std::none_of(open_styles.begin(), open_styles.end(), [&](const PasteStyle& s) { return s.kind.tag == k.tag; }))
          open_styles.push_back({std::move(k), text.size()});
      // ends_block also lowers the list, item, quote and code depths, so it has to run for each
      // element closed. `||` would skip the call once ended is true.
      ended |= ends_block(el.name);
      if (el.name == name) break;
    }
    if (ended) block_open = false;
  }

  void tag() {
    const size_t gt = in.find('>', pos + 1);
    if (gt == std::string_view::npos) {
      text += decode(in.substr(pos));
      done = true;
      return;
    }
    std::string_view content = trimmed(in.substr(pos + 1, gt - pos - 1));
    pos = gt + 1;
    if (content.empty()) return;
    // Both flags are read before the slashes are stripped below, since they depend on them.
    const bool end = content.front() == '/';
    const bool self_closing = content.back() == '/';
    while (!content.empty() && content.front() == '/') content.remove_prefix(1);
    while (!content.empty() && content.back() == '/') content.remove_suffix(1);
    content = trimmed(content);
    size_t n = 0;
    while (n < content.size() && !blank_byte(content[n]) && content[n] != '/') ++n;
    const std::string name = lowered(content.substr(0, n));
    const std::string_view attrs = content.substr(n);
    if (end) end_tag(name);
    else start_tag(name, attrs, self_closing);
  }

  void run() {
    while (pos < in.size() && !done) {
      if (in[pos] == '<') {
        if (in.substr(pos, 4) == "<!--") {
          const size_t e = in.find("-->", pos + 4);
          if (e == std::string_view::npos) break;
          pos = e + 3;
        } else if (in.substr(pos, 2) == "<!" || in.substr(pos, 2) == "<?") {
          const size_t e = in.find('>', pos + 1);
          if (e == std::string_view::npos) break;
          pos = e + 1;
        } else {
          tag();
        }
        continue;
      }
      const size_t next = std::min(in.find('<', pos), in.size());
      // Decoding follows the search for '<' in the raw input, so an escaped '<' stays text and
      // cannot begin a tag.
      const std::string d = decode(in.substr(pos, next - pos));
      pos = next;
      if (code_depth > 0) code_text(d);
      else flowing_text(d);
    }
    close_open_styles();
    // A line end just before the closing pre would leave an empty last code line, so "a\n" gives
    // one line. A line listed in soft_breaks is kept, as its index would otherwise point past the
    // last line.
    if (blocks.size() >= 2 && blocks.back().kind == EditBlockKind::CodeBlock && !text.empty() && text.back() == '\n' &&
        std::find(soft_breaks.begin(), soft_breaks.end(), uint32_t(blocks.size() - 1)) == soft_breaks.end()) {
      text.pop_back();
      blocks.pop_back();
    }
    for (EditBlock& b : blocks)
      if (b.kind == EditBlockKind::Bullet || b.kind == EditBlockKind::Numbered) b.level = std::min<uint8_t>(b.level, 3);
  }
};

}  // namespace

// The first match wins, compared without ASCII case, and its value comes back decoded. Values of
// other attributes are jumped as a whole, so title="href=x" href="y" gives "y" for href. A name
// without '=' counts as absent.
std::optional<std::string> html_attr_value(std::string_view s, std::string_view wanted) {
  auto name_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
  };
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && blank_byte(s[i])) ++i;
    if (i >= s.size()) break;
    if (!name_byte(s[i])) {
      ++i;
      continue;
    }
    const size_t name_at = i;
    while (i < s.size() && name_byte(s[i])) ++i;
    const std::string_view name = s.substr(name_at, i - name_at);
    while (i < s.size() && blank_byte(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') continue;
    ++i;
    while (i < s.size() && blank_byte(s[i])) ++i;
    if (i >= s.size()) return std::nullopt;
    std::string_view value;
    if (s[i] == '"' || s[i] == '\'') {
      const size_t close = s.find(s[i], i + 1);
      // With no closing quote the value runs to the end of the attributes.
      value = s.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else {
      size_t j = i;
      while (j < s.size() && !blank_byte(s[j]) && s[j] != '/' && s[j] != '>') ++j;
      value = s.substr(i, j - i);
      i = j;
    }
    if (lowered(name) == lowered(wanted)) return decode(value);
  }
  return std::nullopt;
}

bool html_url_allowed(std::string_view href) {
  std::string compact;
  for (size_t i = 0; i < href.size() && compact.size() < 64;) {
    const size_t at = i;
    const char32_t c = utf8_next(href, i);
    // White space and control characters are left out, so a scheme broken up by a tab or line end
    // is read as one word.
    if (c < 0x21 || (c >= 0x7F && c <= 0x9F) || is_white_space(c)) continue;
    for (size_t j = at; j < i; ++j) compact.push_back(ascii_lower(href[j]));
  }
  if (compact.empty()) return false;
  size_t n = 0;
  while (n < compact.size() && ((compact[n] >= 'a' && compact[n] <= 'z') || (compact[n] >= '0' && compact[n] <= '9') ||
                                compact[n] == '+' || compact[n] == '-' || compact[n] == '.'))
    ++n;
  // Without a ':' right after the leading scheme characters the target is relative. "page/a:b"
  // stops at '/' and is allowed, while "a:b" has the scheme "a" and is refused below.
  if (n == compact.size() || compact[n] != ':') return true;
  if (n == 0) return false;
  const std::string scheme = compact.substr(0, n);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

EditState edit_paste_html(std::string_view html) {
  Paste p;
  p.in = html;
  p.run();
  EditState e;
  e.text = p.text;
  e.blocks = std::move(p.blocks);
  e.soft_breaks = std::move(p.soft_breaks);
  e.marks = std::move(p.marks);
  // Set once the text is in place, so the caret lands behind the last pasted byte, and before
  // edit_normalize, which then works on the complete state.
  e.anchor = e.caret = e.text.size();
  e.rich = true;
  edit_normalize(e);
  return e;
}

}  // namespace zarn
