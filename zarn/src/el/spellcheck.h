#pragma once
// A field's spellcheck setting as the field's menu offers it: the element that carries it, the
// field itself or one of its ancestors, hears the new setting when the menu's item is chosen.
#include <functional>

namespace zarn {

struct Cx;

struct SpellcheckSetting {
  bool on = false;
  std::function<void(Cx&, bool on)> on_change;
};

}  // namespace zarn
