#include "runtime_fixture.h"

#include <type_traits>

#include "zarn/src/runtime/input/pointer.h"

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

std::string interaction_line(const Interaction& i) {
  std::string line(interaction_name(i.index()));
  if (const std::string* k = interaction_key(i)) line += " " + *k;
  const DragEvent* drag = nullptr;
  if (const auto* d = i.get_if<interaction::Drag>()) drag = &d->event;
  if (const auto* d = i.get_if<interaction::DragUpdate>()) drag = &d->event;
  if (drag) {
    static const char* const kPhases[] = {" start", " move", " end"};
    line += kPhases[size_t(drag->phase)];
    if (drag->cancelled) line += " cancelled";
  }
  if (const auto* p = i.get_if<interaction::Press>(); p && p->button != 0) line += " button " + std::to_string(p->button);
  return line;
}

}  // namespace zarn::test
