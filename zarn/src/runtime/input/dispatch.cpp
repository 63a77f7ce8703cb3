#include "zarn/src/runtime/input/dispatch.h"

#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/input/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

using Member = Handler ElHandlers::*;

// The handler of the kinds that name their element.
Member element_handler(const Interaction& i) {
  switch (i.index()) {
    case 5: return &ElHandlers::on_pointer_move_local;
    case 6: return &ElHandlers::on_hover;
    case 7: return &ElHandlers::on_hover_change;
    case 9: return &ElHandlers::on_at_end;
    case 10: return &ElHandlers::on_near_end;
    case 11: return &ElHandlers::on_virtual_window;
    case 12:
    case 13: return &ElHandlers::on_layout_tx;
    case 14: return &ElHandlers::on_drawn_layout_tx;
    case 15: return &ElHandlers::on_visible;
    case 16: return &ElHandlers::on_press;
    case 17: return &ElHandlers::on_double_press;
    case 18: return &ElHandlers::on_link;
    case 19: return &ElHandlers::on_link_secondary;
    case 20: return &ElHandlers::on_secondary_press;
    case 21:
    case 22: return &ElHandlers::on_drag;
    case 23: return &ElHandlers::on_drag_start;
    case 24: return &ElHandlers::on_drag_end;
    case 8: return &ElHandlers::on_selection_change;
    default: return nullptr;
  }
}

struct Delivery {
  Runtime& rt;
  InputTables tables;
  TurnEffects& effects;
  bool handled = false;

  void run(const Handler& h, const Interaction& i) {
    if (!h) return;
    Cx cx = handler_requests_new(tables.handler_seed);
    (*h)(cx, i);
    if (!cx.effects.no_rebuild) handled = true;
    turn_effects_merge(effects, std::move(cx.effects));
  }

  // From the element up its parents to the first with the handler.
  void bubble(std::optional<uint32_t> from, Member m, const Interaction& i) {
    for (std::optional<uint32_t> e = from; e && *e < tables.elements.size();) {
      const ElementRecord& r = tables.elements[*e];
      if (const Handler& h = record_handlers(r).*m) {
        run(h, i);
        return;
      }
      e = r.parent ? std::optional<uint32_t>(uint32_t(*r.parent)) : std::nullopt;
    }
  }

  // The application's key filter sees a key press before any element does.
  bool filtered(const KeyEvent& key) {
    if (!rt.key_filter) return false;
    Cx cx = handler_requests_new(tables.handler_seed);
    const bool took = rt.key_filter(cx, key.key);
    if (took) handled = true;
    turn_effects_merge(effects, std::move(cx.effects));
    return took;
  }

  std::optional<uint32_t> focused() {
    const auto* f = std::get_if<Focused>(&rt.input.focus.current);
    return f ? element_index_for_key(tables, f->key_path) : std::nullopt;
  }

  std::optional<uint32_t> first_of(const std::vector<std::string>& candidates, Member m) {
    for (const std::string& key : candidates)
      if (std::optional<uint32_t> e = element_index_for_key(tables, key); e && record_handlers(tables.elements[*e]).*m)
        return e;
    return std::nullopt;
  }
};

}  // namespace

bool interaction_dispatch(Runtime& rt, Interaction item, TurnEffects& effects) {
  Delivery d{rt, runtime_input_tables(rt), effects};
  const Interaction& i = item;
  using namespace interaction;
  if (i.get_if<WindowFocus>()) {
    if (!d.tables.elements.empty()) d.run(record_handlers(d.tables.elements[0]).on_window_focus, i);
  } else if (const auto* k = i.get_if<KeyboardInput>()) {
    const auto* state = std::get_if<key_input::Key>(&k->input);
    const bool press = state && state->pressed;
    if (k->event && !(press && d.filtered(k->event->event))) d.bubble(d.focused(), &ElHandlers::on_key, i);
  } else if (const auto* s = i.get_if<KeyStroke>()) {
    if (s->released || !d.filtered(s->event)) d.bubble(d.focused(), &ElHandlers::on_key, i);
  } else if (i.get_if<KeyUp>()) {
    d.bubble(d.focused(), &ElHandlers::on_key_up, i);
  } else if (const auto* w = i.get_if<Wheel>()) {
    if (auto e = d.first_of(w->candidates, &ElHandlers::on_wheel)) d.run(record_handlers(d.tables.elements[*e]).on_wheel, i);
  } else if (const auto* g = i.get_if<Gesture>()) {
    const Member m = g->kind == GestureKind::Rotate ? &ElHandlers::on_rotate : &ElHandlers::on_magnify;
    if (auto e = d.first_of(g->candidates, m)) d.run(record_handlers(d.tables.elements[*e]).*m, i);
  } else if (const auto* dismiss = i.get_if<Dismiss>()) {
    if (auto e = element_index_for_key(d.tables, dismiss->key))
      if (const auto& h = record_handlers(d.tables.elements[*e]).dismiss) d.run(h->handler, i);
  } else if (Member m = element_handler(i)) {
    if (const std::string* key = interaction_key(i))
      if (auto e = element_index_for_key(d.tables, *key)) d.run(record_handlers(d.tables.elements[*e]).*m, i);
  }
  return d.handled;
}

}  // namespace zarn
