// The static page: the folding of widths into classes and media rules, the template, and the
// page of small test views laid out at rest through a tool runtime built as the program builds it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/app/web_export.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/web/export/page.h"
#include "zarn/src/tooling/html/export_run.h"

namespace zarn::web_export_page_test {
namespace {

using namespace layout;

// One element as a layout would list it. Elements come in document order, and the depth has to
// match the path, as root/a at depth 1 nests in root at depth 0. A text becomes a p, which carries
// the extra class t in the bodies expected below.
ExportElement element(std::string path, uint64_t depth, CssDecls decls, bool text = false) {
  ExportElement e;
  e.key_path = std::move(path);
  e.tag = text ? "p" : "div";
  e.depth = depth;
  e.decls = std::move(decls);
  e.has_text = text;
  e.width = 100;
  return e;
}

// The rules that follow the fixed base style sheet. The view points into the page's own string, so
// the page must outlive it, and the CSS must be at least as long as the base or substr throws.
std::string_view css_rules(const Page& p) { return std::string_view(p.css).substr(kBaseCss.size()); }

TEST(WebExportPage, EqualBlocksShareAClassAndWiderWidthsAddOneOnlyWhereTheBlockChanges) {
  ExportLayout narrow{360, {element("root", 0, {{"width", "100%"}}),
                            element("root/a", 1, {{"padding", "4px"}}),
                            element("root/b", 1, {{"padding", "4px"}}),
                            element("root/c", 1, {{"color", "#fff"}}, true)}};
  // Against the narrow layout, a gains a property, b stays equal and c is missing, so one export
  // covers all three ways a wider width can differ.
  ExportLayout wide{640, {element("root", 0, {{"width", "100%"}}),
                          element("root/a", 1, {{"padding", "4px"}, {"flex-grow", "1"}}),
                          element("root/b", 1, {{"padding", "4px"}})}};
  // Pins the byte lengths of the two constants, so a change to either stops the test here, before
  // the comparisons of whole strings.
  ASSERT_TRUE(kBaseCss.size() == 393 && kDefaultPageTemplate.size() == 291);

  Page one = build_page({narrow});
  EXPECT_TRUE(one.css.starts_with(kBaseCss));
  // Class numbers follow the first use of each distinct block: a and b have equal declarations and
  // share a1, which makes the text's block a2.
  EXPECT_EQ(css_rules(one), ".a0{width:100%}.a1{padding:4px}.a2{color:#fff}") << "no media rule for one width";
  EXPECT_EQ(one.body,
            "<div data-zarn-static class=\"a0\"><div class=\"a1\"></div><div class=\"a1\"></div>"
            "<p class=\"t a2\"></p></div>");

  Page two = build_page({narrow, wide});
  // The base rule of a now names flex-grow:0, because the wider width sets that property. That
  // makes its block differ from b's, so the two no longer share a class and c moves on to a3. At
  // 640 px, b0 repeats the padding beside the new flex-grow, and b1 hides c.
  EXPECT_EQ(css_rules(two),
            ".a0{width:100%}.a1{padding:4px;flex-grow:0}.a2{padding:4px}.a3{color:#fff;display:flex}"
            "@media (min-width:640px){.b0{padding:4px;flex-grow:1}.b1{display:none}}")
      << "a changed block repeats every property; a missing element is hidden and gains display";
  EXPECT_EQ(two.body,
            "<div data-zarn-static class=\"a0\"><div class=\"a1 b0\"></div><div class=\"a2\"></div>"
            "<p class=\"t a3 b1\"></p></div>");
}

TEST(WebExportPage, ClassNamesCountInBaseThirtySix) {
  ExportLayout many{360, {}};
  // Each element has its own order value, so no two blocks are equal and 37 classes result. Index
  // 35 is the last single digit, z, and index 36 is the first with two, 10.
  for (int i = 0; i < 37; ++i) many.elements.push_back(element("e" + std::to_string(i), 0, {{"order", std::to_string(i)}}));
  const Page p = build_page({many});
  EXPECT_NE(p.css.find(".az{order:35}.a10{order:36}"), std::string::npos) << p.css;
  EXPECT_NE(p.body.find("<div data-zarn-static class=\"a10\"></div>"), std::string::npos);
}

TEST(WebExportPage, TheTemplateTakesTheCssAndTheBodyAtItsMarkersOrWhereTheyFit) {
  // Only the first body marker is filled; a second one stays in the text as it is.
  EXPECT_EQ(fill_template("<head><!-- zarn:css --></head><body><!-- zarn:body -->|<!-- zarn:body --></body>", "C", "B"),
            "<head><style data-zarn-static>C</style></head><body>B|<!-- zarn:body --></body>");
  // Without markers the style goes just before the closing head tag and the body just before the
  // closing body tag.
  EXPECT_EQ(fill_template("<html><head></head><body class=\"x\"></body></html>", "C", "B"),
            "<html><head><style data-zarn-static>C</style></head><body class=\"x\">B</body></html>");
  // With neither markers nor closing tags, the style goes in front and the body at the end. The
  // unfinished tag in the next case is treated as plain text in the same way.
  EXPECT_EQ(fill_template("plain", "C", "B"), "<style data-zarn-static>C</style>plainB");
  EXPECT_EQ(fill_template("<body", "C", "B"), "<style data-zarn-static>C</style><bodyB");
}

TEST(WebExportPage, WidthsAreSortedOnceAndListedWithAFraction) {
  ToolingArgs args;
  args.html_widths = {1000, 360, 640, 360};
  // Widths come out ascending and the repeated 360 is dropped. The second argument is a fallback:
  // 760 is used only when the arguments give neither widths nor a size, and a size of 500 by 300
  // contributes its width.
  EXPECT_EQ(export_widths(args, 760), (std::vector<float>{360, 640, 1000}));
  EXPECT_EQ(export_widths(ToolingArgs{}, 760), (std::vector<float>{760}));
  ToolingArgs sized;
  sized.size = std::pair<float, float>{500, 300};
  EXPECT_EQ(export_widths(sized, 760), (std::vector<float>{500}));
  EXPECT_EQ(export_width_list({360, 640.5f, 1000}), "[360.0, 640.5, 1000.0]");
}

// A small window: a header landmark, a heading, a paragraph with a link, a card with a
// border and a shadow, a shape, and what the page leaves out.
struct Page1 {
  // Adds a text that exists only from 640 px up, for the test that exports two widths.
  bool wide_only = false;
};

El box(std::string key, FullStyle style) {
  El e;
  e.key = std::move(key);
  e.style = pack_layout_style(std::move(style));
  return e;
}

El text_el(std::string key, std::string text, float size = 14) {
  El t = text_from_string(std::move(text));
  t.key = std::move(key);
  TextStyle s;
  s.size = size;
  t = el_text_style(std::move(t), s);
  return t;
}

// The width changes two things, both at 640 px: the header's left padding goes from 12 to 24, and
// the extra text appears if the state asks for it. Everything else is equal at all widths, so a
// media rule can come only from these.
El test_view(const Page1& p, float viewport_w) {
  FullStyle column;
  column.flex_direction = FlexDirection::kColumn;
  column.size.height = Dimension::percent(1);
  El root = el_fill(box("root", column), Color{0.01f, 0.01f, 0.012f, 1});

  FullStyle bar;
  bar.size.height = Dimension::length(44);
  bar.padding.left = LengthPercentage::length(viewport_w >= 640 ? 24 : 12);
  El header = el_role(box("top-bar", bar), "banner");
  // A second landmark under the same key elsewhere: the page's ids stay unique.
  El footer = el_role(box("top-bar", FullStyle{}), "contentinfo");
  El title = el_role(text_el("title", "Vantorell & Zadevid", 20), "heading");
  title.props.mut().level = 1;
  header = el_children(std::move(header), {std::move(title)});

  El para = text_el("para", "Read the docs or run it");
  // Link ranges are half open offsets into the text: 9 to 13 covers "docs" and 17 to 23 covers
  // "run it". The second carries a script URL, so its words must stay on the page while the
  // address goes.
  para.text.mut().extras.mut().links = {TextLink{std::nullopt, "https://vantorell.com/docs?a=1&b=2", {9, 13}},
                                        TextLink{std::nullopt, "javascript:alert(1)", {17, 23}}};
  El named = text_el("named", "Named face");
  TextStyle face;
  // The family name holds a closing style tag, which would end the page's style element early if
  // it were written out unescaped.
  face.family = FontFamilyKind{FamilyKind::Named, "AT&T </style> Sans"};
  named = el_text_style(std::move(named), face);

  FullStyle card_style;
  card_style.padding = {LengthPercentage::length(16), LengthPercentage::length(16), LengthPercentage::length(16),
                        LengthPercentage::length(16)};
  El card = el_corner_radius(el_fill(box("card", card_style), Color{0.05f, 0.05f, 0.06f, 1}), 12);
  card = el_border(std::move(card), Color{1, 1, 1, 0.1f}, 1);
  card = el_shadow(std::move(card), Color{0, 0, 0, 0.25f}, 4, 12);
  El go = el_label(el_role(box("go", FullStyle{}), "button"), "Go & see");
  card = el_children(std::move(card), {std::move(go), std::move(footer)});

  FullStyle icon_size;
  icon_size.size = {Dimension::length(16), Dimension::length(16)};
  El glyph = el_set_path(box("glyph", icon_size), {FilledPolygon{{{0, 0}, {16, 0}, {8, 16}}, Color{1, 0, 0, 1}}}, 0);

  El hidden = box("gone", FullStyle{});
  hidden.flags |= kElHidden;
  // Only the container carries the hidden flag, so the text's absence from the page shows that the
  // flag covers what lies below it.
  hidden = el_children(std::move(hidden), {text_el("gone-text", "never shown")});
  El faint = box("faint", FullStyle{});
  faint.visual.opacity = 0.01f;
  El kept = box("kept", FullStyle{});
  kept.visual.opacity = 0.011f;

  // A list taller than its viewport: its bottom edge fades where rows lie beyond it.
  FullStyle list_style;
  list_style.flex_direction = FlexDirection::kColumn;
  list_style.size.height = Dimension::length(40);
  list_style.flex_shrink = 0;
  El list = el_scroll(box("list", list_style), 0, 0, 2, 3);
  ScrollFadeSetting soft;
  // Only the start width is set, yet the mask expected for the bottom edge uses the same 12 px.
  soft.start.width = 12;
  list = el_scroll_fade(std::move(list), soft);
  std::vector<El> rows;
  FullStyle row_style;
  row_style.size.height = Dimension::length(30);
  // Three rows of 30 make 90 px in a list 40 px high, so 50 px lie below its edge. If the rows
  // could shrink they might fit the 40 px, and there would be nothing for the bottom edge to fade
  // into.
  row_style.flex_shrink = 0;
  for (int i = 0; i < 3; ++i) rows.push_back(box("row" + std::to_string(i), row_style));
  list = el_children(std::move(list), std::move(rows));

  // Secrets: a secure text shows only its mask, a secure field nothing at all.
  El masked = text_el("masked", "hunter2");
  masked.text.mut().secure = 1;
  El field = text_el("field", "s3cret-token");
  EditState edit;
  edit.secure = 1;
  edit.text = std::string_view("s3cret-token");
  // The secret now sits both in the element's text and in its edit state, so the check that it is
  // absent covers both places.
  field.props.mut().edit_state = Box<EditState>(std::move(edit));

  std::vector<El> children = {std::move(header), std::move(para),   std::move(named), std::move(card),
                              std::move(glyph),  std::move(hidden), std::move(faint), std::move(kept),
                              std::move(list),   std::move(masked), std::move(field)};
  // Appended last, so the other children keep the same order at both widths.
  if (p.wide_only && viewport_w >= 640) children.push_back(text_el("wide", "only when wide"));
  return el_children(std::move(root), std::move(children));
}

// Lays the view out at each of the widths and returns the finished page. The list must not be
// empty, since the first width is also the window's.
std::string export_page(Page1 p, std::vector<float> widths) {
  AppSpec<Page1> spec;
  spec.title = "Test";
  spec.window_size = {widths.front(), 400};
  spec.initial_state = [p] { return p; };
  spec.view = [](Page1& s, Cx& cx) {
    (void)cx;
    // The spec's view isn't given a width, so it builds with 0. The root view installed below
    // takes its place before the layouts are exported.
    return test_view(s, 0);
  };
  spec = app_spec_build(std::move(spec));
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 2);
  // The view reads the width it is laid out at, as views with breakpoints do.
  Runtime& rt = *t->runtime;
  // Reads viewport_w anew on every build, so each exported width gets the view that belongs to it.
  // The reference to the runtime holds because t owns it until this function returns; the state is
  // captured by value, and the pointer passed in is ignored.
  rt.request.root_view = [&rt, p](void*, ViewCx&) { return test_view(p, rt.request.viewport_w); };
  const std::vector<ExportLayout> layouts = export_layouts(*t, widths, 400, 2, false);
  const Page page = build_page(layouts);
  return fill_template(kDefaultPageTemplate, page.css, page.body);
}

TEST(WebExportPage, TestViewsBecomeTheirLandmarksTextsBoxesAndShapes) {
  const std::string html = export_page(Page1{}, {360});
  auto has = [&](std::string_view part) { return html.find(part) != std::string::npos; };
  EXPECT_TRUE(has("<header class=\"a1\" id=\"top-bar\">")) << html;
  EXPECT_TRUE(has("<h1 class=\"t a2\" id=\"title\">")) << html;
  EXPECT_TRUE(has(">Vantorell &amp; Zadevid</h1></header>")) << html;
  EXPECT_TRUE(has(">Read the <a href=\"https://vantorell.com/docs?a=1&amp;b=2\">docs</a> or <a>run it</a></p>"))
      << "a script URL keeps no href: " << html;
  EXPECT_FALSE(has("javascript:"));
  // The angle brackets become the CSS escapes \3c and \3e, each ended by a space. The second is
  // followed by two, one that ends the escape and one that belongs to the name. The ampersand
  // stays bare, because a style element's content isn't read for HTML entities.
  EXPECT_TRUE(has("font-family:\"AT&T \\3c /style\\3e  Sans\"")) << "a CSS string inside the style rule: " << html;
  EXPECT_TRUE(has("<div role=\"group\" aria-label=\"Go &amp; see\">")) << "a named box is a group: " << html;
  EXPECT_TRUE(has("<footer></footer>")) << "the second landmark, without an id: " << html;
  // Looks for a second id after the first. With no id at all, npos + 1 wraps to 0 and this would
  // hold as well, so it relies on the header check above to show that there is one.
  EXPECT_EQ(html.find(" id=\"top-bar\"", html.find(" id=\"top-bar\"") + 1), std::string::npos) << "ids are unique";
  EXPECT_TRUE(has("<path fill=\"#ff0000\" d=\"M0,0L16,0L8,16Z\"/></svg>")) << html;
  EXPECT_FALSE(has("never shown")) << "a hidden container drops its subtree";
  EXPECT_FALSE(has("hunter2"));
  EXPECT_FALSE(has("s3cret")) << "nothing of an editable field is exported";
  // 17.5 px is 1.25 times 14, the default size in text_el with which the field was made.
  EXPECT_TRUE(has("{flex-shrink:0;height:17.5px}")) << "an empty box of the field's size keeps its place: " << html;
  const size_t css_at = html.find("<style data-zarn-static>");
  // The 8 is the length of the closing style tag. The first such tag after the style begins must
  // end right where the head closes, so a tag leaking from the font name would be found too early.
  EXPECT_EQ(html.find("</style>", css_at) + 8, html.find("</head>")) << "nothing in the CSS closes the style early";

  // The card's box: fill, corners, its border as a ring and its shadow.
  EXPECT_TRUE(has("padding:16px;background:#")) << html;
  // The border's alpha of 0.1 is 25.5 of 255 and rounds to 1a in hex; the shadow's 0.25 is 63.75
  // and rounds to 40. The ring is inset, so it is drawn inside the box.
  EXPECT_TRUE(has("border-radius:12px;box-shadow:inset 0 0 0 1px #ffffff1a,0 4px 12px 0 #00000040")) << html;
  EXPECT_TRUE(has("<div data-zarn-static class=\"")) << "the root carries the marker";
  EXPECT_TRUE(has("{flex-direction:column;width:100%;height:100vh;background:#")) << "the root takes the page's width and height";

  // Nearly transparent: 0.01 is left out, 0.011 kept (with its opacity rounded).
  EXPECT_TRUE(has("opacity:0.01}")) << html;
  size_t divs = 0;
  for (size_t at = html.find("<div"); at != std::string::npos; at = html.find("<div", at + 1)) ++divs;
  // The header and footer have tags of their own and don't count. The hidden container or the
  // nearly transparent box would raise the number if either slipped through.
  EXPECT_EQ(divs, 10u) << "root, card, go, glyph, the kept box, the list, its rows and the field's place: " << html;
  EXPECT_TRUE(has(" aria-hidden=\"true\"></div></div></body>")) << "the field's place, last: " << html;
  EXPECT_TRUE(has("overflow-x:hidden;overflow-y:auto;-webkit-mask-image:linear-gradient(to bottom,#000 0,#000 "
                  "calc(100% - 12px),transparent 100%);mask-image:"))
      << "the list's bottom edge fades, its top does not: " << html;
}

// A window whose dialog is open: the dialog sits in an overlay over the window's content.
El modal_view() {
  FullStyle column;
  column.flex_direction = FlexDirection::kColumn;
  column.size.height = Dimension::percent(1);
  FullStyle overlay_style;
  // Absolute with all four insets at 0, the overlay covers the whole root without taking space in
  // the column, and its alignment centres the dialog.
  overlay_style.position = Position::kAbsolute;
  overlay_style.inset = {LengthPercentageAuto::length(0), LengthPercentageAuto::length(0),
                         LengthPercentageAuto::length(0), LengthPercentageAuto::length(0)};
  overlay_style.align_items = {ItemAlign::kCenter, AlignSafety::kDefault};
  overlay_style.justify_content = {ContentAlign::kCenter, AlignSafety::kDefault};
  El dialog = el_role(el_on_dismiss(box("dialog", FullStyle{}), Handler{}), "dialog");
  dialog = el_children(std::move(dialog), {text_el("question", "Unpair this computer?")});
  El overlay = el_children(box("overlay", overlay_style), {std::move(dialog)});
  El content = el_children(box("content", FullStyle{}), {text_el("behind", "Sessions")});
  // The content comes before the overlay, so the overlay is painted on top and the export lists
  // the content first. The searches in the test below depend on that order.
  return el_children(box("root", column), {std::move(content), std::move(overlay)});
}

// Exports one width of a view that uses neither state nor width. Unlike export_page it leaves the
// root view alone, so the spec's own view is what gets laid out.
std::vector<ExportLayout> export_view(El (*view)(), float width) {
  AppSpec<Page1> spec;
  spec.title = "Test";
  spec.window_size = {width, 400};
  spec.initial_state = [] { return Page1{}; };
  spec.view = [view](Page1&, Cx&) { return view(); };
  spec = app_spec_build(std::move(spec));
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 2);
  return export_layouts(*t, {width}, 400, 2, false);
}

TEST(WebExportPage, WhatLiesBehindAnOpenDialogStaysOnThePageHiddenFromAssistiveTechnologies) {
  const std::vector<ExportLayout> layouts = export_view(modal_view, 360);
  ASSERT_EQ(layouts.size(), 1u);
  // Checked on the layout before the page is built, so that an element dropped by the export shows
  // up here and not as a puzzling difference in the HTML.
  ASSERT_EQ(layouts[0].elements.size(), 6u) << "the root, the content and its text, the overlay, the dialog, its text";
  const Page page = build_page(layouts);
  // The mark sits on the outermost element behind the dialog. It covers the whole subtree, so the
  // paragraph inside has none of its own.
  EXPECT_NE(page.body.find("<div aria-hidden=\"true\"><p class=\"t a1\">Sessions</p></div>"),
            std::string::npos)
      << "behind the dialog, marked once: " << page.body;
  // The three closing tags belong to the dialog, the overlay and the root, so nothing follows the
  // dialog on the page.
  EXPECT_NE(page.body.find(">Unpair this computer?</p></div></div></div>"), std::string::npos) << page.body;
  // Searching from the text behind the dialog onwards covers the overlay and the dialog, which
  // come after it.
  EXPECT_EQ(page.body.find("aria-hidden", page.body.find("Sessions")), std::string::npos)
      << "the dialog and what holds it are not hidden: " << page.body;
  EXPECT_NE(page.css.find("position:absolute;left:0;right:0;top:0;bottom:0"), std::string::npos) << page.css;
}

// A menu opened under a button at the window's right: the window places it beside the button.
El menu_view() {
  FullStyle bar;
  bar.size.height = Dimension::length(40);
  bar.padding.left = LengthPercentage::length(200);
  FullStyle button_style;
  button_style.size = {Dimension::length(30), Dimension::length(30)};
  El bar_el = el_children(box("bar", bar), {box("more", button_style)});
  FullStyle menu_style;
  menu_style.position = Position::kAbsolute;
  menu_style.size.width = Dimension::length(120);
  // The anchor is found by key, so "more" must match the button's. The button starts at 200 px,
  // after the bar's padding, and is 30 px high. Aligned to its start and 6 px below it, the menu
  // lands at left 200 and top 36, and its 120 px still fit in a window of 360.
  El menu = el_anchor(box("menu", menu_style), "more", 6, AnchorAlign::kStart, AnchorSide::kBelow);
  menu = el_children(std::move(menu), {text_el("item", "Open logs")});
  FullStyle column;
  column.flex_direction = FlexDirection::kColumn;
  return el_children(box("root", column), {std::move(bar_el), std::move(menu)});
}

TEST(WebExportPage, AMenuStaysWhereTheWindowPlacedItBesideItsAnchor) {
  const std::vector<ExportLayout> layouts = export_view(menu_view, 360);
  const Page page = build_page(layouts);
  // The page gets the computed place as plain left and top values, with nothing left in the rule
  // that refers to the anchor.
  EXPECT_NE(page.css.find("{position:absolute;width:120px;left:200px;top:36px}"), std::string::npos) << page.css;
}

TEST(WebExportPage, AWindowThatFitsItsContentKeepsItsContentsHeightOnThePage) {
  const std::string path = testing::TempDir() + "fit.html";
  // Both rounds write the same path, so the second replaces the first round's file before it is
  // read.
  for (const bool fit : {false, true}) {
    AppSpec<Page1> spec;
    spec.title = "Test";
    spec.window_size = {360, 400};
    spec.fit_height_to_content = fit;
    spec.initial_state = [] { return Page1{}; };
    spec.view = [](Page1&, Cx&) { return menu_view(); };
    spec = app_spec_build(std::move(spec));
    ToolingArgs args;
    args.html = path;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(web_export_run(spec, args));
    // The five elements are the root, the bar, the button, the menu and its text. The arguments
    // name no widths or size, so the single width is that of the window, 360.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zarn: wrote " + path + " (5 elements, widths [360.0])\n");
    std::ifstream in(path);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The root's height of 100 percent becomes 100vh only in a window that doesn't fit its
    // content; a fitting window's page must not stretch to the browser's height.
    EXPECT_EQ(html.find("height:100vh") != std::string::npos, !fit) << html;
  }
}

TEST(WebExportPage, AWiderWidthFoldsIntoAMediaRuleAndAnElementOnlyThereStaysOut) {
  const std::string html = export_page(Page1{true}, {360, 640});
  EXPECT_NE(html.find("@media (min-width:640px){"), std::string::npos) << html;
  // At 360 px the same padding is 12, so the header's block differs between the widths and gets a
  // rule of its own for the wider one.
  EXPECT_NE(html.find("padding:0 0 0 24px"), std::string::npos) << "the header's wider padding: " << html;
  EXPECT_EQ(html.find("only when wide"), std::string::npos) << "the body is the narrowest width's";
}

}  // namespace
}  // namespace zarn::web_export_page_test
