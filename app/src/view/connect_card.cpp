#include "app/src/view/connect_card.h"

#include <utility>

#include "app/src/texts.h"
#include "app/src/view/access_section.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/motion_intent.h"

namespace vantorell {

using namespace ui;

namespace {

constexpr size_t kWorkspaceChars = 12;

}  // namespace

El wordmark_view(const AppState& state, std::string_view k) {
  El e = size(key(row(), std::string(k)), 150, 30);
  e = zarn::el_label_str(std::move(e), "Vantorell");
  if (state.wordmark && state.wordmark->status == 0) return zarn::el_image(std::move(e), state.wordmark->image.pixels);
  return zarn::el_child(center(std::move(e)), text("vantorell", 15, 600, 22, pal(6)));
}

namespace {

El headline(const AppState& state, zarn::Color color) {
  return key(text(connection_headline(state.phase), 15, 500, 22, color), "headline");
}

El offline_body(const AppState& state, const std::string& phase_text) {
  El words = items_center(gap(column(), 4));
  words = zarn::el_children(std::move(words), {headline(state, pal(6)),
                                               wrapped_centred(text(phase_text, 12, 400, 16, pal(8)), 250)});
  return zarn::el_children(key(items_center(gap(column(), 14)), "offline"), {status_switch(state), std::move(words)});
}

El unpaired_body(const AppState& state) {
  const bool getting_code = state.pending_op == static_cast<uint8_t>(Op::PairStart);
  const char* label = getting_code ? "Getting a code…" : "Zadevid this computer";
  El button = height(button_frame("connect-computer", label), 36);
  button = zarn::el_fill(std::move(button), pal(16, getting_code ? 0.6f : 1.0f));
  button = zarn::el_child(std::move(button), text(label, 13, 500, 20, pal(17)));
  // The press turns the label into the waiting one at once.
  button = zarn::el_motion_intent(std::move(button), zarn::kIntentCut);
  if (getting_code) {
    button = zarn::el_focusable(std::move(button), false);
    button.handlers.mut().cursor.reset();
  } else {
    button = zarn::el_on_press(std::move(button), app_handler(connect_computer_pressed));
  }
  El body = key(items_center(gap(column(), 12)), "unpaired");
  body = zarn::el_children(
      std::move(body),
      {wrapped_centred(text("Let your Agents use this computer, within the access you allow.", 13, 400, 20, pal(7)), 240),
       std::move(button)});
  if (state.notice) body = zarn::el_child(std::move(body), notice_text(*state.notice));
  return body;
}

El pairing_body(const Pairing& pairing) {
  El code = text(pairing.userCode, 26, 600, 32, pal(6), Face::Mono, 1.5f);
  El box = key(pad(row(), 16, 16, 8, 8), "pairing-code");
  box = zarn::el_border(zarn::el_fill(zarn::el_corner_radius(std::move(box), 10), pal(3)), pal(10), 1);
  box = zarn::el_child(std::move(box), zarn::el_selectable(std::move(code), true));

  El approve = button_frame("open-approval", "Open approval page");
  approve = zarn::el_hover_fill(zarn::el_border(zarn::el_fill(std::move(approve), pal(2)), pal(10), 1), pal(4));
  approve = zarn::el_child(std::move(approve), text("Open approval page", 13, 500, 20, pal(6)));
  approve = zarn::el_on_press(std::move(approve), app_handler(web_page_pressed));

  El waiting = items_center(gap(row(), 6));
  waiting = zarn::el_children(std::move(waiting), {dot(pal(14)), text("Waiting for approval…", 12, 400, 16, pal(8))});

  El body = key(items_center(gap(column(), 10)), "pairing");
  return zarn::el_children(std::move(body), {text("Confirm this code in Vantorell", 13, 400, 20, pal(7)),
                                             std::move(box), std::move(approve), std::move(waiting)});
}

El machine_body(const AppState& state, const Status& status) {
  El details = key(items_center(gap(column(), 4)), "machine");
  details = zarn::el_child(std::move(details),
                           headline(state, pal(status.state == StatusState::Error ? 15 : 6)));
  if (status.machine) {
    details = zarn::el_children(
        std::move(details),
        {key(text(status.machine->name, 12, 400, 16, pal(7), Face::Mono), "machine-name"),
         key(text(workspace_line(status.machine->workspaceId), 12, 400, 16, pal(8)), "workspace")});
  }
  if (status.error) details = zarn::el_child(std::move(details), key(wrapped_centred(text(*status.error, 12, 400, 16, pal(7)), 250), "error"));
  if (state.notice) details = zarn::el_child(std::move(details), notice_text(*state.notice));
  return zarn::el_children(items_center(gap(column(), 14)), {status_switch(state), std::move(details)});
}

El body(const AppState& state) {
  if (const auto* w = std::get_if<ConnectionPhase::Waiting>(&state.phase.v)) return offline_body(state, w->text);
  if (const auto* p = std::get_if<ConnectionPhase::Problem>(&state.phase.v)) return offline_body(state, p->text);
  const Status& status = *connected_status(state.phase);
  switch (status.state) {
    case StatusState::Unpaired: return unpaired_body(state);
    case StatusState::Pairing: return status.pairing ? pairing_body(*status.pairing) : empty();
    default: return machine_body(state, status);
  }
}

}  // namespace

std::string workspace_line(const std::string& workspace_id) {
  // Characters, not bytes: the cut never splits one.
  size_t end = 0;
  size_t chars = 0;
  while (end < workspace_id.size() && chars < kWorkspaceChars) {
    zarn::utf8_next(workspace_id, end);
    ++chars;
  }
  if (end >= workspace_id.size()) return "Workspace " + workspace_id;
  return "Workspace " + workspace_id.substr(0, end) + "…";
}

El notice_text(std::string t) { return key(wrapped_centred(text(std::move(t), 12, 400, 16, pal(14)), 250), "notice"); }

El status_switch(const AppState& state) {
  const Status* status = connected_status(state.phase);
  const StatusState s = status ? status->state : StatusState::Unpaired;
  const bool paired = status && s != StatusState::Unpaired && s != StatusState::Pairing;
  const bool enabled = paired && state.pending_op == kNoPendingOp;
  const bool on = status && (s == StatusState::Connecting || s == StatusState::Connected);
  zarn::Color track_color = pal(5);
  if (status && s == StatusState::Connecting) track_color = pal(11, 0.55f);
  if (status && s == StatusState::Connected) track_color = pal(11);

  El knob = zarn::el_fill(zarn::el_corner_radius(size(row(), 24, 24), 12), pal(on || enabled ? 6 : 8));
  El track = key(row(), "toggle");
  track = zarn::el_role(std::move(track), "switch");
  track = zarn::el_label_str(std::move(track), "Connected");
  track = zarn::el_checked(std::move(track), on ? 1 : 0);
  track = zarn::el_focusable(std::move(track), enabled);
  track = items_center(pad_x(size(std::move(track), 58, 32), 4));
  track = zarn::el_fill(zarn::el_corner_radius(std::move(track), 16), track_color);
  track = zarn::el_children(std::move(track), {on ? flex(row(), 1) : empty(), std::move(knob)});
  if (enabled) {
    track = zarn::el_cursor(std::move(track), zarn::Cursor{zarn::CursorKind::Pointer});
    track = zarn::el_on_press(std::move(track), app_handler(connection_switch_toggled));
  }
  return track;
}

El connect_card(const AppState& state) {
  El card = key(items_center(pad(height_pct(width(column(), 300), 1), 16, 16, 0, 16)), "connection");
  return zarn::el_children(std::move(card), {flex(row(), 1), wordmark_view(state, "wordmark"), height(row(), 22), body(state),
                                             min_height(flex(row(), 1), 12), access_section(state)});
}

}  // namespace vantorell
