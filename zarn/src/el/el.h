#pragma once
// The element description views build and pass by value. Everything large or rare lives in
// shared parts, absent until a builder writes them and copied only when a shared one is
// written (Cow), so a cloned El keeps its own parts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn-layout/src/style/layout_style.h"
#include "zarn-base/src/rc.h"
#include "zarn-base/src/box.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/props.h"
#include "zarn/src/el/role.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/el/visual.h"

namespace zarn {

struct El;

// The children a memoised view produced, shared by the memo store and the element.
struct MemoShared {
  std::vector<El> children;
  uint8_t check = 0;          // forces the sibling key check onto its slow path
  uint8_t needs_measure = 0;  // some shared child carries kElNeedsMeasure
  uint8_t active_edit = 0;    // some shared child's subtree holds an edit state being typed in
};

// The memo node of an element (its content record).
struct MemoNode {
  Box<El> copy;  // the element as the memoised view produced it
  Rc<MemoShared> shared;
  uint64_t memo_key = 0;
  uint8_t marker = 0;
};

struct El {
  El();
  ~El();
  El(const El&);
  El& operator=(const El&);
  El(El&&) noexcept;
  El& operator=(El&&) noexcept;

  // What the key check and the flatten read first comes first, so a walk over siblings
  // touches one or two lines of each.
  std::vector<El> children;
  Box<MemoNode> content;
  Cow<ElProps> props;
  float scale = 1.0f;
  uint16_t flags = 0;
  uint8_t role = 0;
  uint8_t tail_flags = 0;
  std::optional<std::string> key;
  layout::LayoutStyle style = layout::element_default_style();
  VisualBlock visual;
  Cow<TextContent> text;
  Cow<ElHandlers> handlers;

  bool has_flag(uint16_t f) const { return (flags & f) != 0; }
  // The memo node's shared children (empty without a memo node): they come before `children`
  // whenever siblings are counted.
  const std::vector<El>& shared_children() const;
};

// In line: every builder starts from a default element and writes a few fields over it. Defaulted
// apart from the class: defaulted in it, the element was cleared whole before its fields were set.
inline El::El() = default;

// In line too, with the parts' own: where an element is moved and its source dies in the same
// place (a push into a list), the source's handles are known empty and its destruction folds
// away. Field by field: the moved-from element's key is left absent rather than an empty
// string, so the temporaries a keyed element passes through on its way into a list die without
// a call into the string's release.
inline El::~El() = default;
[[gnu::flatten]] inline El::El(El&& o) noexcept
    : children(std::move(o.children)),
      content(std::move(o.content)),
      props(std::move(o.props)),
      scale(o.scale),
      flags(o.flags),
      role(o.role),
      tail_flags(o.tail_flags),
      style(std::move(o.style)),
      visual(std::move(o.visual)),
      text(std::move(o.text)),
      handlers(std::move(o.handlers)) {
  if (o.key) {
    key.emplace(std::move(*o.key));
    o.key.reset();
  }
}
static_assert(sizeof(El) == 208, "a new field of El needs its line in the move constructor");

// The empty list elements without shared children answer with.
const std::vector<El>& no_shared_children();

// Inline: every flatten and key check asks, and most elements have no memo node.
inline const std::vector<El>& El::shared_children() const {
  return content && content->shared ? content->shared->children : no_shared_children();
}

// An edit state being typed in lies in the element's subtree (shared children by their flag).
bool subtree_has_active_edit(const El& e);

// Splices a memo node's shared children (copied) in front of the element's own children and
// drops the memo node.
void el_take_content(El& e);

}  // namespace zarn
