/*
 * Drives the pointer paths and turns the interactions they queue into text a test can compare.
 * Each pointer call builds its tables anew, so fields a test has changed since the last call
 * count, while the input state carries over from press to move to release. Reading the queue
 * empties it, so the next read shows only what came later.
 */
#include "runtime_fixture.h"

#include <type_traits>

#include "zarn/src/runtime/input/pointer.h"
#include "zarn/tests/interaction_names.h"

namespace zarn::test {

void RuntimeFixture::press(float x, float y) {
  InputTables t = tables();
  pointer_press(input, t, {x, y});
}

void RuntimeFixture::move(float x, float y) {
  InputTables t = tables();
  pointer_move(input, t, {x, y}, true);
}

void RuntimeFixture::release(float x, float y) {
  InputTables t = tables();
  pointer_release(input, t, {x, y});
}

std::vector<std::string> RuntimeFixture::take() {
  std::vector<std::string> lines;
  for (const InteractionEntry& e : input.interactions) lines.push_back(interaction_line(e.interaction));
  input.interactions.clear();
  return lines;
}

void RuntimeFixture::record_services() {
  // The callbacks capture this fixture's address, so it must stay in place while they are
  // installed.
  neighbours.selection_command = [this](const SelectionCommand& c) {
    // Indexed by the variant's alternative, so the order must follow SelectionCommand: index 2
    // notes "selection drag-to".
    static const char* const kNames[] = {"start", "extend", "drag-to", "end-drag", "clear"};
    services.push_back(std::string("selection ") + kNames[c.index()]);
  };
  neighbours.titlebar = [this](const TitlebarEvent& e) {
    if (const auto* a = std::get_if<titlebar_event::AreaPress>(&e)) {
      services.push_back(a->on_title_bar ? "titlebar area on-bar" : "titlebar area");
    } else if (std::holds_alternative<titlebar_event::ElementPress>(e)) {
      services.push_back("titlebar element");
    } else {
      services.push_back("titlebar reset");
    }
  };
  neighbours.tooltip_activity = [this](std::optional<Point> p) {
    services.push_back(p ? "tooltip press" : "tooltip activity");
  };
  neighbours.hover_refresh = [this] { services.push_back("hover refresh"); };
}

std::string interaction_line(const Interaction& i) {
  std::string line(interaction_name(i.index()));
  if (const std::string* k = interaction_key(i)) line += " " + *k;
  const DragEvent* drag = nullptr;
  if (const auto* d = i.get_if<interaction::Drag>()) drag = &d->event;
  if (const auto* d = i.get_if<interaction::DragUpdate>()) drag = &d->event;
  if (drag) {
    // Indexed by the phase's numeric value; phase 1 on root/knob gives "Drag root/knob move".
    static const char* const kPhases[] = {" start", " move", " end"};
    line += kPhases[size_t(drag->phase)];
    if (drag->cancelled) line += " cancelled";
  }
  if (const auto* p = i.get_if<interaction::Press>(); p && p->button != 0) line += " button " + std::to_string(p->button);
  return line;
}

}  // namespace zarn::test
