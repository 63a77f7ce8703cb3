#pragma once
// The open pop-up menu, drawn by the window above everything else: a panel at the menu's
// origin with one row per item (separators thinner), the highlighted row filled, disabled rows
// dimmed, checked ones marked. Its rectangles are kept for the pointer. UI thread only.
#include <array>
#include <optional>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/popup/popup_view.h"

namespace zarn {

struct PopupShown;
struct PopupMenuRequest;

// Logical pixels.
inline constexpr float kPopupRowHeight = 26;
inline constexpr float kPopupSeparatorHeight = 9;
inline constexpr float kPopupPadding = 4;
inline constexpr float kPopupMinWidth = 160;
inline constexpr float kPopupWindowMargin = 4;

// Paints the open menu into the frame's stream; false when no menu is open.
bool popup_menu_paint(const PopupView& pv);

// The top-level item under the point, when it lies in the painted menu.
std::optional<size_t> popup_row_at(const PopupShown& shown, Point p);
bool popup_contains(const PopupShown& shown, Point p);

}  // namespace zarn
