/*
 * Turns one accessibility action into the same effects and handler calls that other input
 * produces, choosing the branch by the action's type at compile time. Steps and text edits run
 * against a fresh Cx whose effects go to finish, while reveals and scrolls are only queued on
 * effects and marked handled. Elements are looked up by key when the action arrives, and one that
 * can no longer be found leaves the action without effect.
 */
#include "zarn/src/runtime/dispatch/delivery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {

// What an assistive technology asked of an element, through the paths pointer and keys take.
void Delivery::accessibility(const interaction::AccessibilityAction& a) {
  const std::string& key = a.key;
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, a11y_action::Focus>) {
          trace([&] { return trace_line("a11y focus ", key); });
          move_focus(dv.in, key, true);
          // Written after move_focus so that the requested link is what stays focused; without a
          // link, whatever move_focus left stands.
          if (k.link) dv.in.link_focus = *k.link;
          handled = true;
        } else if constexpr (std::is_same_v<K, a11y_action::Step>) {
          std::optional<uint32_t> e = element_index_for_key(tables, key);
          if (!e) return;
          const Rc<ValueStepFn>& step = record_focus(tables.elements[*e]).value_step;
          if (!step) return;
          found = true;
          trace([&] { return trace_line("a11y step " + std::to_string(k.count) + " ", key); });
          Cx cx = new_cx();
          (*step)(cx, k.count);
          finish(std::move(cx.effects), true);
        } else if constexpr (std::is_same_v<K, a11y_action::SetText> || std::is_same_v<K, a11y_action::ReplaceSelection> ||
                             std::is_same_v<K, a11y_action::SetSelection>) {
          const auto* f = std::get_if<Focused>(&dv.in.input.focus.current);
          // A field that already has focus is not focused again. The pointer is fetched anew below
          // because a focus move can replace the value it points into.
          if (!f || f->key_path != key) move_focus(dv.in, key, true);
          trace([&] { return trace_line("a11y edit ", key); });
          // The text goes only where focus really is now: a target that could not take focus
          // leaves it on another field, perhaps a secure one, which must not be typed into.
          f = std::get_if<Focused>(&dv.in.input.focus.current);
          if (!f || f->key_path != key) return;
          std::optional<uint32_t> e = element_index_for_key(tables, key);
          if (!e) return;
          Cx cx = new_cx();
          bool took = false;
          if constexpr (std::is_same_v<K, a11y_action::SetText>) took = field_edit_set_text(tables, *e, k.text, cx);
          else if constexpr (std::is_same_v<K, a11y_action::ReplaceSelection>)
            took = field_edit_replace_selection(tables, *e, k.text, cx);
          else took = field_edit_select(tables, *e, k.anchor, k.focus, cx);
          // A refused edit drops its Cx here, so nothing it gathered is finished and found stays
          // as it was.
          if (!took) return;
          found = true;
          finish(std::move(cx.effects), true);
        } else if constexpr (std::is_same_v<K, a11y_action::Reveal>) {
          effects.reveals.push_back(RevealRequest{key, std::nullopt, std::nullopt, false, std::nullopt, 0});
          handled = true;
        } else if constexpr (std::is_same_v<K, a11y_action::Scroll>) {
          std::optional<uint32_t> e;
          for (uint32_t j = 0; j < tables.elements.size(); ++j)
            if (tables.elements[j].key_path == key) {
              e = j;
              break;
            }
          if (!e) return;
          auto it = dv.in.build.scroll.states.find(tables.elements[*e].node_id);
          if (it == dv.in.build.scroll.states.end()) return;
          // A purely vertical page step is queued as a page count, without working out a distance
          // here.
          if (k.dx == 0 && k.unit == 1) {
            effects.page_scroll_requests.push_back(PageScrollRequest{key, k.dy});
            handled = true;
            return;
          }
          // Distance of one step per axis: 40 by default, or nine tenths of the element's box for
          // pages. A box 300 wide gives 270; with no box the step is 0, so the request names the
          // current offset.
          float sx = 40, sy = 40;
          if (k.unit == 1) {
            const std::optional<ElementBox> b = *e < tables.boxes.size() ? tables.boxes[*e] : std::nullopt;
            sx = b ? 0.9f * b->width : 0;
            sy = b ? 0.9f * b->height : 0;
          }
          const ScrollState& st = it->second;
          // The request carries an absolute position, so the step is added to the current offset:
          // at offset 100, dy 2 with the default step asks for 180. No clamping happens here.
          effects.scroll_to_requests.push_back(ScrollToRequest{key, float(st.x_offset) + float(k.dx) * sx,
                                                               float(st.offset) + float(k.dy) * sy, std::nullopt, 0});
          handled = true;
        } else {
          // The remaining action already carries an absolute position, so no scroll state is
          // needed.
          effects.scroll_to_requests.push_back(ScrollToRequest{key, k.x, k.y, std::nullopt, 0});
          handled = true;
        }
      },
      a.action);
}

}  // namespace zarn
