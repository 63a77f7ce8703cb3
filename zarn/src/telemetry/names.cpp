#include "zarn/src/telemetry/names.h"

#include <algorithm>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

uint64_t name_hash(std::string_view text) {
  // FNV-1a: fast, and the labels are short.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

InternedName NameInterner::intern(std::string_view text) {
  uint64_t h = name_hash(text);
  std::vector<SharedName>& bucket = names_[h];
  for (const SharedName& s : bucket) {
    if (*s == text) return {s, h};
  }
  bucket.push_back(std::make_shared<const std::string>(text));
  ++count_;
  return {bucket.back(), h};
}

InternedName NameInterner::intern_buffer() {
  InternedName n = intern(buffer_);
  buffer_.clear();
  return n;
}

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_with_star(const std::string& out) { return !out.empty() && out.back() == '*'; }

void append_segment(std::string_view seg, std::string& out) {
  size_t i = 0;
  while (i < seg.size()) {
    size_t probe = i;
    if (is_white_space(utf8_next(seg, probe))) {
      out.push_back('~');
      return;
    }
    i = probe;
  }
  const size_t start = out.size();
  i = 0;
  while (i < seg.size()) {
    if (is_ascii_alnum(seg[i])) {
      size_t end = i;
      bool digit = false;
      while (end < seg.size() && is_ascii_alnum(seg[end])) digit |= is_digit(seg[end++]);
      std::string_view run = seg.substr(i, end - i);
      if (!digit) {
        out.append(run);
      } else if (run.size() >= 8) {
        if (!ends_with_star(out)) out.push_back('*');
      } else {
        for (char c : run) {
          if (!is_digit(c)) {
            out.push_back(c);
          } else if (!ends_with_star(out)) {
            out.push_back('*');
          }
        }
      }
      i = end;
    } else {
      char c = seg[i];
      utf8_next(seg, i);
      out.push_back(c == '-' || c == '.' || c == ':' || c == '_' ? c : '_');
    }
    if (out.size() - start > 31) {
      out.resize(start + 32);
      return;
    }
  }
}

}  // namespace

void interaction_route_name(std::string_view path, size_t keep, std::string& out) {
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(pos, slash - pos);
    if (!seg.empty() && seg[0] != '#') segments.push_back(seg);
    pos = slash + 1;
  }
  size_t skip = segments.size() > keep ? segments.size() - keep : 0;
  for (size_t i = skip; i < segments.size(); ++i) {
    if (i != skip) out.push_back('/');
    append_segment(segments[i], out);
  }
}

InternedName interaction_control_intern(NameInterner& interner, std::string_view key_path) {
  interner.buffer().clear();
  interaction_route_name(key_path, 4, interner.buffer());
  return interner.intern_buffer();
}

InternedName interaction_route_intern(NameInterner& interner, std::optional<std::string_view> covering,
                                      std::optional<std::string_view> modal) {
  std::string& out = interner.buffer();
  out.clear();
  if (covering) interaction_route_name(*covering, 3, out);
  if (out.empty()) out.append("root");
  if (modal) {
    out.append("+modal:");
    size_t before = out.size();
    interaction_route_name(*modal, 1, out);
    if (out.size() == before) out.push_back('*');
  }
  return interner.intern_buffer();
}

InternedName interaction_name_intern(NameInterner& interner, std::string_view literal) {
  return interner.intern(literal);
}

ActionRank interaction_action(TracedKind kind, bool target_edits_text) {
  switch (kind) {
    case TracedKind::KeyPress: return {target_edits_text ? "key_edit" : "key", 3};
    case TracedKind::TextEdit: return {"key_edit", 3};
    case TracedKind::Paste: return {"paste", 3};
    case TracedKind::Dismiss: return {"dismiss", 3};
    case TracedKind::Press: return {"on_press", 3};
    case TracedKind::DoublePress: return {"on_double_press", 3};
    case TracedKind::SecondaryPress: return {"on_secondary_press", 3};
    case TracedKind::Link: return {"on_link", 3};
    case TracedKind::SecondaryLink: return {"on_link_secondary", 3};
    case TracedKind::FileDrop: return {"on_drop_files", 3};
    case TracedKind::Drag: return {"on_drag", 2};
    case TracedKind::DragStart: return {"on_drag_start", 2};
    case TracedKind::DragEnd: return {"on_drag_end", 2};
    case TracedKind::Wheel: return {"on_wheel", 2};
    case TracedKind::Gesture: return {"gesture", 2};
    case TracedKind::PointerMove: return {"on_pointer_move", 1};
    case TracedKind::Hover: return {"on_hover", 1};
    case TracedKind::HoverChange: return {"on_hover_change", 1};
  }
  return {"key", 3};
}

std::optional<uint32_t> route_covering_element(std::span<const RouteElement> elements, uint32_t target,
                                               float viewport_w, float viewport_h) {
  const float need = std::max(0.5f * viewport_w * viewport_h, 1.0f);
  std::optional<uint32_t> at = target;
  // The parent links form a tree, so the walk ends; the bound guards against a broken table.
  for (size_t steps = 0; at && *at < elements.size() && steps <= elements.size(); ++steps) {
    const RouteElement& e = elements[*at];
    if (e.key && e.width * e.height >= need) return at;
    at = e.parent;
  }
  return std::nullopt;
}

}  // namespace zarn
