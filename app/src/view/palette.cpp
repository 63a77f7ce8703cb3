#include "app/src/view/palette.h"

namespace vantorell {

const Palette& app_palette() {
  // A function-local static: its initialisation runs once even when two threads race to it.
  static const Palette table = {{
      {0.00527510513f, 0.00586112821f, 0.0071474663f, 1},  // window background
      {0.00800958276f, 0.00865028705f, 0.0100204982f, 1},  // card fill
      {0.0137778856f, 0.0146637186f, 0.0175312683f, 1},    // menus, dialogs, secondary buttons
      {0.00967502501f, 0.0104005747f, 0.0119464928f, 1},   // text inputs and code boxes
      {0.0194087774f, 0.0205201544f, 0.0240903981f, 1},    // hover fill
      {0.026998112f, 0.0281983539f, 0.0333320946f, 1},     // switch track when off
      {0.887668788f, 0.897403836f, 0.907201052f, 1},       // primary text
      {0.376663744f, 0.392065495f, 0.418539762f, 1},       // secondary text and icons
      {0.294335455f, 0.30839327f, 0.337640464f, 1},        // muted text
      {0.0226416867f, 0.0245962888f, 0.0277066566f, 1},    // card borders, separators
      {0.0425528809f, 0.0452748425f, 0.0510148928f, 1},    // control borders
      {0.0462221801f, 0.322706193f, 1.0f, 1},              // accent
      {0.20793137f, 0.52697593f, 1.0f, 1},                 // links and check marks
      {0.0456404798f, 0.496902794f, 0.167550176f, 1},      // green
      {0.920446396f, 0.274289548f, 0.0450873375f, 1},      // orange
      {0.854573548f, 0.107617751f, 0.120004788f, 1},       // red
      {0.794889331f, 0.778588176f, 0.735283911f, 1},       // primary button fill
      {0.00458150543f, 0.00593127916f, 0.00855693035f, 1}, // text on the primary button
  }};
  return table;
}

zarn::Color pal(size_t i, float a) { return zarn::with_alpha(app_palette()[i], a); }

}  // namespace vantorell
