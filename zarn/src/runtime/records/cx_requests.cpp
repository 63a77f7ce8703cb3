/*
 * Most calls here only record a request in the context's effects, to be applied after the handler.
 * Requests held in a single field replace an earlier one from the same run, while those held in
 * lists are appended in call order. Reading the render mode in effect and ending a sensitive copy
 * take no context and go straight to the text and clipboard code.
 */
#include "zarn/src/runtime/records/cx_requests.h"

#include <iostream>
#include <memory>
#include <utility>

#include "zarn/src/clipboard/copy_release.h"
#include "zarn/src/clipboard/ownership.h"
#include "zarn/src/text/text_frame.h"

namespace zarn {

void request_copy(Cx& cx, ClipboardContent content) {
  ClipboardWrite w;
  w.content = std::move(content);
  cx.effects.clipboard_write = std::move(w);
}

// The returned status is the same object the responder holds, which is how the caller can follow
// the copy after the handler has returned.
std::shared_ptr<CopyStatus> request_sensitive_copy(Cx& cx, std::string text, std::chrono::nanoseconds clear_after) {
  auto status = std::make_shared<CopyStatus>();
  ClipboardWrite w;
  w.content.text = std::move(text);
  w.clear_after = clear_after;
  w.responder = std::make_shared<CopyResponder>(status);
  cx.effects.clipboard_write = std::move(w);
  return status;
}

void request_text_render_mode(Cx& cx, uint8_t mode) {
  // The check comes before the store, so a refused mode such as 10 leaves an earlier request of
  // this run standing.
  if (mode > 9) {
    std::cerr << "zarn: text render mode " << unsigned(mode) << " is not one of 0 to 9; the mode stays\n";
    return;
  }
  cx.effects.text_render_mode = mode;
}

// Stores 254 directly, since the range check in request_text_render_mode would refuse it.
void request_default_text_render_mode(Cx& cx) { cx.effects.text_render_mode = kTextRenderModeDefault; }

uint8_t text_render_mode_in_effect() { return published_text_mode(); }

void end_sensitive_copy(const std::shared_ptr<CopyStatus>& status) { copy_release(status); }

void request_window_title(Cx& cx, std::string title) { cx.effects.window_title = std::move(title); }

void request_window_size(Cx& cx, float width, float height, std::optional<SpringPair> spring) {
  WindowGeometryRequest g;
  g.sized = true;
  g.width = width;
  g.height = height;
  g.spring = spring;
  // Without a spring the size is requested unanimated.
  g.animate = spring.has_value();
  cx.effects.window_geometry = g;
}

// The callback runs after this handler has returned, so it must not capture the handler's locals
// by reference. Items aren't checked here; that waits until the menu is opened.
void request_popup_menu(Cx& cx, std::vector<PopupItem> items, PopupAnchor anchor,
                        std::function<void(Cx&, const std::optional<std::string>&)> on_result) {
  auto menu = std::make_shared<PopupMenuRequest>();
  menu->items = std::move(items);
  menu->anchor = std::move(anchor);
  menu->on_result = std::move(on_result);
  cx.effects.popup_menu_requests.push_back(std::move(menu));
}

void request_open_url(Cx& cx, std::string address) { cx.effects.urls.push_back(UrlRequest{std::move(address)}); }

void forget_keyed_state(Cx& cx, std::string key) { cx.effects.forget_keys.push_back(std::move(key)); }

void request_text_flight(Cx& cx, std::string source, std::string target) {
  cx.effects.text_flights.push_back(FlightRequest{std::move(source), std::move(target)});
}

void request_keep_in_place(Cx& cx, std::string key) { cx.effects.anchor_keys.push_back(std::move(key)); }

void request_element_flight(Cx& cx, std::string source, std::string target) {
  cx.effects.element_flights.push_back(FlightRequest{std::move(source), std::move(target)});
}

void request_rewind_tape(Cx& cx, std::shared_ptr<RewindTape> tape) { cx.effects.rewind_tape = std::move(tape); }

void request_help_list(Cx& cx, bool on) { cx.effects.help_list = on; }

void request_reveal_centered(Cx& cx, std::string key) {
  RevealRequest r;
  r.key_path = std::move(key);
  r.center = true;
  cx.effects.reveals.push_back(std::move(r));
}

void cx_trace_mark(Cx& cx, std::string_view text) {
  if (cx.marks) cx.effects.trace_marks.emplace_back(text);
}

// The label is copied, so the view need only last for the call.
void cx_trace_value(Cx& cx, std::string_view label, float value) {
  if (cx.marks) cx.effects.traced_values.push_back({std::string(label), value});
}

}  // namespace zarn
