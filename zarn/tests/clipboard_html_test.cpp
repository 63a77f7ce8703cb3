// Foreign HTML through the sanitiser: a table of hostile inputs and what comes out of each.
#include <gtest/gtest.h>

#include <string>

#include "zarn/src/clipboard/html_checks.h"
#include "zarn/src/clipboard/html_sanitize.h"

namespace zarn::clipboard_html_test {
namespace {

// Feeds HTML strings to clipboard_html_sanitize and compares the result with the expected output
// byte for byte, so letter case, quoting and spacing count too. The table covers tags, attributes,
// addresses and styles; separate tests cover depth, the size cap and html_decode_entities on its
// own. Case names go into the failure message and not into the test's name, so they may hold
// spaces and commas.
struct HtmlCase {
  const char* name;
  // A std::string and not a plain pointer, so that a case can carry a zero byte by giving its
  // length.
  std::string in;
  std::string out;
};

class Sanitize : public testing::TestWithParam<HtmlCase> {};

TEST_P(Sanitize, GivesTheSafeForm) {
  const HtmlCase& c = GetParam();
  EXPECT_EQ(clipboard_html_sanitize(c.in), c.out) << c.name;
}

// Script, iframe and object take their content with them, while title and textarea lose just the
// tags. References are decoded before a value is judged: u&#114;l(x) reads as url(x), so the style
// goes. A refused attribute is dropped and its element stays.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Sanitize,
    testing::Values(
        HtmlCase{"bold, links and lists stay", "<B CLASS=x>bold</B><ul><li><a href=\"https://e.com/?a=1&b=2\">l</a></li></ul>",
                 "<b class=\"x\">bold</b><ul><li><a href=\"https://e.com/?a=1&b=2\">l</a></li></ul>"},
        HtmlCase{"script goes with its content", "<script>alert(1)</script>after", "after"},
        HtmlCase{"a near miss does not close it", "<script>x</scripts>y</script>z", "z"},
        HtmlCase{"an unclosed script ends the output", "a<script>alert(1)", "a"},
        HtmlCase{"upper-case closing tag", "<SCRIPT>x</SCRIPT >y", "y"},
        HtmlCase{"event handlers go", "<p onclick=\"x()\" ONLOAD=y one=1 id=k>t</p>", "<p id=\"k\">t</p>"},
        HtmlCase{"javascript url", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        HtmlCase{"javascript hidden by a tab reference", "<a href=\"j&#x09;avascript:x\">x</a>", "<a>x</a>"},
        HtmlCase{"upper-case scheme", "<a href=JAVASCRIPT:x>x</a>", "<a>x</a>"},
        HtmlCase{"data url in a link", "<a href=\"data:text/html,x\">x</a>", "<a>x</a>"},
        HtmlCase{"png data in an image", "<img src=\"data:image/png;base64,AAAA\">",
                 "<img src=\"data:image/png;base64,AAAA\">"},
        HtmlCase{"svg data in an image", "<img src=\"data:image/svg+xml,x\">", "<img>"},
        HtmlCase{"protocol-relative host", "<a href=\"//evil.example\">x</a>", "<a>x</a>"},
        HtmlCase{"backslash host forms", "<a href=\"/\\evil\">x</a><a href=\"\\/evil\">y</a>", "<a>x</a><a>y</a>"},
        HtmlCase{"relative with an ampersand", "<a href=\"/a?x=1&y=2\">x</a>", "<a>x</a>"},
        HtmlCase{"relative page passes", "<a href=\"a/b:c\">x</a>", "<a href=\"a/b:c\">x</a>"},
        HtmlCase{"css expression through a comment", "<p style=\"width:exp/**/ression(1)\">t</p>", "<p>t</p>"},
        HtmlCase{"css url through a reference", "<p style=\"background:u&#114;l(x)\">t</p>", "<p>t</p>"},
        HtmlCase{"plain css passes", "<p style=\"color: red\">t</p>", "<p style=\"color: red\">t</p>"},
        HtmlCase{"style sheet with an import", "<style>@import 'x';</style>t", "t"},
        HtmlCase{"harmless style sheet", "<style>p{color:red}</style>", "<style>p{color:red}</style>"},
        HtmlCase{"frames and objects", "<iframe src=x>in</iframe><object>o</object>t", "t"},
        HtmlCase{"srcdoc and form action", "<div srcdoc=x action=y>t</div>", "<div>t</div>"},
        HtmlCase{"srcset with a bad candidate", "<img srcset=\"a.png 1x, javascript:x 2x\">", "<img>"},
        HtmlCase{"comments and declarations", "<!DOCTYPE html><!-- c -->t<?xml v?><![cdata[x]]>", "t"},
        HtmlCase{"lone less-than", "a < b", "a &lt; b"},
        HtmlCase{"unterminated tag", "x<a", "x"},
        HtmlCase{"unquoted value ends only at space or >", "<a title=a\"b'c>t</a>", "<a title=\"a&quot;b'c\">t</a>"},
        HtmlCase{"unmatched quote ends the output", "x<a title=\"oops>t", "x"},
        HtmlCase{"self-closing break", "<br/><br />", "<br /><br />"},
        HtmlCase{"dropped tags keep their text", "<title>T</title><textarea>t</textarea>", "Tt"},
        HtmlCase{"nul bytes go", std::string("a\0b", 3), "ab"},
        HtmlCase{"pills keep their data", "<span data-pill=\"@ana\">Ana</span>", "<span data-pill=\"@ana\">Ana</span>"}));

TEST(Sanitize, DeepNestingIsOnePassAndKeepsItsText) {
  std::string in, want;
  // Eight bytes a round make 160000 bytes of tags, none of them closed; the output must equal the
  // input, so no closing tags may be added.
  for (int i = 0; i < 20000; ++i) in += "<div><b>";
  in += "x";
  want = in;
  EXPECT_EQ(clipboard_html_sanitize(in), want);
}

TEST(Sanitize, OverTheCapIsCutOnACharacterBoundary) {
  // One byte is left under the cap, which would split the two-byte character; the cut moves back
  // before it and kHtmlMaxBytes - 1 bytes remain.
  std::string in(kHtmlMaxBytes - 1, 'a');
  in += "\xC3\xA9";  // the cap falls inside this character
  EXPECT_EQ(clipboard_html_sanitize(in).size(), kHtmlMaxBytes - 1);
}

TEST(HtmlEntities, DecodeAsTheCheckersSeeThem) {
  // The name matches in either case, and its semicolon may be missing.
  EXPECT_EQ(html_decode_entities("&LT;&lt"), "<<");
  // Zero and 0x110000, one past the last Unicode code point, both become the replacement
  // character.
  EXPECT_EQ(html_decode_entities("&#0;&#x110000;"), "\uFFFD\uFFFD");
  // The decimal digits end at the a, so 65 becomes A and the rest stays as text, semicolon
  // included.
  EXPECT_EQ(html_decode_entities("&#65abc;"), "Aabc;");
  // An unknown name is left as written, while nbsp is known and replaced.
  EXPECT_EQ(html_decode_entities("&foo;&nbsp;"), "&foo; ");
}

}  // namespace
}  // namespace zarn::clipboard_html_test
