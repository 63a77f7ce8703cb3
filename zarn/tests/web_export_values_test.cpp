// The static page's value forms and its declaration writers (layout, box, text, shapes, roles),
// as tables of inputs and the exact text each gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarn-layout/src/engine/style.h"
#include "zarn/src/runtime/web/a11y.h"
#include "zarn/src/runtime/web/export/box_css.h"
#include "zarn/src/runtime/web/export/css.h"
#include "zarn/src/runtime/web/export/layout_css.h"
#include "zarn/src/runtime/web/export/shape_svg.h"
#include "zarn/src/runtime/web/export/text_css.h"

namespace zarn::web_export_values_test {
namespace {

using namespace layout;

// Joins the declarations in list order, so each comparison below checks their order as well as
// their names and values.
std::string decls_text(const CssDecls& decls) {
  std::string out;
  for (const CssDecl& d : decls) out += std::string(d.name) + ":" + d.value + ";";
  return out;
}

TEST(ExportValues, NumbersLengthsAndPercentages) {
  // Both columns expect rounding to two decimals, with trailing zeros dropped and no minus sign on
  // a zero. 1.005f is stored slightly below 1.005, but times 100 in float it becomes exactly 100.5
  // and so rounds up to 1.01; the same product in double would stay under the half and give 1. The
  // 1e30 rows expect saturation at the limits of a signed 64-bit integer.
  const struct {
    float v;
    const char* number;
    // The unit goes only when the input itself is zero: 0 and -0 give "0", while 0.004 merely
    // rounds to zero and keeps its unit as "0px". The shorthand test below relies on that
    // difference.
    const char* px;
  } cases[] = {
      {12, "12", "12px"},           {12.345f, "12.35", "12.35px"}, {1.005f, "1.01", "1.01px"},
      {1.0f / 3, "0.33", "0.33px"}, {-3.25f, "-3.25", "-3.25px"},  {0.004f, "0", "0px"},
      {-0.004f, "0", "0px"},        {-0.0f, "0", "0"},             {0, "0", "0"},
      {16.5f, "16.5", "16.5px"},    {1e30f, "9223372036854775807", "9223372036854775807px"},
      {-1e30f, "-9223372036854775808", "-9223372036854775808px"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(css_number(c.v), c.number) << c.v;
    EXPECT_EQ(css_px(c.v), c.px) << c.v;
  }
  // Fractions are scaled by 100 before the two-decimal rounding, so 0.123456 gives 12.35%. Unlike
  // a pixel length, a zero percentage keeps its unit.
  const std::pair<float, const char*> percents[] = {{0.5f, "50%"}, {1.0f / 3, "33.33%"}, {0.123456f, "12.35%"},
                                                    {0, "0%"},     {1, "100%"},         {-0.25f, "-25%"}};
  for (const auto& [f, text] : percents) EXPECT_EQ(css_percent(f), text) << f;
  EXPECT_EQ(css_percent_of(25, 100), "25%");
  EXPECT_EQ(css_percent_of(10, 30), "33.33%");
  EXPECT_EQ(css_percent_of(10, 0), "10px") << "no reference: pixels";
  // A negative reference also falls back to pixels: zero pixels is "0", whereas a percentage would
  // have ended in a percent sign.
  EXPECT_EQ(css_percent_of(0, -5), "0");
}

TEST(ExportValues, DimensionsColoursAndKeywords) {
  EXPECT_EQ(css_dimension(Dimension::length(0)), "0");
  EXPECT_EQ(css_dimension(Dimension::percent(0)), "0%");
  EXPECT_EQ(css_dimension(Dimension::automatic()), "auto");
  // The content-based sizes have no text here, and nullopt tells the caller so; the "content
  // width" row of the layout table shows that no declaration is then written.
  EXPECT_EQ(css_dimension(Dimension::max_content()), std::nullopt);
  EXPECT_EQ(css_dimension(Dimension::fit_content()), std::nullopt);
  EXPECT_EQ(css_dimension(LengthPercentageAuto::automatic()), "auto");
  EXPECT_EQ(css_dimension(LengthPercentage::percent(0.25f)), "25%");

  // Colour channels are linear and go through the sRGB curve, while alpha is scaled directly.
  // Linear 0.5 encodes to about 0.735, which is 188 of 255 or bc; alpha 0.5 becomes 128 or 80. The
  // alpha pair is left out when the colour is opaque.
  const std::pair<Color, const char*> colours[] = {
      {{0.5f, 0.5f, 0.5f, 1}, "#bcbcbc"}, {{0, 0, 0, 0.5f}, "#00000080"},
      {{0.2f, 0.4f, 0.8f, 0.25f}, "#7caae740"}, {{1, 0, 0, 1}, "#ff0000"}, {{0, 0, 0, 0}, "#00000000"}};
  for (const auto& [c, text] : colours) EXPECT_EQ(css_color(c), text);

  // Each capital after the first letter starts a new hyphenated word, and a name already in lower
  // case passes through unchanged.
  const std::pair<const char*, const char*> words[] = {
      {"FlexStart", "flex-start"}, {"SpaceBetween", "space-between"}, {"RowReverse", "row-reverse"},
      {"Center", "center"},        {"SelfEnd", "self-end"},           {"wrap", "wrap"}};
  for (const auto& [name, word] : words) EXPECT_EQ(css_keyword(name), word);
}

TEST(ExportValues, FourSideShorthand) {
  // The arguments follow the CSS order top, right, bottom, left. A null pointer stands for a side
  // with no value, which must not reach the std::string constructor.
  auto s = [](const char* t, const char* r, const char* b, const char* l) {
    return css_box_shorthand(CssSides{t ? std::optional<std::string>(t) : std::nullopt,
                                      r ? std::optional<std::string>(r) : std::nullopt,
                                      b ? std::optional<std::string>(b) : std::nullopt,
                                      l ? std::optional<std::string>(l) : std::nullopt});
  };
  // Four plain zeros give no declaration at all, since they would say nothing.
  EXPECT_EQ(s("0", "0", "0", "0"), std::nullopt);
  EXPECT_EQ(s(nullptr, "0", nullptr, "0"), std::nullopt) << "a missing side counts as 0";
  EXPECT_EQ(s("0%", "0%", "0%", "0%"), "0%");
  // Sides are compared as text, so "0px", which css_px gives for a tiny non-zero length, keeps the
  // whole shorthand alive.
  EXPECT_EQ(s("0px", "0", "0", "0"), "0px 0 0 0") << "0px is not 0";
  // Two values need top equal to bottom and right equal to left; one value needs all four equal.
  EXPECT_EQ(s("8px", "0", "8px", "0"), "8px 0");
  EXPECT_EQ(s("8px", "4px", "2px", "4px"), "8px 4px 2px 4px") << "never the three-value form";
  EXPECT_EQ(s("auto", "auto", "auto", "auto"), "auto");
}

TEST(ExportValues, EscapesForHtmlAndForCssStrings) {
  // The single quote stays as it is, which suits attributes written in double quotes, as the
  // markup expected further down does.
  EXPECT_EQ(html_escape("a<b>\"c\" & 'd'"), "a&lt;b&gt;&quot;c&quot; &amp; 'd'");
  EXPECT_EQ(css_string("AT&T Sans"), "\"AT&T Sans\"") << "entities mean nothing inside a style element";
  // The space after each hex escape ends it. Without it "\22 b" would read as the single code
  // point 22b, because b is itself a hex digit; the same holds for the c after 5c.
  EXPECT_EQ(css_string("a\"b\\c"), "\"a\\22 b\\5c c\"");
  // The angle brackets must be escaped because an HTML parser ends a style element at the closing
  // tag even when it stands inside a CSS string.
  EXPECT_EQ(css_string("x</style><script>"), "\"x\\3c /style\\3e \\3c script\\3e \"");
  EXPECT_EQ(css_string("line\nbreak"), "\"line\\a break\"");
}

TEST(ExportValues, OnlyWebAndMailLinksAndRelativeOnesKeepTheirTarget) {
  // The scheme decides, compared without regard to case. A colon after a slash, question mark or
  // hash starts no scheme, so "/root?a=b:c" counts as relative. Browsers drop leading spaces and
  // embedded tabs or newlines when they parse a URL, so the rows with such characters must be
  // refused although their raw text doesn't spell the scheme.
  const std::pair<const char*, bool> cases[] = {
      {"https://vantorell.com/docs", true}, {"http://example.org", true},  {"HTTPS://example.org", true},
      {"mailto:help@vantorell.com", true},  {"docs/page.html", true},      {"/root?a=b:c", true},
      {"#part", true},                      {"//cdn.example.org/x", true}, {"", true},
      {"javascript:alert(1)", false},       {"JavaScript:alert(1)", false}, {"data:text/html,x", false},
      {"file:///etc/passwd", false},        {"vbscript:x", false},         {" javascript:x", false},
      {"java\tscript:x", false},            {"java\nscript:x", false},     {"ftp://example.org", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(export_link_allowed(url), allowed) << url;
}

TEST(LayoutCss, DefaultsWriteNothingAndEachRowItsDeclaration) {
  FullStyle s;
  // Set explicitly here; the table rows below leave the position at its default and get no
  // position declaration either.
  s.position = Position::kRelative;
  EXPECT_TRUE(layout_css(s, false).empty());
  // The second argument marks the root element, which fills the width of its container.
  EXPECT_EQ(decls_text(layout_css(s, true)), "width:100%;");

  FullStyle root;
  // For the root both the fixed size and the minimum width are dropped in favour of width:100%,
  // while the padding is still written.
  root.size = {Dimension::length(50), Dimension::length(60)};
  root.min_size.width = Dimension::length(10);
  root.padding = {LengthPercentage::length(4), LengthPercentage::length(4), LengthPercentage::length(4),
                  LengthPercentage::length(4)};
  EXPECT_EQ(decls_text(layout_css(root, true)), "width:100%;padding:4px;") << "the root keeps no sizes";

  // Each row changes a default style and lists all that may then be written. A zero gap as a
  // length is dropped but as a percentage stays, following css_dimension, which gives "0" for one
  // and "0%" for the other. Lambdas without captures convert to the plain function pointer in the
  // set column.
  const struct {
    const char* name;
    void (*set)(FullStyle&);
    const char* css;
  } cases[] = {
      {"column", [](FullStyle& f) { f.flex_direction = FlexDirection::kColumn; }, "flex-direction:column;"},
      {"wrap", [](FullStyle& f) { f.flex_wrap = FlexWrap::kWrap; }, "flex-wrap:wrap;"},
      {"grid", [](FullStyle& f) { f.display = Display::kGrid; }, "display:grid;"},
      {"flow root", [](FullStyle& f) { f.display = Display::kFlowRoot; }, "display:block;"},
      {"safe centre", [](FullStyle& f) { f.align_items = {ItemAlign::kCenter, AlignSafety::kSafe}; },
       "align-items:safe center;"},
      {"align-content ignores safety",
       [](FullStyle& f) { f.align_content = {ContentAlign::kCenter, AlignSafety::kSafe}; }, "align-content:center;"},
      {"align-self normal", [](FullStyle& f) { f.align_self = ItemAlignment{}; }, "align-self:normal;"},
      {"space between", [](FullStyle& f) { f.justify_content = {ContentAlign::kSpaceBetween, AlignSafety::kUnsafe}; },
       "justify-content:space-between;"},
      {"absolute",
       [](FullStyle& f) {
         f.position = Position::kAbsolute;
         // A zero inset has to be written, because left:0 pins the box while an omitted inset
         // means auto. The two sides left alone give no declaration.
         f.inset.left = LengthPercentageAuto::length(0);
         f.inset.top = LengthPercentageAuto::length(10);
       },
       "position:absolute;left:0;top:10px;"},
      {"insets without absolute", [](FullStyle& f) { f.inset.left = LengthPercentageAuto::length(3); }, ""},
      {"margin",
       [](FullStyle& f) {
         f.margin.top = LengthPercentageAuto::length(8);
         f.margin.bottom = LengthPercentageAuto::length(8);
       },
       "margin:8px 0;"},
      {"padding",
       [](FullStyle& f) {
         // The initialiser runs left, right, top, bottom, while CSS wants top, right, bottom,
         // left: {4, 2, 1, 3} therefore comes out as 1px 2px 3px 4px. Four different numbers make
         // a swapped pair show up.
         f.padding = {LengthPercentage::length(4), LengthPercentage::length(2), LengthPercentage::length(1),
                      LengthPercentage::length(3)};
       },
       "padding:1px 2px 3px 4px;"},
      {"zero-percent gap", [](FullStyle& f) { f.gap.height = LengthPercentage::percent(0); }, "row-gap:0%;"},
      {"zero gap", [](FullStyle& f) { f.gap.width = LengthPercentage::length(0); }, ""},
      {"grow, shrink, ratio",
       [](FullStyle& f) {
         f.flex_grow = 1;
         // Zero must be written here, since the CSS initial value of flex-shrink is 1.
         f.flex_shrink = 0;
         f.aspect_ratio = 1.5f;
       },
       "flex-grow:1;flex-shrink:0;aspect-ratio:1.5;"},
      {"content width", [](FullStyle& f) { f.size.width = Dimension::max_content(); }, ""},
      {"basis", [](FullStyle& f) { f.flex_basis = Dimension::percent(0.5f); }, "flex-basis:50%;"},
      {"scroll is auto", [](FullStyle& f) { f.overflow_y = Overflow::kScroll; }, "overflow-y:auto;"},
      {"clip", [](FullStyle& f) { f.overflow_x = Overflow::kClip; }, "overflow-x:clip;"},
  };
  for (const auto& c : cases) {
    // A fresh style for each row keeps one row's settings out of the next.
    FullStyle f;
    c.set(f);
    EXPECT_EQ(decls_text(layout_css(f, false)), c.css) << c.name;
  }
}

VisualBlock plain() { return VisualBlock{}; }

TEST(BoxCss, EachPaintPartGivesItsDeclarations) {
  const struct {
    const char* name;
    VisualBlock (*make)();
    // Declarations already present when box_css runs. It appends to them and also reads them, so a
    // border width or overflow set by the layout changes what it adds.
    CssDecls layout;
    // The values run left, top, right, bottom: {0, 0, 4, 8} fades 4px at the right and 8px at the
    // bottom. Each faded axis needs its own gradient, and two gradients must be intersected, or
    // one mask would reveal what the other hides. A fade also adds overflow:hidden.
    std::optional<EdgeFades> fades;
    const char* css;
  } cases[] = {
      {"nothing", plain, {}, {}, ""},
      {"clear fill",
       [] {
         VisualBlock v;
         v.background = {1, 1, 1, 0};
         return v;
       },
       {}, {}, ""},
      {"half fill",
       [] {
         VisualBlock v;
         v.background = {0, 0, 0, 0.5f};
         return v;
       },
       {}, {}, "background:#00000080;"},
      {"gradient over fill",
       [] {
         VisualBlock v;
         v.background = {1, 1, 1, 1};
         // The 1 after the stops selects a linear gradient and the angle is in radians, so
         // 1.5707964 becomes 90deg. The gradient comes before the fill because CSS paints the
         // first background layer on top.
         v.decoration.mut().stop_gradient = StopGradient{{{0, {0, 0, 0, 1}}, {1, {0, 0, 0, 0}}}, 1, {1.5707964f, 0, 0, 0}};
         return v;
       },
       {}, {}, "background:linear-gradient(90deg,#000000 0%,#00000000 100%),#ffffff;"},
      {"radial on a box of no width",
       [] {
         VisualBlock v;
         // The 2 selects a radial gradient with its centre at 0.5, 0.25 and radii 10 and 20. The
         // loop below passes a width of 0 and a height of 40, so the horizontal radius falls back
         // to 10px and the vertical one is 20 / 40, or 50%.
         v.decoration.mut().stop_gradient = StopGradient{{{0, {1, 0, 0, 1}}}, 2, {0.5f, 0.25f, 10, 20}};
         return v;
       },
       {}, {}, "background:radial-gradient(10px 50% at 50% 25%,#ff0000 0%);"},
      {"corners",
       [] {
         VisualBlock v;
         v.corner_radius = 6;
         return v;
       },
       {}, {}, "border-radius:6px;"},
      {"corners of the border",
       [] {
         VisualBlock v;
         // NaN marks the block's own radius as unset, so the four radii of the border apply.
         v.corner_radius = std::numeric_limits<float>::quiet_NaN();
         Border& b = v.border.mut();
         b.color = {0, 0, 0, 0};
         b.radii[0] = b.radii[1] = 8;
         return v;
       },
       {}, {}, "border-radius:8px 8px 0 0;"},
      {"clear border",
       [] {
         VisualBlock v;
         // A fully clear colour suppresses the border even though side widths are given.
         v.border.mut().color = {0, 0, 0, 0};
         v.decoration.mut().border_widths = std::array<float, 4>{1, 0, 2, 0};
         return v;
       },
       {}, {}, ""},
      {"border as a ring",
       [] {
         VisualBlock v;
         v.border.mut().color = {1, 0, 0, 1};
         // With no border width from the layout, the border is drawn as an inset shadow, which
         // takes no space and so cannot shift the content.
         v.border.mut().width = 2;
         return v;
       },
       {}, {}, "box-shadow:inset 0 0 0 2px #ff0000;"},
      {"border of the layout",
       [] {
         VisualBlock v;
         // Here the layout has already reserved the border width, so only style and colour are
         // added; a ring as well would draw the border twice.
         v.border.mut().color = {1, 0, 0, 1};
         return v;
       },
       {{"border-width", "1px"}}, {}, "border-width:1px;border-style:solid;border-color:#ff0000;"},
      {"border by side",
       [] {
         VisualBlock v;
         v.border.mut().color = {1, 0, 0, 1};
         // Widths run top, right, bottom, left. The top 1 becomes a shadow offset of 1px down and
         // the bottom 2 one of -2px, and sides of zero width are skipped.
         v.decoration.mut().border_widths = std::array<float, 4>{1, 0, 2, 0};
         return v;
       },
       {}, {}, "box-shadow:inset 0 1px 0 0 #ff0000,inset 0 -2px 0 0 #ff0000;"},
      {"shadow",
       [] {
         VisualBlock v;
         // The fields are x, y, blur, spread, colour and an inset flag, and the shadows keep their
         // list order.
         v.decoration.mut().shadows = {Shadow{0, 4, 12, 0, {0, 0, 0, 0.25f}, 0}, Shadow{1, 1, 0, 2, {1, 1, 1, 1}, 1}};
         return v;
       },
       {}, {}, "box-shadow:0 4px 12px 0 #00000040,inset 1px 1px 0 2px #ffffff;"},
      {"half opacity",
       [] {
         VisualBlock v;
         v.opacity = 0.5f;
         return v;
       },
       {}, {}, "opacity:0.5;"},
      {"nearly opaque",
       [] {
         VisualBlock v;
         v.opacity = 0.9995f;
         return v;
       },
       {}, {}, ""},
      {"below the threshold",
       [] {
         VisualBlock v;
         // The raw value is tested against the threshold before it is rounded for output: 0.998 is
         // low enough to be written, yet two decimals turn it into 1, while 0.9995 above writes
         // nothing.
         v.opacity = 0.998f;
         return v;
       },
       {}, {}, "opacity:1;"},
      {"clip",
       [] {
         VisualBlock v;
         v.decoration.mut().clip_content = 1;
         return v;
       },
       {}, {}, "overflow:hidden;"},
      {"clip under layout overflow",
       [] {
         VisualBlock v;
         // An overflow declaration from the layout wins, so no overflow:hidden follows it.
         v.decoration.mut().clip_content = 1;
         return v;
       },
       {{"overflow-x", "hidden"}}, {}, "overflow-x:hidden;"},
      {"one fade", plain, {}, EdgeFades{12, 0, 0, 0},
       "-webkit-mask-image:linear-gradient(to right,transparent 0,#000 12px,#000 100%);mask-image:linear-gradient(to "
       "right,transparent 0,#000 12px,#000 100%);overflow:hidden;"},
      {"fades on both axes", plain, {}, EdgeFades{0, 0, 4, 8},
       "-webkit-mask-image:linear-gradient(to right,#000 0,#000 calc(100% - 4px),transparent 100%),linear-gradient(to "
       "bottom,#000 0,#000 calc(100% - 8px),transparent 100%);mask-image:linear-gradient(to right,#000 0,#000 "
       "calc(100% - 4px),transparent 100%),linear-gradient(to bottom,#000 0,#000 calc(100% - 8px),transparent "
       "100%);-webkit-mask-composite:source-in;mask-composite:intersect;overflow:hidden;"},
      {"blurs",
       [] {
         VisualBlock v;
         v.decoration.mut().backdrop_blur = 20;
         v.decoration.mut().motion.blur = 2;
         return v;
       },
       {}, {}, "backdrop-filter:blur(20px);filter:blur(2px);"},
  };
  for (const auto& c : cases) {
    // A copy, because box_css appends to the list it is given and the table is const.
    CssDecls decls = c.layout;
    box_css(c.make(), c.fades, decls, 0, 40);
    EXPECT_EQ(decls_text(decls), c.css) << c.name;
  }
}

TextContent text_of(std::string text) {
  TextContent t;
  t.text = std::move(text);
  t.color = {1, 1, 1, 1};
  t.base.size = 16;
  return t;
}

TEST(TextCss, DeclarationsOfTheTextStyle) {
  TextContent t = text_of("x");
  CssDecls decls;
  text_css(t, decls);
  EXPECT_EQ(decls_text(decls),
            "display:block;font-family:var(--zarn-sans);font-size:16px;font-weight:400;line-height:20px;color:#ffffff;"
            "white-space:pre;");

  t.base.family = FontFamilyKind{FamilyKind::Named, "AT&T \"Sans\""};
  t.base.letter_spacing = -0.5f;
  t.base.italic = true;
  t.align = static_cast<uint8_t>(TextAlign::Centre);
  // Together these two fields change white-space from pre to pre-wrap and add
  // overflow-wrap:anywhere.
  t.wrap_a = 1;
  t.layout_option = 1;
  // A display value already in the list is kept; display:block is added only when there is none,
  // as in the first call.
  decls = {{"display", "none"}};
  text_css(t, decls);
  EXPECT_EQ(decls_text(decls),
            "display:none;font-family:\"AT&T \\22 Sans\\22 \";font-size:16px;font-weight:400;line-height:20px;"
            "letter-spacing:-0.5px;font-style:italic;color:#ffffff;text-align:center;white-space:pre-wrap;"
            "overflow-wrap:anywhere;");

  // The wrapping fields from the step before stay set on purpose, to show that truncation
  // overrides them.
  t.single_line_truncate = 1;
  t.base.family = FontFamilyKind{FamilyKind::Mono, ""};
  decls = {};
  text_css(t, decls);
  EXPECT_NE(decls_text(decls).find("font-family:var(--zarn-mono);"), std::string::npos);
  EXPECT_TRUE(decls_text(decls).ends_with("white-space:pre;overflow:hidden;text-overflow:ellipsis;"))
      << "with an ellipsis neither wrapping nor breaking counts";
}

// Offsets are bytes into the UTF-8 text and the end is exclusive. With the defaults the span
// carries no style.
TextSpan span(uint32_t start, uint32_t end, std::optional<float> weight = std::nullopt, bool mono = false) {
  TextSpan s;
  s.start = start;
  s.end = end;
  s.weight = weight;
  s.monospace = mono;
  return s;
}

TEST(TextRuns, SpansAndLinksCutTheTextIntoInlineMarkup) {
  EXPECT_EQ(text_runs_html(text_of("a<b")), "a&lt;b");
  EXPECT_EQ(text_runs_html(text_of("")), "");

  TextContent spans = text_of("hello world");
  spans.spans = {span(0, 5, 600)};
  EXPECT_EQ(text_runs_html(spans), "<span style=\"font-weight:600\">hello</span> world");

  // Styles of overlapping spans are not merged: "world" takes the mono font of the second span and
  // loses the 600 of the first.
  spans.spans = {span(0, 11, 600), span(6, 11, std::nullopt, true)};
  EXPECT_EQ(text_runs_html(spans),
            "<span style=\"font-weight:600\">hello </span><span style=\"font-family:var(--zarn-mono)\">world</span>")
      << "the later span alone styles what both cover";

  spans.spans = {span(0, 5)};
  EXPECT_EQ(text_runs_html(spans), "hello world") << "a span without style leaves the text bare";

  TextSpan every = span(0, 5, 700, true);
  every.size = 14;
  every.color = TextColor{1, 0, 0, 1};
  every.background = TextColor{0, 0, 0, 0.5f};
  // The padding is applied at the left and right only, giving 0 2px. The 3px corner radius in the
  // result has no field set here; it comes with the background.
  every.background_padding = 2;
  every.underline = TextColor{0, 0, 1, 1};
  every.italic = true;
  spans.spans = {every};
  EXPECT_EQ(text_runs_html(spans),
            "<span style=\"font-weight:700;font-family:var(--zarn-mono);font-size:14px;color:#ff0000;background:#00000080;"
            "border-radius:3px;padding:0 2px;text-decoration:underline #0000ff;font-style:italic\">hello</span> world");

  TextContent linked = text_of("read the docs, then ask");
  // The span covers "do", bytes 9 to 11, inside the link over bytes 5 to 13, so the anchor has to
  // stay open across three runs. The second link covers only the comma.
  linked.spans = {span(9, 11, 600)};
  linked.extras.mut().links = {TextLink{std::nullopt, "https://a.example/?x=1&y=2", {5, 13}},
                               TextLink{std::nullopt, "javascript:alert(1)", {13, 14}}};
  EXPECT_EQ(text_runs_html(linked),
            "read <a href=\"https://a.example/?x=1&amp;y=2\">the <span style=\"font-weight:600\">do</span>cs</a>"
            "<a>,</a> then ask")
      << "one anchor over two styled parts; a script link keeps no target";

  TextContent multibyte = text_of("añb");  // ñ is two bytes, 1 and 2
  // Byte 2 lies inside ñ, so the first span's start makes no cut. The text is cut at byte 3 alone,
  // where the later span gives b its 700, and ñ stays in the unstyled run that begins at 0.
  multibyte.spans = {span(2, 4, 600), span(3, 4, 700)};
  EXPECT_EQ(text_runs_html(multibyte), "añ<span style=\"font-weight:700\">b</span>")
      << "a cut inside a character is dropped, never the character";
}

TEST(ShapeSvg, PolygonsShareAPathUntilTheColourOrAStrokeChanges) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  const std::string open =
      "<svg viewBox=\"0 0 48 48\" preserveAspectRatio=\"none\" width=\"100%\" height=\"100%\" aria-hidden=\"true\" "
      "focusable=\"false\" shape-rendering=\"crispEdges\">";
  // Without a view size the view box takes the last two arguments, and an empty path still yields
  // a complete svg element.
  EXPECT_EQ(shape_svg(VectorPath{}, std::nullopt, 48, 48), open + "</svg>");

  const FilledPolygon tri{{{0, 0}, {1.005f, 2}, {3, 0}}, red};
  // The two red triangles become subpaths of one path element, and the blue polygon starts
  // another. Coordinates are rounded like css_number, so 1.005 becomes 1.01.
  VectorPath two_colours{{tri, tri, FilledPolygon{{{0, 0}}, blue}}};
  EXPECT_EQ(shape_svg(two_colours, std::nullopt, 48, 48),
            open + "<path fill=\"#ff0000\" d=\"M0,0L1.01,2L3,0ZM0,0L1.01,2L3,0Z\"/><path fill=\"#0000ff\" d=\"M0,0Z\"/></svg>");

  // After its width a stroke has a closed flag, which chooses polygon over polyline, and a flag
  // for round rather than butt caps. The stroke between the two red triangles splits their path,
  // because SVG paints in document order and merging them would change what lies on top.
  VectorPath broken{{tri, StrokedPolyline{{{0, 0}, {4, 4}}, 1.5f, 0, 1, blue}, tri,
                     StrokedPolyline{{{1, 1}}, 2, 1, 0, red}, FilledPolygon{{}, red}}};
  EXPECT_EQ(shape_svg(broken, ShapeViewSize{24, 24}, 48, 48),
            "<svg viewBox=\"0 0 24 24\" preserveAspectRatio=\"none\" width=\"100%\" height=\"100%\" "
            "aria-hidden=\"true\" focusable=\"false\" shape-rendering=\"crispEdges\">"
            "<path fill=\"#ff0000\" d=\"M0,0L1.01,2L3,0Z\"/>"
            "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\" vector-effect=\"non-scaling-stroke\" points=\"0,0 4,4\"/>"
            "<path fill=\"#ff0000\" d=\"M0,0L1.01,2L3,0Z\"/>"
            "<polygon fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" stroke-linecap=\"butt\" "
            "stroke-linejoin=\"round\" vector-effect=\"non-scaling-stroke\" points=\"1,1\"/>"
            "<path fill=\"#ff0000\" d=\"MZ\"/></svg>");
}

TEST(ExportRoles, LandmarksHeadingsIdsAndControls) {
  const std::pair<const char*, const char*> landmarks[] = {
      {"navigation", "nav"}, {"list", "ul"},       {"listitem", "li"},   {"main", "main"}, {"banner", "header"},
      {"region", "section"}, {"contentinfo", "footer"}, {"complementary", "aside"}};
  for (const auto& [role, tag] : landmarks) EXPECT_EQ(landmark_tag(role), tag) << role;
  EXPECT_EQ(landmark_tag("dialog"), std::nullopt);
  EXPECT_EQ(landmark_tag("button"), std::nullopt);

  // Levels outside 1 to 6 are clamped to the nearest end, and a heading without a level becomes
  // h2.
  EXPECT_EQ(heading_tag(9), "h6");
  EXPECT_EQ(heading_tag(0), "h1");
  EXPECT_EQ(heading_tag(3), "h3");
  EXPECT_EQ(heading_tag(std::nullopt), "h2");

  for (const char* key : {"main-nav", "row_3", "Tab2"}) EXPECT_EQ(html_id_from_key(std::string(key)), key);
  // An id must start with an ASCII letter and go on with letters, digits, hyphens or underscores.
  // Other keys are refused outright rather than altered.
  for (const char* key : {"3rows", "a/b", "a b", "", "é"}) EXPECT_EQ(html_id_from_key(std::string(key)), std::nullopt) << key;
  EXPECT_EQ(html_id_from_key(std::nullopt), std::nullopt);

  ElementRecord spaces;
  // The no-break space is two bytes in UTF-8 and still counts as blank, so a label of such
  // characters alone is treated as no label.
  spaces.semantics.mut().label = " \t\u00a0";
  EXPECT_EQ(export_label(spaces), std::nullopt);
  spaces.semantics.mut().label = " Zadevid ";
  EXPECT_EQ(export_label(spaces), " Zadevid ") << "kept whole";

  // A role, a press handler or the focusable flag is each enough to make a control. The handler's
  // body is empty because only its presence counts.
  ElementRecord plain_rec, button, pressable, focusable;
  button.set_role_name("button");
  pressable.handlers.mut().on_press = Handler::make([](Cx&, const Interaction&) {});
  focusable.rare.mut().focus.mut().focusable = 1;
  EXPECT_FALSE(is_control(plain_rec));
  EXPECT_TRUE(is_control(button));
  EXPECT_TRUE(is_control(pressable));
  EXPECT_TRUE(is_control(focusable));
}

TEST(ExportRoles, SelectionStopsAtControlsAndStaysStoppedBelowThem) {
  // The records link to their parents by index. Row 2 inherits the stop from the button in row 1,
  // while row 3 follows it in the table but hangs from row 0 and is selectable again, so the state
  // must come from the parent and not from the previous row.
  std::vector<ElementRecord> table(4);
  table[1].parent = 0;
  table[1].set_role_name("button");
  table[2].parent = 1;
  table[3].parent = 0;
  EXPECT_EQ(selectable_mask(table), (std::vector<uint8_t>{1, 0, 0, 1}));
}

}  // namespace
}  // namespace zarn::web_export_values_test
