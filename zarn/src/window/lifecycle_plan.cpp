/*
 * Builds the ordered steps for showing or revealing a window from its condition alone, carrying
 * out none of them. A reveal of a missing window gives an empty plan, and a show of one only
 * refreshes the appearance and creates it.
 */
#include "zarn/src/window/lifecycle_plan.h"

namespace zarn {

std::vector<LifecycleAction> window_lifecycle_plan(LifecycleRequest request, const WindowCondition& c) {
  using C = LifecycleCode;
  std::vector<LifecycleAction> plan;
  auto add = [&](C code, uint8_t param = 0) { plan.push_back({code, param}); };
  const bool window = c.situation != WindowSituation::NoWindow;
  if (request == LifecycleRequest::Reveal) {
    if (!window) return plan;
    add(C::MakeVisible, 1);
    add(C::MarkShown, 1);
    add(C::FinishHandOff);
    add(C::ResetHandleStatus);
    add(C::RedrawIfWanted);
    return plan;
  }
  add(C::RefreshAppearance);
  if (!window) {
    add(C::Create);
    return plan;
  }
  const bool shown = c.situation == WindowSituation::Shown;
  // A minimized window brought forward on purpose: turn, unminimize and draw again.
  const bool a = request == LifecycleRequest::ShowActivate && c.minimized;
  // Comes before WantFrame, whose work depends on whether a turn ran.
  if (!shown || a) add(C::TurnNow);
  add(C::Placement);
  if (!shown) add(C::MakeVisible, 0);
  if (a) {
    add(C::Unminimize);
    add(C::WantFrame);
  } else if (!shown || c.draw_flags) {
    add(C::WantFrame);
  }
  // Show on a shown but minimized window marks it with 0; ShowActivate unminimizes it and marks 1.
  add(C::MarkShown, (a || !c.minimized) ? 1 : 0);
  add(C::FinishHandOff);
  add(C::ResetHandleStatus);
  if (request == LifecycleRequest::ShowActivate) add(C::Activate);
  add(C::Redraw);
  return plan;
}

}  // namespace zarn
