// Text, Value and EditableText of the window's objects. Offsets readers give and take count
// characters of the displayed text: one character per entry of a text run, so a selection is
// turned into a run and a character once, here, and into bytes once, on the UI thread.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "zarn/src/a11y/atspi/server.h"

namespace zarn {
namespace {

constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";

struct Char {
  uint64_t byte = 0, length = 0;  // in `text`
  uint64_t run = 0;               // the run node; 0 when the text has no runs
  uint64_t index = 0;             // within the run
  std::optional<std::array<double, 4>> box;  // x, y, width, height; window logical px
};

struct TextModel {
  std::string text;
  std::vector<Char> chars;
  std::vector<std::pair<uint64_t, uint64_t>> run_ends;  // (run node, characters), for offsets at a run's end
  std::vector<std::pair<int32_t, int32_t>> segments;    // the layout's word pieces: words and the gaps between
  std::optional<int32_t> anchor, focus;
};

// A piece that starts with white space or punctuation is a gap between words.
bool word_piece(const TextModel& m, int32_t first) {
  const uint64_t at = m.chars[size_t(first)].byte;
  if (at >= m.text.size()) return false;  // a run whose text did not fit its characters
  const unsigned char c = static_cast<unsigned char>(m.text[at]);
  return c >= 0x80 || std::isalnum(c);
}

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

int32_t offset_of(const TextModel& m, const A11yTextPosition& p) {
  for (size_t i = 0; i < m.chars.size(); ++i)
    if (m.chars[i].run == p.node && m.chars[i].index == p.character) return int32_t(i);
  int32_t before = 0;
  for (const auto& [run, count] : m.run_ends) {
    before += int32_t(count);
    if (run == p.node) return before;
  }
  return int32_t(m.chars.size());
}

}  // namespace

namespace {

TextModel model_of(const std::function<const A11yNode*(uint64_t)>& find, uint64_t id) {
  TextModel m;
  const A11yNode* n = find(id);
  if (!n) return m;
  for (uint64_t c : n->children) {
    const A11yNode* run = find(c);
    if (!run || run->role != A11yRole::TextRun || !run->value) continue;
    const std::string& v = *run->value;
    uint64_t at = 0;
    for (size_t k = 0; k < run->char_lengths.size(); ++k) {
      Char ch{m.text.size() + at, run->char_lengths[k], c, k, std::nullopt};
      if (run->bounds && k < run->char_positions.size() && k < run->char_widths.size()) {
        const auto& b = *run->bounds;
        ch.box = std::array<double, 4>{b[0] + run->char_positions[k], b[1], double(run->char_widths[k]), b[3] - b[1]};
      }
      m.chars.push_back(ch);
      at += run->char_lengths[k];
    }
    // Words come from the layout's word lengths; what they leave over is one piece.
    int32_t from = int32_t(m.chars.size() - run->char_lengths.size());
    const int32_t run_end = int32_t(m.chars.size());
    for (uint8_t w : run->word_lengths) {
      if (w == 0 || from >= run_end) continue;
      const int32_t to = std::min(from + int32_t(w), run_end);
      m.segments.emplace_back(from, to);
      from = to;
    }
    if (from < run_end) m.segments.emplace_back(from, run_end);
    m.run_ends.emplace_back(c, run->char_lengths.size());
    m.text += v;
  }
  if (m.run_ends.empty()) {
    // Without runs the node's own words are its text, one character per code point.
    m.text = n->value ? *n->value : n->label ? *n->label : std::string();
    for (size_t b = 0; b < m.text.size();) {
      const size_t len = std::min(utf8_length(static_cast<unsigned char>(m.text[b])), m.text.size() - b);
      m.chars.push_back(Char{b, len, 0, 0, std::nullopt});
      b += len;
    }
    // Without a layout, words and gaps part where white space starts or ends.
    for (size_t k = 0; k < m.chars.size(); ++k) {
      const bool space = std::isspace(static_cast<unsigned char>(m.text[m.chars[k].byte])) != 0;
      const bool was = k > 0 && std::isspace(static_cast<unsigned char>(m.text[m.chars[k - 1].byte])) != 0;
      if (k == 0 || space != was) m.segments.emplace_back(int32_t(k), int32_t(k + 1));
      else m.segments.back().second = int32_t(k + 1);
    }
  }
  if (n->text_selection) {
    m.anchor = offset_of(m, n->text_selection->first);
    m.focus = offset_of(m, n->text_selection->second);
  }
  return m;
}

}  // namespace

namespace {

std::string slice(const TextModel& m, int32_t start, int32_t end) {
  const int32_t count = int32_t(m.chars.size());
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, count);
  if (start >= end) return {};
  // A run whose text did not fit its characters reads as none, not past the text's end.
  const uint64_t b0 = std::min<uint64_t>(m.chars[size_t(start)].byte, m.text.size());
  const uint64_t b1 = std::clamp<uint64_t>(m.chars[size_t(end - 1)].byte + m.chars[size_t(end - 1)].length, b0, m.text.size());
  return m.text.substr(b0, b1 - b0);
}

// A reader's character offset as a run and a character in it; none for text without runs.
std::optional<A11yTextEnd> end_of(const TextModel& m, int32_t offset) {
  if (m.run_ends.empty() || offset < 0) return std::nullopt;
  if (size_t(offset) < m.chars.size()) return A11yTextEnd{m.chars[size_t(offset)].run, m.chars[size_t(offset)].index};
  if (size_t(offset) > m.chars.size()) return std::nullopt;
  return A11yTextEnd{m.run_ends.back().first, m.run_ends.back().second};
}

// Where words start and where they end, in characters.
std::vector<int32_t> word_bounds(const TextModel& m, bool ends) {
  std::vector<int32_t> out;
  for (const auto& [a, b] : m.segments)
    if (word_piece(m, a)) out.push_back(ends ? b : a);
  return out;
}

// The stretch from the last bound at or before `offset` (else the start) to the first bound
// after it (else the end): a reader's word-start and word-end pieces.
std::pair<int32_t, int32_t> between_bounds(const std::vector<int32_t>& bounds, int32_t offset, int32_t count) {
  int32_t start = 0, end = count;
  for (int32_t b : bounds) {
    if (b <= offset) start = b;
    if (b > offset) {
      end = b;
      break;
    }
  }
  return {start, end};
}

// The line (one run) that holds the offset, in characters; the whole text without runs.
std::pair<int32_t, int32_t> line_at(const TextModel& m, int32_t offset) {
  int32_t before = 0;
  for (const auto& [run, count] : m.run_ends) {
    if (offset < before + int32_t(count) || run == m.run_ends.back().first) return {before, before + int32_t(count)};
    before += int32_t(count);
  }
  return {0, int32_t(m.chars.size())};
}

}  // namespace

std::optional<std::array<int32_t, 2>> AtspiServer::selection_of(uint64_t id) const {
  const TextModel m = model_of([this](uint64_t k) { return node(k); }, id);
  if (!m.anchor || !m.focus) return std::nullopt;
  return std::array<int32_t, 2>{*m.anchor, *m.focus};
}

void AtspiServer::serve_text(sdbus::IObject& o, uint64_t id) {
  auto model = [this, id] { return model_of([this](uint64_t k) { return node(k); }, id); };
  o.registerProperty("CharacterCount").onInterface(kText).withGetter([model] { return int32_t(model().chars.size()); });
  o.registerProperty("CaretOffset").onInterface(kText).withGetter([model] { return model().focus.value_or(-1); });
  o.registerMethod("GetText").onInterface(kText).implementedAs([model](int32_t start, int32_t end) {
    return slice(model(), start, end);
  });
  o.registerMethod("GetCharacterAtOffset").onInterface(kText).implementedAs([model](int32_t offset) {
    const TextModel m = model();
    const std::string c = slice(m, offset, offset + 1);
    if (c.empty()) return int32_t(0);
    // The first code point of the character.
    const auto* p = reinterpret_cast<const unsigned char*>(c.data());
    const size_t len = std::min(utf8_length(p[0]), c.size());
    int32_t cp = len == 1 ? p[0] : p[0] & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
  });
  o.registerMethod("GetStringAtOffset").onInterface(kText).implementedAs([model](int32_t offset, uint32_t granularity) {
    const TextModel m = model();
    const int32_t count = int32_t(m.chars.size());
    int32_t start = 0, end = count;
    if (granularity == 0) {
      start = offset;
      end = offset + 1;
    } else if (granularity == 1) {
      // The word (or the gap between words) the offset lies in.
      start = end = std::clamp(offset, 0, count);
      for (const auto& [a, b] : m.segments)
        if (offset >= a && offset < b) std::tie(start, end) = std::pair{a, b};
    } else if (granularity == 3) {
      std::tie(start, end) = line_at(m, offset);
    }
    return std::make_tuple(slice(m, start, end), start, end);
  });
  o.registerMethod("GetTextAtOffset").onInterface(kText).implementedAs([model](int32_t offset, uint32_t boundary) {
    const TextModel m = model();
    const int32_t count = int32_t(m.chars.size());
    if (offset < 0 || offset > count) return std::make_tuple(std::string(), int32_t(0), int32_t(0));
    std::pair<int32_t, int32_t> r{0, count};
    switch (boundary) {
      case 0: r = {offset, std::min(offset + 1, count)}; break;       // character
      case 1: r = between_bounds(word_bounds(m, false), offset, count); break;  // word start
      case 2: r = between_bounds(word_bounds(m, true), offset, count); break;   // word end
      case 5:
      case 6: r = line_at(m, offset); break;  // line start, line end: a line is a run
      default: break;                         // sentences: the whole text
    }
    return std::make_tuple(slice(m, r.first, r.second), r.first, r.second);
  });
  // A character's box in the reader's coordinates, from its run's box and the node's extents.
  auto char_box = [this, id](const TextModel& m, int32_t offset, uint32_t coords) -> std::optional<std::array<int32_t, 4>> {
    const A11yNode* n = node(id);
    if (!n || !n->bounds || offset < 0 || size_t(offset) >= m.chars.size() || !m.chars[size_t(offset)].box) return std::nullopt;
    const auto& b = *m.chars[size_t(offset)].box;
    const auto e = extents_of(id, coords);
    const double x = e[0] + (b[0] - (*n->bounds)[0]) * scale_, y = e[1] + (b[1] - (*n->bounds)[1]) * scale_;
    return std::array<int32_t, 4>{int32_t(std::lround(x)), int32_t(std::lround(y)), int32_t(std::lround(b[2] * scale_)),
                                  int32_t(std::lround(b[3] * scale_))};
  };
  o.registerMethod("GetCharacterExtents").onInterface(kText).implementedAs([model, char_box](int32_t offset, uint32_t coords) {
    const auto b = char_box(model(), offset, coords).value_or(std::array<int32_t, 4>{0, 0, 0, 0});
    return std::make_tuple(b[0], b[1], b[2], b[3]);
  });
  o.registerMethod("GetRangeExtents").onInterface(kText).implementedAs([model, char_box](int32_t start, int32_t end, uint32_t coords) {
    const TextModel m = model();
    std::optional<std::array<int32_t, 4>> all;  // x0, y0, x1, y1
    for (int32_t k = std::max(std::min(start, end), 0); k < std::min(std::max(start, end), int32_t(m.chars.size())); ++k) {
      const auto b = char_box(m, k, coords);
      if (!b) continue;
      const std::array<int32_t, 4> c{(*b)[0], (*b)[1], (*b)[0] + (*b)[2], (*b)[1] + (*b)[3]};
      if (!all) all = c;
      all = std::array<int32_t, 4>{std::min((*all)[0], c[0]), std::min((*all)[1], c[1]), std::max((*all)[2], c[2]),
                                   std::max((*all)[3], c[3])};
    }
    if (!all) return std::make_tuple(int32_t(0), int32_t(0), int32_t(0), int32_t(0));
    return std::make_tuple((*all)[0], (*all)[1], (*all)[2] - (*all)[0], (*all)[3] - (*all)[1]);
  });
  o.registerMethod("GetOffsetAtPoint").onInterface(kText).implementedAs([model, char_box](int32_t x, int32_t y, uint32_t coords) {
    const TextModel m = model();
    for (int32_t k = 0; k < int32_t(m.chars.size()); ++k)
      if (const auto b = char_box(m, k, coords); b && x >= (*b)[0] && y >= (*b)[1] && x < (*b)[0] + (*b)[2] && y < (*b)[1] + (*b)[3])
        return k;
    return int32_t(-1);
  });
  o.registerMethod("GetNSelections").onInterface(kText).implementedAs([model] {
    const TextModel m = model();
    return int32_t(m.anchor && m.focus && *m.anchor != *m.focus ? 1 : 0);
  });
  o.registerMethod("GetSelection").onInterface(kText).implementedAs([model](int32_t) {
    const TextModel m = model();
    if (!m.anchor || !m.focus || *m.anchor == *m.focus) return std::make_tuple(int32_t(0), int32_t(0));
    return std::make_tuple(std::min(*m.anchor, *m.focus), std::max(*m.anchor, *m.focus));
  });
  auto select = [this, id, model](int32_t anchor, int32_t focus) {
    const TextModel m = model();
    const std::optional<A11yTextEnd> a = end_of(m, anchor), f = end_of(m, focus);
    if (!a || !f) return false;
    request(id, A11yBridgeAction::SetTextSelection, A11yTextSelectionData{*a, *f});
    return true;
  };
  o.registerMethod("SetSelection").onInterface(kText).implementedAs([select](int32_t, int32_t start, int32_t end) {
    return select(start, end);
  });
  o.registerMethod("AddSelection").onInterface(kText).implementedAs([select](int32_t start, int32_t end) {
    return select(start, end);
  });
  o.registerMethod("RemoveSelection").onInterface(kText).implementedAs([select, model](int32_t) {
    const TextModel m = model();
    return m.focus ? select(*m.focus, *m.focus) : false;
  });
  o.registerMethod("SetCaretOffset").onInterface(kText).implementedAs([select](int32_t offset) {
    return select(offset, offset);
  });
}

void AtspiServer::serve_value(sdbus::IObject& o, uint64_t id) {
  auto number = [this, id](std::optional<double> A11yNode::*field) {
    const A11yNode* n = node(id);
    return n && (n->*field) ? *(n->*field) : 0.0;
  };
  o.registerProperty("MinimumValue").onInterface(kValue).withGetter([number] { return number(&A11yNode::numeric_min); });
  o.registerProperty("MaximumValue").onInterface(kValue).withGetter([number] { return number(&A11yNode::numeric_max); });
  o.registerProperty("MinimumIncrement").onInterface(kValue).withGetter([number] { return number(&A11yNode::numeric_step); });
  o.registerProperty("CurrentValue")
      .onInterface(kValue)
      .withGetter([number] { return number(&A11yNode::numeric_value); })
      .withSetter([this, id](const double& v) {
        // A value that is no number sets nothing.
        if (std::isfinite(v)) request(id, A11yBridgeAction::SetValue, v);
      });
  o.registerProperty("Text").onInterface(kValue).withGetter([this, id] {
    const A11yNode* n = node(id);
    return n && n->value ? *n->value : std::string();
  });
}

void AtspiServer::serve_editable(sdbus::IObject& o, uint64_t id) {
  o.registerMethod("SetTextContents").onInterface(kEditableText).implementedAs([this, id](const std::string& text) {
    request(id, A11yBridgeAction::SetValue, text);
    return true;
  });
  // Typing at a place, deleting, cutting and pasting go through the field's own keys and menu.
  o.registerMethod("InsertText").onInterface(kEditableText).implementedAs([](int32_t, const std::string&, int32_t) { return false; });
  o.registerMethod("CopyText").onInterface(kEditableText).implementedAs([](int32_t, int32_t) {});
  o.registerMethod("CutText").onInterface(kEditableText).implementedAs([](int32_t, int32_t) { return false; });
  o.registerMethod("DeleteText").onInterface(kEditableText).implementedAs([](int32_t, int32_t) { return false; });
  o.registerMethod("PasteText").onInterface(kEditableText).implementedAs([](int32_t) { return false; });
}

}  // namespace zarn
