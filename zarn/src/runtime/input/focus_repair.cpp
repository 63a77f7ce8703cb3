#include "zarn/src/runtime/input/focus_repair.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarn/src/runtime/elements/field_records.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/modal_scope.h"

namespace zarn {

namespace {

bool active_field(const ElementRecord& r) { return r.edit_state() && r.edit_state()->active != 0; }

struct Repair {
  const FocusRepairInputs& in;
  // First element of each path, made at the first question: most commits ask none.
  mutable std::optional<std::unordered_map<std::string_view, uint32_t>> new_paths;
  mutable std::optional<std::vector<std::string_view>> old_paths;  // per old element
  const std::string* focused = nullptr;
  std::unordered_set<const EditState*> new_buffers;  // behind the new table's fields and unrealised rows
  // The new table's elements with an edit state, in table order: the questions about active
  // fields walk these instead of the whole table.
  std::vector<uint32_t> new_fields;

  explicit Repair(const FocusRepairInputs& i) : in(i) {
    if (in.new_fields)
      new_fields.assign(in.new_fields->begin(), in.new_fields->end());
    else
      new_fields = field_records(in.new_elements);
    for (uint32_t k : new_fields)
      if (const EditState* b = buffer(in.new_elements[k])) new_buffers.insert(b);
    if (in.unrealised_edits)
      for (const auto& [key, e] : *in.unrealised_edits)
        if (const EditState* b = buffer(e)) new_buffers.insert(b);
  }

  const EditState* buffer(const EditState& e) const {
    return in.buffer_of && e.owner ? in.buffer_of(*e.owner) : nullptr;
  }
  const EditState* buffer(const ElementRecord& r) const { return r.edit_state() ? buffer(*r.edit_state()) : nullptr; }
  bool retained(const EditState* b) const {
    return b && in.retained &&
           std::any_of(in.retained->begin(), in.retained->end(), [b](const RetainedEdit& e) { return e.buffer == b; });
  }

  // Active fields of the old table whose buffer no element of the new one shows any more.
  void retain_leaving() const {
    if (!in.retained || !in.old_fields) return;
    for (size_t k = 0; k < in.old_elements.size(); ++k) {
      const ElementRecord& r = old_part(k);
      if (!active_field(r) || new_index(old_path(k))) continue;
      const EditState* b = buffer(r);
      if (!b || new_buffers.count(b) || retained(b)) continue;
      in.retained->push_back(RetainedEdit{r.edit_state()->owner, b, r.edit_state()->identity});
    }
  }

  // The focused field is active: a field coming back with its buffer still active does not take
  // focus from it.
  bool focused_active() const {
    if (!focused) return false;
    if (std::optional<uint32_t> i = new_index(*focused)) return active_field(in.new_elements[*i]);
    if (!in.unrealised_edits) return false;
    auto it = in.unrealised_edits->find(*focused);
    return it != in.unrealised_edits->end() && it->second.active != 0;
  }

  std::optional<uint32_t> new_index(std::string_view path) const {
    if (!new_paths) {
      new_paths.emplace();
      new_paths->reserve(in.new_elements.size());
      for (uint32_t i = 0; i < in.new_elements.size(); ++i) new_paths->emplace(in.new_elements[i].key_path, i);
    }
    auto it = new_paths->find(path);
    return it == new_paths->end() ? std::nullopt : std::optional(it->second);
  }
  bool shown(uint32_t i) const { return element_is_shown(in.new_elements, i); }
  bool takes_focus(uint32_t i) const { return element_is_focus_target(*in.tables, in.new_elements[i]); }
  std::string_view old_path(size_t k) const {
    if (k < in.old_parts.size() && in.old_parts[k]) return in.old_parts[k]->key_path;
    // Made at the first question, as most commits ask none.
    if (!old_paths) old_paths = committed_paths(in);
    return (*old_paths)[k];
  }
  const ElementRecord& old_part(size_t k) const {
    return k < in.old_parts.size() && in.old_parts[k] ? *in.old_parts[k] : in.old_elements[k];
  }
  bool old_leaving(uint32_t i) const { return i < in.old_exit_mask.size() && in.old_exit_mask[i] != 0; }

  // The first shown element inside `root` (itself included) that can take focus; the one with
  // `default_focus` wins when `prefer_default`.
  std::optional<uint32_t> first_inside(uint32_t root, bool prefer_default) const {
    std::optional<uint32_t> first;
    const std::string& scope = in.new_elements[root].key_path;
    for (uint32_t i = root; i < in.new_elements.size(); ++i) {
      if (!key_path_within_scope(in.new_elements[i].key_path, scope)) {
        if (i == root) continue;
        break;
      }
      if (!shown(i) || !takes_focus(i)) continue;
      if (!prefer_default) return i;
      const FocusRecord* f = in.new_elements[i].focus().get();
      if (f && f->default_focus) return i;
      if (!first) first = i;
    }
    return first;
  }

  std::optional<uint32_t> new_with_own_key(std::string_view key, bool must_show) const {
    for (uint32_t i = 0; i < in.new_elements.size(); ++i) {
      const ElementRecord& r = in.new_elements[i];
      if (r.key() && *r.key() == key && (!must_show || shown(i))) return i;
    }
    return std::nullopt;
  }

  // A vanished menu (or any element with a return key) that held the focus hands it back.
  std::optional<std::string> focus_return() const {
    const std::string* f = focused;
    if (!f) {
      if (const auto* u = std::get_if<Unfocused>(&focus_state->current); u && u->last_focused) f = &*u->last_focused;
    }
    if (!f) return std::nullopt;
    for (size_t k = in.old_elements.size(); k-- > 0;) {
      const ElementRecord& plain = in.old_elements[k];
      const ElementRecord& r = old_part(k);
      const FocusRecord* fr = r.focus().get();
      if (!fr || !fr->focus_return_key || old_leaving(uint32_t(k)) || new_index(old_path(k))) continue;
      std::string_view held = old_path(k);
      const bool has_children = k + 1 < in.old_elements.size() && in.old_elements[k + 1].parent == k;
      if (!has_children && !element_is_focus_target(*in.tables, r) && !r.edit_state() && plain.rect[2] == 0 &&
          plain.rect[3] == 0 && plain.parent && *plain.parent < in.old_elements.size()) {
        held = old_path(*plain.parent);  // an empty marker stands for its container
      }
      if (!key_path_within_scope(*f, held)) continue;
      std::optional<uint32_t> owner = new_with_own_key(*fr->focus_return_key, false);
      if (!owner) continue;
      if (std::optional<uint32_t> t = first_inside(*owner, true)) return in.new_elements[*t].key_path;
    }
    return std::nullopt;
  }

  std::optional<std::string> request_target() const {
    if (!in.request) return std::nullopt;
    std::optional<uint32_t> e = new_with_own_key(in.request->key_path, true);
    if (!e) return std::nullopt;
    std::optional<uint32_t> t = first_inside(*e, false);
    return t ? std::optional(in.new_elements[*t].key_path) : std::nullopt;
  }

  std::optional<std::string> newly_active() const {
    const bool guard = focused_active();
    for (uint32_t i : new_fields) {
      const ElementRecord& r = in.new_elements[i];
      if (!active_field(r) || !shown(i) || (focused && r.key_path == *focused)) continue;
      // A field moved to another place in the tree was active already.
      const EditState* b = buffer(r);
      bool was_active = false;
      for (size_t k = 0; k < in.old_elements.size() && !was_active; ++k) {
        const ElementRecord& o = old_part(k);
        was_active = active_field(o) && (old_path(k) == r.key_path || (b && buffer(o) == b));
      }
      if (!was_active && !(guard && retained(b))) return r.key_path;
    }
    return std::nullopt;
  }

  // Buffers gone, or shown by the new table again, are no longer kept.
  void drop_retained() const {
    if (!in.retained) return;
    std::erase_if(*in.retained, [&](const RetainedEdit& e) {
      if (new_buffers.count(e.buffer)) return true;
      if (const std::shared_ptr<EditOwner> owner = e.owner.lock())
        return !in.buffer_of || in.buffer_of(*owner) != e.buffer;
      // The owner went with the build that made it; the buffer lives while its identity does.
      return e.identity.expired();
    });
  }

  std::optional<std::string> keep_current() const {
    if (!focused) return std::nullopt;
    std::optional<uint32_t> i = new_index(*focused);
    if (!i && in.unrealised_row == *focused) return *focused;
    if (!i || !shown(*i)) return std::nullopt;
    const ElementRecord& r = in.new_elements[*i];
    if (element_is_focusable(*in.tables, r) || active_field(r)) return *focused;
    return std::nullopt;
  }

  std::optional<std::string> first_active() const {
    for (uint32_t i : new_fields)
      if (active_field(in.new_elements[i]) && shown(i)) return in.new_elements[i].key_path;
    return std::nullopt;
  }

  // The vanished focus goes to the next focusable element of its container still present
  // (forward first, then backward from the nearest), else of the container's container.
  std::optional<std::string> neighbour() const {
    if (!focused) return std::nullopt;
    std::optional<uint32_t> gone;
    for (uint32_t i = 0; i < in.old_elements.size() && !gone; ++i)
      if (old_path(i) == *focused) gone = i;
    if (!gone || (in.modal && in.modal->active() && !in.modal->outside(*gone))) return std::nullopt;
    auto candidate = [&](uint32_t k) -> std::optional<std::string> {
      std::optional<uint32_t> n = new_index(old_path(k));
      if (!n || !shown(*n) || !takes_focus(*n)) return std::nullopt;
      const FocusRecord* f = in.new_elements[*n].focus().get();
      if (f && int32_t(f->focus_order) < 0) return std::nullopt;
      return in.new_elements[*n].key_path;
    };
    std::optional<uint64_t> up = in.old_elements[*gone].parent;
    while (up && *up < in.old_elements.size()) {
      const std::string_view scope = old_path(*up);
      if (new_index(scope)) {
        for (uint32_t k = *gone + 1; k < in.old_elements.size(); ++k) {
          if (!key_path_within_scope(old_path(k), scope)) break;
          if (auto t = candidate(k)) return t;
        }
        for (uint32_t k = *gone; k-- > uint32_t(*up) + 1;) {
          if (auto t = candidate(k)) return t;
        }
      }
      up = in.old_elements[*up].parent;
    }
    return std::nullopt;
  }

  const FocusState* focus_state = nullptr;
};

}  // namespace

std::vector<std::string_view> committed_paths(const FocusRepairInputs& in) {
  std::vector<std::string_view> out(in.old_elements.size());
  for (auto [o, n] : in.old_path_moves)
    if (o < out.size() && n < in.new_elements.size()) out[o] = in.new_elements[n].key_path;
  for (size_t k = 0; k < out.size(); ++k) {
    if (k < in.old_parts.size() && in.old_parts[k])
      out[k] = in.old_parts[k]->key_path;
    else if (!out[k].data())  // not taken
      out[k] = in.old_elements[k].key_path;
  }
  return out;
}

FocusRepairResult focus_repair(FocusState& focus, const FocusRepairInputs& in) {
  Repair r(in);
  r.focus_state = &focus;
  r.focused = focused_key(focus);
  r.retain_leaving();
  const std::optional<std::string> returned = r.focus_return();
  const std::optional<std::string> requested = r.request_target();

  std::optional<std::string> target = r.newly_active();
  if (!target) target = requested;
  if (!target) target = returned;
  if (!target) target = r.keep_current();
  if (!target) target = r.first_active();
  if (!target) target = r.neighbour();

  FocusRepairResult out;
  const bool is_request = requested && target == requested;
  out.request_marked = is_request && in.request->reveal;
  const bool visible = is_request ? in.request->visible : focus.visible;
  const std::optional<std::string> before = r.focused ? std::optional<std::string>(*r.focused) : std::nullopt;
  if (in.move) {
    in.move(target, visible);
    const std::string* now = focused_key(focus);
    out.moved = before != (now ? std::optional<std::string>(*now) : std::nullopt);
  } else {
    out.moved = focus_set_state(focus, focus_request::Set{target, visible}) == FocusChange::Changed;
  }
  if (!in.press_in_progress) focus_set_state(focus, focus_request::ForgetLastFocused{});
  r.drop_retained();
  return out;
}

}  // namespace zarn
