/*
 * Writes the selected part of a rich buffer as HTML. The entry function works on a normalized
 * copy; the writer cuts its text into lines clipped to the selection, each with its block and soft
 * flag, and groups neighbouring lines into elements. Within a line, pills are cut out first, and
 * the text around and inside them is split at mark boundaries. Everything is appended to one
 * output string, with text and attribute values escaped on the way.
 */
#include "zarn/src/edit/html_copy.h"

#include <algorithm>
#include <vector>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/html_paste.h"

namespace zarn {
namespace {

struct KeptLine {
  uint64_t start, end;
  EditBlock block;
  bool soft;
};

// Nesting order, lowest outermost, so marks over the same text nest the same way in every piece.
// Pills do not get here, as marked_text leaves them out.
int rank(EditMarkTag t) {
  switch (t) {
    case EditMarkTag::Link: return 0;
    case EditMarkTag::Bold: return 1;
    case EditMarkTag::Italic: return 2;
    case EditMarkTag::Underline: return 3;
    case EditMarkTag::Strikethrough: return 4;
    case EditMarkTag::Code: return 5;
    case EditMarkTag::Pill: return 6;
  }
  return 6;
}

struct Writer {
  const EditState& e;
  std::string out;

  std::string_view text(uint64_t a, uint64_t b) const { return e.text.view().substr(a, b - a); }

  void open(const EditMarkKind& k) {
    switch (k.tag) {
      case EditMarkTag::Link:
        // A target the paste would refuse is not written as a link either.
        if (!html_url_allowed(k.value)) return;
        out += "<a href=\"";
        html_escape_text(k.value, out);
        out += "\">";
        return;
      case EditMarkTag::Bold: out += "<strong>"; return;
      case EditMarkTag::Italic: out += "<em>"; return;
      case EditMarkTag::Underline: out += "<u>"; return;
      case EditMarkTag::Strikethrough: out += "<s>"; return;
      case EditMarkTag::Code: out += "<code>"; return;
      case EditMarkTag::Pill: return;
    }
  }
  // Repeats the link test of open on the same value, so a refused link writes neither tag and the
  // output stays balanced.
  void close(const EditMarkKind& k) {
    switch (k.tag) {
      case EditMarkTag::Link:
        if (html_url_allowed(k.value)) out += "</a>";
        return;
      case EditMarkTag::Bold: out += "</strong>"; return;
      case EditMarkTag::Italic: out += "</em>"; return;
      case EditMarkTag::Underline: out += "</u>"; return;
      case EditMarkTag::Strikethrough: out += "</s>"; return;
      case EditMarkTag::Code: out += "</code>"; return;
      case EditMarkTag::Pill: return;
    }
  }

  // Cuts at each mark edge and opens and closes the tags anew for each piece, so crossing marks
  // never give crossing tags. Bold 0 to 4 and italic 2 to 6 over "abcdef" cut at 0, 2, 4 and 6:
  // bold "ab", bold and italic "cd", italic "ef".
  void marked_text(uint64_t a, uint64_t b) {
    if (a >= b) return;
    std::vector<const EditMark*> relevant;
    for (const EditMark& m : e.marks)
      if (m.kind.tag != EditMarkTag::Pill && m.start < b && a < m.end) relevant.push_back(&m);
    if (relevant.empty()) return html_escape_text(text(a, b), out);
    std::vector<uint64_t> bounds = {a, b};
    for (const EditMark* m : relevant) {
      bounds.push_back(std::clamp(m->start, a, b));
      bounds.push_back(std::clamp(m->end, a, b));
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<const EditMark*> active;
    size_t next = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      const uint64_t x = bounds[i], y = bounds[i + 1];
      std::erase_if(active, [x](const EditMark* m) { return m->end <= x; });
      // Stops at the first mark that starts past x, so the marks must be ordered by start. The end
      // test keeps out empty marks, which would otherwise cover the piece after them.
      for (; next < relevant.size() && relevant[next]->start <= x; ++next)
        if (x < relevant[next]->end) active.push_back(relevant[next]);
      std::vector<const EditMark*> order = active;
      std::stable_sort(order.begin(), order.end(),
                       [](const EditMark* p, const EditMark* q) { return rank(p->kind.tag) < rank(q->kind.tag); });
      for (const EditMark* m : order) open(m->kind);
      html_escape_text(text(x, y), out);
      for (auto it = order.rbegin(); it != order.rend(); ++it) close((*it)->kind);
    }
  }

  void inline_html(uint64_t a, uint64_t b) {
    uint64_t pos = a;
    for (const EditMark& m : e.marks) {
      // Only a pill wholly inside the range gets its span. One cut by the selection is written as
      // ordinary marked text, and one overlapping an earlier pill is passed over.
      if (m.kind.tag != EditMarkTag::Pill || m.start < a || m.end > b || m.start < pos) continue;
      marked_text(pos, m.start);
      out += "<span data-pill=\"";
      html_escape_text(m.kind.value, out);
      out += "\">";
      marked_text(m.start, m.end);
      out += "</span>";
      pos = m.end;
    }
    marked_text(pos, b);
  }

  // The stack holds one open list per level, 1 for numbered and 0 for bullet. An item is closed
  // before a deeper list opens, so that list sits directly in its parent list. On return i is at
  // the first line that is no list line.
  void list_run(const std::vector<KeptLine>& lines, size_t& i) {
    std::vector<uint8_t> s;
    auto pop = [&] {
      out += s.back() == 1 ? "</ol>" : "</ul>";
      s.pop_back();
    };
    auto list_line = [](const KeptLine& l) {
      return l.block.kind == EditBlockKind::Bullet || l.block.kind == EditBlockKind::Numbered;
    };
    while (i < lines.size() && list_line(lines[i])) {
      const KeptLine& l = lines[i];
      const uint8_t t = l.block.kind == EditBlockKind::Numbered ? 1 : 0;
      const size_t L = l.block.level;
      while (s.size() > L + 1) pop();
      if (s.size() == L + 1 && s[L] != t) pop();
      // A jump in level opens the lists between as well, and those copy their parent's type. A
      // numbered line at level 2 after a bullet at level 0 opens a bullet list and then a numbered
      // one.
      while (s.size() < L + 1) {
        const size_t d = s.size();
        const uint8_t type = d == L || d == 0 ? t : s[d - 1];
        out += type == 1 ? "<ol>" : "<ul>";
        s.push_back(type);
      }
      out += "<li>";
      inline_html(l.start, l.end);
      ++i;
      while (i < lines.size() && lines[i].soft && lines[i].block.kind == l.block.kind &&
             lines[i].block.level == l.block.level) {
        out += "<br>";
        inline_html(lines[i].start, lines[i].end);
        ++i;
      }
      out += "</li>";
    }
    while (!s.empty()) pop();
  }

  // Walks from the start of the text even for a late selection, since blocks and soft breaks are
  // looked up by line index.
  void blocks(uint64_t a, uint64_t b) {
    const std::string_view t = e.text.view();
    std::vector<KeptLine> lines;
    uint64_t line_start = 0;
    for (uint32_t index = 0;; ++index) {
      const size_t nl = t.find('\n', line_start);
      const uint64_t line_end = nl == std::string_view::npos ? t.size() : nl;
      const uint64_t next_start = line_end < t.size() ? line_end + 1 : line_end;
      const bool skip = line_start > b || next_start < a;
      const uint64_t cs = std::max(a, line_start), ce = std::min(b, line_end);
      // An empty piece is kept only when its whole line lies in the selection. In "ab\n\ncd" with
      // 1 to 4 selected, the empty line at 3 is kept, while "cd", touched only at 4, is not.
      if (!skip && cs <= ce && (cs < ce || (line_start >= a && line_end <= b))) {
        const bool soft = std::binary_search(e.soft_breaks.begin(), e.soft_breaks.end(), index);
        lines.push_back({cs, ce, edit_block_of_line(e, index), soft});
      }
      if (nl == std::string_view::npos) break;
      line_start = nl + 1;
    }
    for (size_t i = 0; i < lines.size();) {
      const KeptLine& l = lines[i];
      switch (l.block.kind) {
        case EditBlockKind::Paragraph:
        case EditBlockKind::Quote: {
          const bool quote = l.block.kind == EditBlockKind::Quote;
          out += quote ? "<blockquote>" : "<p>";
          inline_html(l.start, l.end);
          for (++i; i < lines.size() && lines[i].soft && lines[i].block.kind == l.block.kind; ++i) {
            out += "<br>";
            inline_html(lines[i].start, lines[i].end);
          }
          out += quote ? "</blockquote>" : "</p>";
          break;
        }
        // Neighbouring code lines share one element, soft or not, and are written without marks.
        case EditBlockKind::CodeBlock:
          out += "<pre><code>";
          html_escape_text(text(l.start, l.end), out);
          for (++i; i < lines.size() && lines[i].block.kind == EditBlockKind::CodeBlock; ++i) {
            out += "\n";
            html_escape_text(text(lines[i].start, lines[i].end), out);
          }
          out += "</code></pre>";
          break;
        case EditBlockKind::Bullet:
        case EditBlockKind::Numbered: list_run(lines, i); break;
      }
    }
  }
};

}  // namespace

// Double quotes are escaped but single ones are not, so an attribute value written with this must
// stand in double quotes.
void html_escape_text(std::string_view s, std::string& out) {
  for (char c : s) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
}

std::string edit_selected_text(const EditState& e) {
  const auto [a, b] = edit_selection_range(e);
  if (a == b || e.secure) return {};
  // e is const, so normalizing needs a copy. The writer only refers to it, so the copy has to
  // outlive the writer.
  EditState copy = edit_state_snapshot(e);
  edit_normalize(copy);
  Writer w{copy, {}};
  w.blocks(a, b);
  // A member is not moved on return by itself, hence the explicit move.
  return std::move(w.out);
}

}  // namespace zarn
