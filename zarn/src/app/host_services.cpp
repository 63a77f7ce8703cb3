// The windowed host's desktop services: accessibility, file dialogs and drags out of the window.
#include "zarn/src/app/host_drag_out.h"
#include "zarn/src/app/host_parts.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/window/async_result.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/drag_image.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// The window's accessibility adapter, made with its first window and kept for the host's life.
void host_a11y_adapter_make(WindowedHost& h) {
  if (h.a11y_adapter) return;
  h.a11y_pending = std::make_shared<A11yPending>();
  h.a11y_pending->wake = [proxy = h.proxy, app = h.app] { proxy.send(WakeEvent{WakeKind::Accessibility, app, false, 0}); };
  Result<A11yAdapter> adapter = a11y_adapter_start(h.spec.title, h.a11y_pending);
  if (!adapter) {
    log("accessibility bridge: " + adapter.error());
    return;
  }
  h.a11y_adapter.emplace(std::move(*adapter));
  h.a11y.state = kA11yFresh;
  h.a11y.send = [adapter = &*h.a11y_adapter](A11yTreeUpdate u) { adapter->update(std::move(u)); };
}

// The window's accessibility wake-up: activation news and action requests of the bridge.
void host_a11y_wake(WindowedHost& h) {
  if (!h.window || !h.a11y_pending) return;
  if (a11y_wake(*h.rt, h.a11y, *h.a11y_pending, h.spec.title)) host_request_redraw(h);
}

// The window took or lost the keyboard: a reader sees its frame active or not.
void host_a11y_focus(WindowedHost& h, bool focused) {
  const int8_t f = focused ? 1 : 0;
  if (!h.a11y_adapter || f == h.a11y.focused) return;
  h.a11y.focused = f;
  h.a11y_adapter->window_focus(focused);
}

// The last part of the host's step before the loop waits: the tree goes out when it changed.
void host_a11y_step(WindowedHost& h) {
  if (!h.a11y_adapter) return;
  // Whether the window shows and has the keyboard goes over whether a reader listens yet or
  // not: the bridge keeps both for when one comes. A hidden window has no keyboard.
  const int8_t shown = host_shown(h) ? 1 : 0;
  if (shown != h.a11y.shown) {
    h.a11y.shown = shown;
    h.a11y_adapter->window_shown(shown == 1);
  }
  if (!shown) host_a11y_focus(h, false);
  if (!h.window) return;
  if (h.a11y.focused < 0) host_a11y_focus(h, native_window_has_focus(*h.window));
  // Readers ask where things are on screen; that only matters while one listens, and goes over
  // only when it changes.
  if (h.a11y.cache) {
    const std::array<int32_t, 2> at = native_window_position(*h.window).value_or(std::array<int32_t, 2>{0, 0});
    const PhysicalSize size = native_window_inner_size(*h.window);
    const std::array<int32_t, 4> place{at[0], at[1], int32_t(size.width), int32_t(size.height)};
    const float scale = h.rt->request.scale;
    if (place != h.a11y.placed || scale != h.a11y.placed_scale) {
      h.a11y.placed = place;
      h.a11y.placed_scale = scale;
      h.a11y_adapter->window_place(place, scale);
    }
  }
  build_a11y_tree(*h.rt, h.a11y);
}

// A shown window's pending file dialog goes to the desktop; its answer, once there, is queued
// for the handler that asked.
void host_file_dialog_step(WindowedHost& h) {
  // A window about to come up for its first frame opens the dialog once it is shown.
  const bool coming_up = h.window && h.first_frame.phase == FirstFramePhase::Waiting;
  if (!host_shown(h)) {
    if (!coming_up && !h.file_dialog && file_dialog_refuse_hidden(runtime_input_view(*h.rt))) h.needs_draw = true;
  } else if (!h.file_dialog) {
    if (auto taken = file_dialog_take_pending(runtime_input_view(*h.rt))) {
      h.file_dialog_id = taken->first;
      h.file_dialog = FileDialogJob::start(taken->second, portal_parent_window_text(), [proxy = h.proxy, app = h.app] {
        (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
      });
    }
  }
  if (!async_result_deliver(h.file_dialog, h.file_dialog_id, *h.rt)) return;
  h.needs_draw = true;
  host_request_redraw(h);
}

void host_drag_out_end(WindowedHost& h, std::string key, DropOutcome outcome) {
  h.rt->host_drag_ends->notices.push_back(HostDragEnd{std::move(key), 0, uint8_t(outcome)});
  h.needs_draw = true;
  host_request_redraw(h);
}

void host_drag_out_begin(WindowedHost& h) {
  std::optional<DragOutRecord> record = std::exchange(h.rt->input.pointer.drag_out, std::nullopt);
  if (record) host_set_pending_transfer(h, std::move(*record));
}

void host_set_pending_transfer(WindowedHost& h, DragOutRecord record) {
  h.transfer_steps = 0;
  // The element of a drag that never reached the desktop still hears that it ended.
  if (std::optional<DragOutRecord> old = std::exchange(h.pending_transfer, std::nullopt))
    host_drag_out_end(h, std::move(old->key), DropOutcome::Cancelled);
  h.pending_transfer = std::move(record);
  host_transfer_step(h);
}

void host_transfer_step(WindowedHost& h) {
  if (!h.pending_transfer) return;
  // The picture is drawn at the window's scale: a window not shown or not yet sized waits.
  if (!h.window || !host_shown(h) || !(h.rt->request.scale > 0)) {
    h.transfer_steps += 1;
    return;
  }
  DragOutRecord record = std::move(*h.pending_transfer);
  h.pending_transfer.reset();
  std::optional<DragImage> image;
  if (h.draw.gpu && h.draw.gpu->renderer) {
    WindowGpu& g = *h.draw.gpu;
    const std::array<float, 4> rect{record.visible_origin.x, record.visible_origin.y, record.visible_size.x,
                                    record.visible_size.y};
    image = drag_image_render(g.ctx, *g.renderer, surface_view_format(g.surface.choice), g.surface.choice.config.width,
                              g.surface.choice.config.height, h.rt->request.scale, rect, frame_clear_color(*h.rt));
    // The drag goes on without its picture.
    if (!image) log("the dragged element's picture could not be read back; it is dragged without one");
  }
  // The desktop's drag takes it where there is one; else it ends cancelled at once.
  if (!host_platform_drag(h, record, image)) host_drag_out_end(h, std::move(record.key), DropOutcome::Cancelled);
}

}  // namespace zarn
