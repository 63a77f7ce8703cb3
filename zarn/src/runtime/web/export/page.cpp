/*
 * Builds one HTML body and one stylesheet out of several laid-out widths. build_page matches
 * elements across widths by key path, gives the elements of the first layout a class wherever
 * their declaration block changes from one width to the next, then writes the rules and last the
 * tags. Width holds the lookup and the class tables of one width. fill_template is a separate step
 * that puts the two texts into a page.
 */
#include "zarn/src/runtime/web/export/page.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "zarn-base/src/number_text.h"

namespace zarn {

// No zero minimum width: the layout engine gives a flex item its content's minimum width, as CSS
// does, and a style that wants 0 says so in its own declarations.
const std::string_view kBaseCss =
    "[data-zarn-static],[data-zarn-static] *{box-sizing:border-box;display:flex;position:relative;margin:0;"
    "padding:0;border:0 solid transparent}[data-zarn-static] a{color:inherit;text-decoration:none}"
    "[data-zarn-static] .t>*{display:inline;position:static}[data-zarn-static] img{display:block}"
    ":where([data-zarn-static]) img{height:auto}[data-zarn-static] svg{display:block;position:absolute;inset:0}";

// The two comments are the places fill_template looks for. The two custom properties are the font
// families that the text declarations refer to, so another template has to define them as well.
const std::string_view kDefaultPageTemplate =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><style>:root{--zarn-sans:system-ui,sans-serif;"
    "--zarn-mono:ui-monospace,monospace}body{margin:0}</style><!-- zarn:css --></head><body><!-- zarn:body "
    "--></body></html>";

namespace {

std::string_view default_value(std::string_view property) {
  // Values for a property that another width declares and this one does not. They must agree with
  // kBaseCss and the CSS initial values, or a wider rule would not undo a narrower one.
  static const std::unordered_map<std::string_view, std::string_view> kDefaults = {
      {"display", "flex"},       {"position", "relative"},  {"margin", "0"},          {"padding", "0"},
      {"min-width", "auto"},     {"row-gap", "0"},          {"column-gap", "0"},      {"flex-grow", "0"},
      {"border-width", "0"},     {"border-radius", "0"},    {"opacity", "1"},         {"flex-shrink", "1"},
      {"flex-wrap", "nowrap"},   {"flex-direction", "row"}, {"background", "none"},   {"box-shadow", "none"},
      {"filter", "none"},        {"backdrop-filter", "none"},
  };
  auto it = kDefaults.find(property);
  return it == kDefaults.end() ? std::string_view("unset") : it->second;
}

std::string base36(size_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // The body runs once even for 0, which gives "0"; 35 gives "z" and 36 gives "10".
  do {
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n > 0);
  return out;
}

// Shorter names first, then byte order: the order the classes were made in.
struct ClassOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    // Plain byte order would put "a10" before "a2", though it is made 34 classes later.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
};

// by_path points into the caller's layouts, which must not change while a Width is in use.
struct Width {
  float viewport = 0;
  char letter = 'a';
  std::unordered_map<std::string_view, const ExportElement*> by_path;
  std::unordered_map<std::string, std::string> classes;  // block → class
  std::map<std::string, std::string, ClassOrder> rules;  // class → block

  const std::string& class_for(const std::string& block) {
    auto it = classes.find(block);
    if (it != classes.end()) return it->second;
    // The number of classes so far is the next number, and the width's letter keeps the names of
    // different widths apart: the third block of the second width is "b2".
    std::string name = letter + base36(classes.size());
    rules.emplace(name, block);
    return classes.emplace(block, std::move(name)).first->second;
  }
};

std::string value_of(const ExportElement& e, std::string_view property) {
  // Searched from the back, as a later declaration of a name overrides an earlier one.
  for (auto it = e.decls.rbegin(); it != e.decls.rend(); ++it)
    if (it->name == property) return it->value;
  return std::string(default_value(property));
}

std::string block_text(const ExportElement* match, const std::vector<std::string_view>& properties) {
  if (!match) return "display:none";
  std::string out;
  // Each listed property is written, declared or not, so that the blocks of different widths cover
  // the same names and a wider one fully replaces a narrower one.
  for (std::string_view p : properties) {
    if (!out.empty()) out.push_back(';');
    out += p;
    out.push_back(':');
    out += value_of(*match, p);
  }
  return out;
}

// Rounded up so that the stated share is not below the real one: 500 of 1200 is 41.67 and gives
// 42. The viewport must not be zero.
int vw_percent(float width, float viewport) { return static_cast<int>(std::ceil(width / viewport * 100.0f)); }

}  // namespace

Page build_page(const std::vector<ExportLayout>& layouts) {
  Page page;
  page.css = kBaseCss;
  if (layouts.empty()) return page;
  const size_t folded = std::min(layouts.size(), kPageWidths);
  std::vector<Width> widths(folded);
  for (size_t w = 0; w < folded; ++w) {
    widths[w].viewport = layouts[w].width;
    widths[w].letter = static_cast<char>('a' + w);
    for (const ExportElement& e : layouts[w].elements) widths[w].by_path[e.key_path] = &e;
  }

  // The first layout alone decides which elements the page has; one found only in a wider layout
  // is not written.
  const std::vector<ExportElement>& base = layouts[0].elements;
  std::vector<std::vector<std::string>> class_lists(base.size());
  std::vector<std::vector<const ExportElement*>> all_matches(base.size());
  for (size_t k = 0; k < base.size(); ++k) {
    std::vector<const ExportElement*>& matches = all_matches[k];
    for (Width& w : widths) {
      auto it = w.by_path.find(base[k].key_path);
      matches.push_back(it == w.by_path.end() ? nullptr : it->second);
    }
    std::vector<std::string_view> properties;
    for (const ExportElement* m : matches) {
      if (!m) continue;
      for (const CssDecl& d : m->decls)
        if (std::find(properties.begin(), properties.end(), d.name) == properties.end()) properties.push_back(d.name);
    }
    // A width without the element writes display:none, and that rule stays in force at wider
    // widths, so their blocks must state a display again.
    const bool missing = std::find(matches.begin(), matches.end(), nullptr) != matches.end();
    if (missing && std::find(properties.begin(), properties.end(), "display") == properties.end())
      properties.push_back("display");
    std::string previous;
    for (size_t w = 0; w < folded; ++w) {
      std::string block = block_text(matches[w], properties);
      // Rules with min-width add up, so a block equal to the one before needs no class. Blocks A,
      // A, B, A give classes at the first, third and fourth width; the fourth repeats A to undo B.
      const bool wanted = w == 0 ? !block.empty() : block != previous;
      if (wanted) class_lists[k].push_back(widths[w].class_for(block));
      previous = std::move(block);
    }
  }

  // A class rule is as specific as the base rule for descendants, so order decides: class rules
  // follow the base and go from narrow to wide.
  for (size_t w = 0; w < folded; ++w) {
    std::string rules;
    for (const auto& [name, block] : widths[w].rules) rules += "." + name + "{" + block + "}";
    if (w == 0)
      page.css += rules;
    else if (!rules.empty())
      page.css += "@media (min-width:" + shortest_text(widths[w].viewport) + "px){" + rules + "}";
  }

  std::vector<std::string_view> open;
  for (size_t k = 0; k < base.size(); ++k) {
    const ExportElement& e = base[k];
    // Depth counts the open ancestors, so tags beyond it belong to finished elements. With div and
    // p open, an element of depth 1 closes p alone.
    while (open.size() > e.depth) {
      page.body += "</" + std::string(open.back()) + ">";
      open.pop_back();
    }
    std::vector<std::string> names;
    if (e.has_text) names.push_back("t");
    names.insert(names.end(), class_lists[k].begin(), class_lists[k].end());
    std::string classes;
    for (const std::string& n : names) classes += (classes.empty() ? "" : " ") + n;
    std::string sizes;
    if (e.attributes.find(" srcset=") != std::string::npos) {
      std::vector<std::string> entries;
      // A browser takes the first condition that holds, so the widest comes first. The index runs
      // from folded - 1 down to 1, and the narrowest width follows as the entry without a
      // condition.
      for (size_t w = folded; w-- > 1;)
        if (const ExportElement* m = all_matches[k][w])
          entries.push_back("(min-width:" + shortest_text(widths[w].viewport) + "px) " +
                            std::to_string(vw_percent(m->width, widths[w].viewport)) + "vw");
      entries.push_back(std::to_string(vw_percent(e.width, widths[0].viewport)) + "vw");
      for (size_t i = 0; i < entries.size(); ++i) sizes += (i ? "," : "") + entries[i];
      sizes = " sizes=\"" + sizes + "\"";
    }
    page.body += "<" + std::string(e.tag) + (e.depth == 0 ? " data-zarn-static" : "") +
                 (classes.empty() ? "" : " class=\"" + classes + "\"") + e.attributes + sizes + ">";
    // An img has no end tag and no content, so it is not put on the open stack.
    if (e.tag == "img") continue;
    page.body += e.inner_html;
    open.push_back(e.tag);
  }
  while (!open.empty()) {
    page.body += "</" + std::string(open.back()) + ">";
    open.pop_back();
  }
  return page;
}

std::string fill_template(std::string_view page_template, std::string_view css, std::string_view body) {
  const std::string style = "<style data-zarn-static>" + std::string(css) + "</style>";
  std::string out(page_template);
  // The style is placed before the body, so these searches see the template's text alone.
  if (size_t at = out.find("<!-- zarn:css -->"); at != std::string::npos)
    out.replace(at, std::string_view("<!-- zarn:css -->").size(), style);
  else if (size_t head = out.find("</head>"); head != std::string::npos)
    out.insert(head, style);
  else
    out.insert(0, style);
  if (size_t at = out.find("<!-- zarn:body -->"); at != std::string::npos) {
    out.replace(at, std::string_view("<!-- zarn:body -->").size(), body);
  } else if (size_t open = out.find("<body"); open != std::string::npos) {
    // The body tag may carry attributes, so the insertion point is after its closing bracket.
    const size_t close = out.find('>', open);
    if (close != std::string::npos)
      out.insert(close + 1, body);
    else
      out += body;
  } else {
    out += body;
  }
  return out;
}

}  // namespace zarn
