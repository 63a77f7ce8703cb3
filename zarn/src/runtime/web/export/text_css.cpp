/*
 * Writes the CSS declarations and the inner HTML of a text element. text_css covers the element's
 * base style and appends to a list that should already hold the layout declarations, since it
 * looks there for a display. text_runs_html cuts the text into pieces, styles them through
 * span_style and wraps links in anchors, with export_link_allowed deciding whether a link keeps
 * its target.
 */
#include "zarn/src/runtime/web/export/text_css.h"

#include <algorithm>
#include <vector>

#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

Color color_of(const TextColor& c) { return Color{c[0], c[1], c[2], c[3]}; }

std::string family_value(const FontFamilyKind& f) {
  switch (f.kind) {
    case FamilyKind::Sans: return "var(--zarn-sans)";
    // Inside a style element entities are not decoded: the name is a CSS string.
    case FamilyKind::Named: return css_string(f.name);
    case FamilyKind::Mono:
    case FamilyKind::SystemMono: return "var(--zarn-mono)";
  }
  return "var(--zarn-sans)";
}

// An empty result tells text_runs_html to write the piece without a span element.
std::string span_style(const TextSpan& s) {
  std::string out;
  if (s.weight) out += "font-weight:" + css_number(*s.weight) + ";";
  if (s.monospace) out += "font-family:var(--zarn-mono);";
  if (s.size) out += "font-size:" + css_px(*s.size) + ";";
  if (s.color) out += "color:" + css_color(color_of(*s.color)) + ";";
  if (s.background)
    out += "background:" + css_color(color_of(*s.background)) + ";border-radius:3px;padding:0 " +
           css_px(s.background_padding) + ";";
  if (s.underline) out += "text-decoration:underline " + css_color(color_of(*s.underline)) + ";";
  if (s.italic) out += "font-style:italic;";
  while (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

bool export_link_allowed(std::string_view url) {
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  if (!url.empty() && (url.front() == ' ' || url.back() == ' ')) return false;
  // In "img/a:b" the slash at 3 comes before the colon at 5, so the URL is relative. In "data:x"
  // the colon at 4 has no such character before it, so "data" is read as a scheme and refused.
  const size_t colon = url.find(':');
  const size_t path = url.find_first_of("/?#\\");
  // A colon after the first path, query or fragment character is no scheme: relative.
  if (colon == std::string_view::npos || (path != std::string_view::npos && path < colon)) return true;
  const std::string_view scheme = url.substr(0, colon);
  // The empty scheme of ":x" needs its own test, because all_of holds for an empty range.
  if (scheme.empty() || !std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return false;
  return ascii_equal_ignore_case(scheme, "http") || ascii_equal_ignore_case(scheme, "https") ||
         ascii_equal_ignore_case(scheme, "mailto");
}

void text_css(const TextContent& t, CssDecls& out) {
  const TextStyle& s = t.base;
  // A display that the layout wrote, such as grid or none, is kept.
  if (!has_decl(out, "display")) out.push_back({"display", "block"});
  out.push_back({"font-family", family_value(s.family)});
  out.push_back({"font-size", css_px(s.size)});
  out.push_back({"font-weight", css_number(s.weight)});
  // Without a line height of its own, text of size 16 gets 1.25 × 16 = 20px.
  out.push_back({"line-height", css_px(s.line_height > 0 ? s.line_height : 1.25f * s.size)});
  if (s.letter_spacing != 0.0f) out.push_back({"letter-spacing", css_px(s.letter_spacing)});
  if (s.italic) out.push_back({"font-style", "italic"});
  out.push_back({"color", css_color(t.color)});
  switch (static_cast<TextAlign>(t.align)) {
    case TextAlign::Centre: out.push_back({"text-align", "center"}); break;
    case TextAlign::Left: out.push_back({"text-align", "left"}); break;
    case TextAlign::End:
    case TextAlign::Right: out.push_back({"text-align", "right"}); break;
    case TextAlign::Justify: out.push_back({"text-align", "justify"}); break;
    // Start is the CSS initial value and gets no declaration.
    case TextAlign::Start: break;
  }
  if (t.single_line_truncate) {
    out.push_back({"white-space", "pre"});
    // An ellipsis appears only where overflow is not visible, so the two declarations belong
    // together.
    out.push_back({"overflow", "hidden"});
    out.push_back({"text-overflow", "ellipsis"});
    // white-space is already set for this case, so the wrapping choices below must not follow.
    return;
  }
  out.push_back({"white-space", t.wrap_a ? "pre-wrap" : "pre"});
  if (t.layout_option != 0) out.push_back({"overflow-wrap", "anywhere"});
}

std::string text_runs_html(const TextContent& t) {
  const std::string_view text = t.text;
  static const std::vector<TextLink> no_links;
  const std::vector<TextLink>& links = t.extras.has() ? t.extras.get()->links : no_links;
  const auto len = static_cast<uint32_t>(text.size());
  // With 10 bytes of text, a span from 2 to 5 and a link from 4 to 8, the cuts become 0, 2, 4, 5,
  // 8 and 10: five pieces, none of which crosses a span or link edge.
  std::vector<uint32_t> cuts = {0, len};
  for (const TextSpan& s : t.spans) cuts.insert(cuts.end(), {s.start, s.end});
  for (const TextLink& l : links) cuts.insert(cuts.end(), {l.range.start, l.range.end});
  // Offsets past the end or inside a multi-byte character are dropped; a cut there would leave the
  // text or split the character.
  std::erase_if(cuts, [&](uint32_t c) { return c > len || !utf8_boundary(text, c); });
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Empty text leaves the single cut 0 and so no piece.
  if (cuts.size() < 2) return {};

  std::string out;
  const TextLink* open = nullptr;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const uint32_t a = cuts[k], b = cuts[k + 1];
    const TextLink* link = nullptr;
    // Where links overlap the first one wins, as anchors cannot nest. Where spans overlap the last
    // one wins, and its style is not merged with the others.
    for (const TextLink& l : links)
      if (l.range.start <= a && b <= l.range.end) {
        link = &l;
        break;
      }
    // An anchor stays open across pieces of the same link, so differently styled parts remain one
    // link. A refused target gives an anchor without href.
    if (link != open) {
      if (open) out += "</a>";
      if (link) out += export_link_allowed(link->target) ? "<a href=\"" + html_escape(link->target) + "\">" : "<a>";
      open = link;
    }
    const std::string piece = html_escape(text.substr(a, b - a));
    const TextSpan* span = nullptr;
    for (const TextSpan& s : t.spans)
      if (s.start <= a && b <= s.end) span = &s;
    const std::string style = span ? span_style(*span) : std::string();
    if (style.empty())
      out += piece;
    else
      out += "<span style=\"" + html_escape(style) + "\">" + piece + "</span>";
  }
  if (open) out += "</a>";
  return out;
}

}  // namespace zarn
