#pragma once
// The accessibility node the bridge takes, and the tree updates that carry nodes to it. Node
// ids: 1 the window root, 2 its tooltip, 3 its status node; an element's node is its stable node
// id << 16, and the low 16 bits name its text runs (1 to 32767) and links (32768 to 65535).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

inline constexpr uint64_t kA11yRootId = 1;
inline constexpr uint64_t kA11yTooltipId = 2;
inline constexpr uint64_t kA11yStatusId = 3;
inline constexpr uint64_t kA11yLinkBase = 32768;

// X(enumerator, word, AT-SPI role number)
#define ZARN_A11Y_ROLES(X)                                                                          \
  X(TextRun, "text-run", 116) X(Window, "window", 23) X(Tooltip, "tooltip", 64)                    \
  X(Status, "status", 54) X(Label, "label", 29) X(Paragraph, "paragraph", 73)                     \
  X(Heading, "heading", 83) X(Image, "image", 27) X(Link, "link", 88) X(Button, "button", 43)      \
  X(DefaultButton, "default-button", 43) X(CheckBox, "check-box", 7)                               \
  X(RadioButton, "radio-button", 44) X(RadioGroup, "radio-group", 39) X(Switch, "switch", 62)      \
  X(Slider, "slider", 51) X(SpinButton, "spin-button", 52) X(Meter, "meter", 103)                  \
  X(ProgressIndicator, "progress-indicator", 42) X(TextInput, "text-input", 79)                    \
  X(MultilineTextInput, "multiline-text-input", 79) X(SearchInput, "search-input", 79)             \
  X(PasswordInput, "password-input", 40) X(ComboBox, "combo-box", 11) X(List, "list", 31)          \
  X(ListItem, "list-item", 32) X(ListBox, "list-box", 98) X(ListBoxOption, "list-box-option", 32)  \
  X(Tree, "tree", 65) X(TreeItem, "tree-item", 91) X(TreeGrid, "tree-grid", 66) X(Grid, "grid", 55) \
  X(GridCell, "grid-cell", 56) X(Cell, "cell", 56) X(Row, "row", 90) X(RowGroup, "row-group", 99)   \
  X(RowHeader, "row-header", 58) X(ColumnHeader, "column-header", 57) X(Table, "table", 55)         \
  X(Tab, "tab", 37) X(TabList, "tab-list", 38) X(TabPanel, "tab-panel", 39) X(Menu, "menu", 33)     \
  X(MenuBar, "menu-bar", 34) X(MenuItem, "menu-item", 35)                                          \
  X(MenuItemCheckBox, "menu-item-check-box", 8) X(MenuItemRadio, "menu-item-radio", 45)            \
  X(Toolbar, "toolbar", 63) X(Splitter, "splitter", 50) X(ScrollView, "scroll-view", 49)           \
  X(Dialog, "dialog", 16) X(Alert, "alert", 2) X(AlertDialog, "alert-dialog", 16) X(Log, "log", 111) \
  X(Timer, "timer", 115) X(Note, "note", 97) X(Main, "main", 110) X(Form, "form", 87)              \
  X(Code, "code", 85) X(Canvas, "canvas", 6) X(Region, "region", 110) X(Banner, "banner", 110)      \
  X(Search, "search", 110) X(Figure, "figure", 39) X(Article, "article", 109)                      \
  X(Document, "document", 95) X(Navigation, "navigation", 110) X(Blockquote, "blockquote", 105)     \
  X(ContentInfo, "content-info", 110) X(Complementary, "complementary", 110) X(Group, "group", 39)

enum class A11yRole : uint8_t {
#define ZARN_A11Y_ROLE_ENUM(e, w, n) e,
  ZARN_A11Y_ROLES(ZARN_A11Y_ROLE_ENUM)
#undef ZARN_A11Y_ROLE_ENUM
};

// The role's word in dumps ("default-button").
std::string_view a11y_role_word(A11yRole role);
// The desktop's role number for it.
uint32_t a11y_role_atspi(A11yRole role);

// Offered actions, one bit each.
enum A11yAction : uint32_t {
  kA11yClick = 1u << 0,
  kA11yFocus = 1u << 1,
  kA11yContextMenu = 1u << 2,
  kA11yExpand = 1u << 3,
  kA11yCollapse = 1u << 4,
  kA11yIncrement = 1u << 5,
  kA11yDecrement = 1u << 6,
  kA11ySetValue = 1u << 7,
  kA11yReplaceSelectedText = 1u << 8,
  kA11ySetTextSelection = 1u << 9,
  kA11yScrollIntoView = 1u << 10,
  kA11yScrollUp = 1u << 11,
  kA11yScrollDown = 1u << 12,
  kA11yScrollLeft = 1u << 13,
  kA11yScrollRight = 1u << 14,
  kA11ySetScrollOffset = 1u << 15,
};

// (bit, word) in the order dumps and the bridge list them; scrolling right has no word.
struct A11yActionWord {
  uint32_t bit;
  std::string_view word;
};
inline constexpr std::array<A11yActionWord, 15> kA11yActionWords = {{
    {kA11yClick, "click"},
    {kA11yFocus, "focus"},
    {kA11yContextMenu, "context-menu"},
    {kA11yExpand, "expand"},
    {kA11yCollapse, "collapse"},
    {kA11yIncrement, "increment"},
    {kA11yDecrement, "decrement"},
    {kA11ySetValue, "set-value"},
    {kA11yReplaceSelectedText, "replace-selected-text"},
    {kA11ySetTextSelection, "set-text-selection"},
    {kA11yScrollIntoView, "scroll-into-view"},
    {kA11yScrollUp, "scroll-up"},
    {kA11yScrollDown, "scroll-down"},
    {kA11yScrollLeft, "scroll-left"},
    {kA11ySetScrollOffset, "set-scroll-offset"},
}};

enum A11yFlag : uint8_t {
  kA11yBusy = 1u << 0,
  kA11yModal = 1u << 1,
  kA11yReadOnly = 1u << 2,
  kA11yDisabled = 1u << 3,
  kA11yClips = 1u << 4,
};

enum class A11yToggled : uint8_t { False, True, Mixed };
enum class A11yLive : uint8_t { Polite, Assertive };
enum class A11ySortDirection : uint8_t { Ascending, Descending };

// A place in an element's text: a text-run node and a character index in it.
struct A11yTextPosition {
  uint64_t node = 0;
  uint64_t character = 0;
  bool operator==(const A11yTextPosition&) const = default;
};

struct A11yNode {
  A11yRole role = A11yRole::Group;
  uint32_t actions = 0;  // A11yAction bits
  uint8_t flags = 0;     // A11yFlag bits
  std::vector<uint64_t> children;
  std::optional<std::string> author_id, label, value, description, placeholder, shortcut, url;
  std::optional<uint64_t> active_descendant;
  std::optional<double> numeric_value, numeric_min, numeric_max, numeric_step;
  std::optional<uint32_t> level, position_in_set;
  std::optional<uint64_t> set_size;
  std::optional<bool> expanded, selected;
  bool invalid = false;
  std::optional<A11yToggled> toggled;
  std::optional<A11yLive> live;
  std::optional<A11ySortDirection> sort;
  // Relations: the nodes whose names name and describe this one.
  std::optional<uint64_t> labelled_by, described_by;
  std::optional<double> scroll_y, scroll_y_min, scroll_y_max, scroll_x, scroll_x_min, scroll_x_max;
  std::optional<std::array<double, 6>> transform;  // sx, shy, shx, sy, tx, ty
  std::optional<std::array<double, 4>> bounds;     // x0, y0, x1, y1
  // Text runs: per character byte lengths, positions and widths; characters per word.
  std::vector<uint8_t> char_lengths, word_lengths;
  std::vector<float> char_positions, char_widths;
  std::optional<std::pair<A11yTextPosition, A11yTextPosition>> text_selection;  // anchor, focus

  bool operator==(const A11yNode&) const = default;
};

struct A11yTreeInfo {
  uint64_t root = kA11yRootId;
  std::string toolkit_name = "Zarn";
  std::string toolkit_version = "0.0.1";
};

struct A11yTreeUpdate {
  std::vector<std::pair<uint64_t, A11yNode>> nodes;
  std::optional<A11yTreeInfo> tree;
  uint64_t focus = kA11yRootId;
};

A11yTreeInfo a11y_tree_info();

// round(v × 32) / 32, halves away from zero.
double a11y_snap(double v);

}  // namespace zarn
