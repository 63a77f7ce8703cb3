// Clipboard HTML read into edit documents and selections written back as HTML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/html_copy.h"
#include "zarn/src/edit/html_paste.h"
#include "zarn/src/edit/insertion.h"

namespace zarn::edit_html_test {
namespace {

// "a⏎b [P,B0] bold:0-4 soft:1" for the parts a document holds.
std::string described(const EditState& e) {
  // Newlines are shown as "|" so that a whole document fits in a one-line string. Blocks come in
  // line order, marks in the order the state stores them.
  std::string s(e.text.view());
  for (char& c : s)
    if (c == '\n') c = '|';
  s += " [";
  for (size_t i = 0; i < e.blocks.size(); ++i) {
    const EditBlock& b = e.blocks[i];
    // Indexed by the numeric value of the block kind, so the letters must stay in the order of the
    // enum: paragraph, bullet, numbered, quote, code. A new kind needs a letter here or the lookup
    // runs past the array. The mark names below follow the same rule.
    static const char* kNames[] = {"P", "B", "N", "Q", "C"};
    s += (i ? "," : "") + std::string(kNames[uint8_t(b.kind)]);
    // The level is printed for list items only: "B0" is an outer bullet, "N1" a numbered item one
    // level in.
    if (b.kind == EditBlockKind::Bullet || b.kind == EditBlockKind::Numbered) s += std::to_string(b.level);
  }
  s += "]";
  static const char* kTags[] = {"bold", "italic", "underline", "strike", "code", "link", "pill"};
  for (const EditMark& m : e.marks) {
    s += std::string(" ") + kTags[uint8_t(m.kind.tag)] + ":" + std::to_string(m.start) + "-" + std::to_string(m.end);
    if (!m.kind.value.empty()) s += "=" + m.kind.value;
  }
  for (uint32_t b : e.soft_breaks) s += " soft:" + std::to_string(b);
  return s;
}

// The HTML to read and the document it must give, in the notation of described().
struct PasteCase {
  const char* html;
  const char* doc;
};

class PasteHtml : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteHtml, ReadsTheDocument) { EXPECT_EQ(described(edit_paste_html(GetParam().html)), GetParam().doc); }

// A <br> inside a paragraph makes a newline listed as soft at its offset, here 1, and one at the
// end of a paragraph adds nothing. Marks stop at line ends, so a <b> around two paragraphs gives
// 0-1 and 2-3. Unknown tags vanish, but unknown entities stay as written, as does &#xD800;, a
// surrogate and no character. Blank input gives an empty text with one paragraph, shown as " [P]".
INSTANTIATE_TEST_SUITE_P(
    Edit, PasteHtml,
    testing::Values(PasteCase{"<p>a</p> <p>b</p>", "a|b [P,P]"}, PasteCase{"a<div>b</div>c", "a|b|c [P,P,P]"},
                    PasteCase{"<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>", "a|b|c [B0,B0,N1]"},
                    PasteCase{"<blockquote><p>q</p></blockquote>", "q [Q]"},
                    PasteCase{"<p>a<br>b</p>", "a|b [P,P] soft:1"}, PasteCase{"<p>a<br></p><p>b</p>", "a|b [P,P]"},
                    PasteCase{"<pre>\nx\ny\n</pre>", "x|y [C,C]"}, PasteCase{"<pre><code>x</code></pre>", "x [C]"},
                    PasteCase{"<b>bold</b> <i>it</i>", "bold it [P] bold:0-4 italic:5-7"},
                    PasteCase{"<b>a<span style='font-weight:normal'>b</span>c</b>", "abc [P] bold:0-1 bold:2-3"},
                    PasteCase{"<a href='javascript:x'>t</a>", "t [P]"},
                    PasteCase{"<a href=' HTTPS://e.com '>t</a>", "t [P] link:0-1=HTTPS://e.com"},
                    PasteCase{"<span data-pill='u:1'>Alice</span>", "Alice [P] pill:0-5=u:1"},
                    PasteCase{"a &amp; b &#x41;&#65; &bogus; & &#xD800;", "a & b AA &bogus; & &#xD800; [P]"},
                    PasteCase{"<!-- c --><style>p{}</style><script>1<2</script>t", "t [P]"},
                    PasteCase{"x <y> z", "x z [P]"}, PasteCase{"  \n ", " [P]"},
                    PasteCase{"<b><p>a</p><p>b</p></b>", "a|b [P,P] bold:0-1 bold:2-3"}));

// The fields are copied into the state as they are, so a row must be consistent by itself: one
// block for each line of the text, and offsets in bytes. Entries of soft are offsets of newlines
// that came from a line break inside a paragraph.
struct CopyCase {
  const char* name;
  std::string text;
  std::vector<EditBlock> blocks;
  std::vector<EditMark> marks;
  std::vector<uint32_t> soft;
  uint64_t anchor, caret;
  const char* html;
};

class CopyHtml : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyHtml, WritesTheSelection) {
  const CopyCase& c = GetParam();
  EditState e;
  e.text = c.text;
  e.blocks = c.blocks;
  e.marks = c.marks;
  e.soft_breaks = c.soft;
  // A rich field hands out its selection as HTML. A plain one gives the bare text.
  e.rich = true;
  e.anchor = c.anchor;
  e.caret = c.caret;
  EXPECT_EQ(edit_selected_text(e), c.html) << c.name;
}

const EditBlock kP{}, kQ{EditBlockKind::Quote, 0}, kC{EditBlockKind::CodeBlock, 0};
EditBlock bullet(uint8_t l) { return {EditBlockKind::Bullet, l}; }
EditMark mark(EditMarkTag t, uint64_t a, uint64_t b, std::string v = {}) { return {{t, std::move(v)}, a, b}; }

// HTML elements can't overlap, so bold 0-4 and italic 2-6 are written as three pieces that each
// close their own tags. Neighbouring code lines share one <pre>, and a change of list kind closes
// the open list before the next begins. A link target with a refused scheme loses its tag but
// keeps its text.
INSTANTIATE_TEST_SUITE_P(
    Edit, CopyHtml,
    testing::Values(
        CopyCase{"paragraphs", "a\nb", {kP, kP}, {}, {}, 0, 3, "<p>a</p><p>b</p>"},
        CopyCase{"soft break", "a\nb", {kP, kP}, {}, {1}, 0, 3, "<p>a<br>b</p>"},
        CopyCase{"lists", "x\ny\nz", {bullet(0), bullet(1), {EditBlockKind::Numbered, 0}}, {}, {}, 0, 5,
                 "<ul><li>x</li><ul><li>y</li></ul></ul><ol><li>z</li></ol>"},
        CopyCase{"code", "x\ny", {kC, kC}, {}, {}, 0, 3, "<pre><code>x\ny</code></pre>"},
        CopyCase{"quote then paragraph", "a\nb", {kQ, kP}, {}, {}, 0, 3, "<blockquote>a</blockquote><p>b</p>"},
        CopyCase{"overlapping marks", "abcdef", {kP}, {mark(EditMarkTag::Bold, 0, 4), mark(EditMarkTag::Italic, 2, 6)},
                 {}, 0, 6, "<p><strong>ab</strong><strong><em>cd</em></strong><em>ef</em></p>"},
        CopyCase{"pill", "Hi Alice!", {kP}, {mark(EditMarkTag::Pill, 3, 8, "u:1")}, {}, 0, 9,
                 "<p>Hi <span data-pill=\"u:1\">Alice</span>!</p>"},
        CopyCase{"escaping", "1 < 2 & \"x\" '", {kP}, {}, {}, 0, 13, "<p>1 &lt; 2 &amp; &quot;x&quot; '</p>"},
        CopyCase{"an unsafe link target is written as text", "go", {kP},
                 {mark(EditMarkTag::Link, 0, 2, "javascript:alert(1)")}, {}, 0, 2, "<p>go</p>"}));

// Copy and paste must agree with each other. The "&" in the link target is the delicate part: it
// is escaped on the way out and has to be decoded once on the way in. "Title" takes 0-5 and its
// newline is byte 5, so the link on "one" starts at 6.
TEST(EditHtml, ACopiedSelectionPastesBackTheSame) {
  EditState e;
  e.rich = true;
  e.text = "Title\none\ntwo";
  e.blocks = {kQ, bullet(0), bullet(1)};
  e.marks = {mark(EditMarkTag::Bold, 0, 5), mark(EditMarkTag::Link, 6, 9, "https://e.com/a?b=1&c=2")};
  e.anchor = 0;
  e.caret = e.text.size();
  EXPECT_EQ(described(edit_paste_html(edit_selected_text(e))), "Title|one|two [Q,B0,B1] bold:0-5 link:6-9=https://e.com/a?b=1&c=2");
}

// The HTML and the plain text of the same clipboard are offered together. The bold lands at 2-6
// because "x " is already there, so pasted marks shift by the insertion point.
TEST(EditHtml, PastingKeepsFormattingOnlyWhereTheFieldCanKeepIt) {
  EditState rich;
  rich.rich = true;
  edit_set_text(rich, "x ");
  edit_input_text(rich, "<b>bold</b>", "bold", false);
  EXPECT_EQ(described(rich), "x bold [P] bold:2-6");
  EditState plain;
  edit_set_text(plain, "x ");
  edit_input_text(plain, "<b>bold</b>", "bold", false);
  EXPECT_EQ(described(plain), "x bold [P]");
  // Read on its own, a span like this gives a pill mark, as the paste table shows. With false as
  // the last argument the pill is not kept and only its text comes in, even in a rich field.
  EditState pills;
  pills.rich = true;
  edit_input_text(pills, "<span data-pill='u:1'>Ann</span>", "Ann", false);
  EXPECT_EQ(described(pills), "Ann [P]");
}

}  // namespace
}  // namespace zarn::edit_html_test
