/*
 * Gives an interaction kind's name for its index by a plain table lookup.
 */
#include "zarn/tests/interaction_names.h"

#include <array>

#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

namespace {

// Position is the key, so a name must stand at the index of its kind. One name too many fails to
// compile, but one too few compiles and leaves an empty name at the end.
constexpr std::array<std::string_view, kInteractionKinds> kNames = {
    "WindowFocus",    "KeyboardInput",  "FocusElement",  "FocusElementOrNone", "Dismiss",
    "PointerMoveLocal", "Hover",        "HoverChange",   "SelectionChange",    "ElementFlag",
    "ElementFlagAlt", "VirtualRange",   "LayoutTx",      "LayoutSnapshot",     "DrawnLayoutTx",
    "Visible",        "Press",          "DoublePress",   "Link",               "LinkSecondary",
    "SecondaryPress", "Drag",           "DragUpdate",    "DragStart",          "DragEnd",
    "DropFiles",      "KeyStroke",      "KeyUp",         "Wheel",              "Gesture",
    "KeyEdit",        "KeyEditCommit",  "Paste",         "PasteById",          "FileDialogResult",
    "FieldPointer",   "FieldMenu",      "ClearFocus",    "AccessibilityAction"};

}  // namespace

// An index past the table gives "?" rather than reading out of bounds.
std::string_view interaction_name(size_t index) { return index < kNames.size() ? kNames[index] : "?"; }

}  // namespace zarn
