/*
 * Serves one window's widget tree as AT-SPI objects over D-Bus: one application object plus an
 * object for each node that the window's updates put under its root. Updates and window facts come
 * in through apply, place, window_focus and window_shown, which change the stored state and then
 * emit events for what differs. Readers' calls are answered from that same state, looked up by
 * node id at the time of the call. What readers ask the window to do goes the other way, as
 * requests put on pending_. embed has to succeed before the registry's reference becomes the
 * application's parent.
 */
#include "zarn/src/a11y/atspi/server.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarn/src/platform/bus_executor.h"

namespace zarn {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kObjectEvent = "org.a11y.atspi.Event.Object";
constexpr const char* kFocusEvent = "org.a11y.atspi.Event.Focus";
constexpr const char* kPathPrefix = "/org/a11y/atspi/accessible/";
// Stands for "no object" in replies whose type must be a reference, such as a child index out of
// range or a point that hits nothing.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr uint32_t kRoleApplication = 75;
// The desktop's relation numbers.
constexpr uint32_t kRelationLabelFor = 1, kRelationLabelledBy = 2, kRelationDescriptionFor = 17,
                   kRelationDescribedBy = 18;

// The desktop's state numbers.
enum AtspiState : uint32_t {
  // The numbers are bit positions across two 32-bit words, so kIndeterminate (32) is bit 0 of the
  // second word and kCheckable (41) is bit 9 of it.
  kActive = 1, kBusy = 3, kChecked = 4, kCollapsed = 5, kEditable = 7, kEnabled = 8, kExpandable = 9,
  kExpanded = 10, kFocusable = 11, kFocused = 12, kModal = 16, kMultiLine = 17, kSelectable = 22,
  kSelected = 23, kSensitive = 24, kShowing = 25, kSingleLine = 26, kVisible = 30, kIndeterminate = 32,
  kIsDefault = 39, kCheckable = 41, kReadOnly = 43,
};

// Ties one bit of a node's actions mask to the name readers see and to the request sent to the
// window when they choose it.
struct ActionName {
  uint32_t bit;
  const char* name;
  A11yBridgeAction action;
};
// The row order is part of what readers see: an action's index is its rank among the rows the node
// has. A node with only the click and expand bits offers click as 0 and expand as 1, although
// expand is the fourth row here.
constexpr ActionName kActions[] = {
    {kA11yClick, "click", A11yBridgeAction::Click},
    {kA11yFocus, "focus", A11yBridgeAction::Focus},
    {kA11yContextMenu, "context-menu", A11yBridgeAction::ShowContextMenu},
    {kA11yExpand, "expand", A11yBridgeAction::Expand},
    {kA11yCollapse, "collapse", A11yBridgeAction::Collapse},
    {kA11yIncrement, "increment", A11yBridgeAction::Increment},
    {kA11yDecrement, "decrement", A11yBridgeAction::Decrement},
    {kA11yScrollIntoView, "scroll-into-view", A11yBridgeAction::ScrollIntoView},
    {kA11yScrollUp, "scroll-up", A11yBridgeAction::ScrollUp},
    {kA11yScrollDown, "scroll-down", A11yBridgeAction::ScrollDown},
    {kA11yScrollLeft, "scroll-left", A11yBridgeAction::ScrollLeft},
    {kA11yScrollRight, "scroll-right", A11yBridgeAction::ScrollRight},
};

// Names, counts and do_action must all index this same list, or a reader would trigger a different
// action from the one it was shown. The pointers lead into the constant table, so they outlive the
// node. A null node yields an empty list, which lets callers pass the result of node(id)
// unchecked.
std::vector<const ActionName*> actions_of(const A11yNode* n) {
  std::vector<const ActionName*> out;
  if (!n) return out;
  for (const ActionName& a : kActions)
    if (n->actions & a.bit) out.push_back(&a);
  return out;
}

}  // namespace

bool atspi_is_text_input(A11yRole r) {
  return r == A11yRole::TextInput || r == A11yRole::MultilineTextInput || r == A11yRole::SearchInput ||
         r == A11yRole::PasswordInput;
}


namespace {

bool is_text_input(A11yRole r) { return atspi_is_text_input(r); }

// The node's name as a reader says it: its label, else a label node's text.
std::string name_of(const A11yNode& n) { return n.label ? *n.label : (n.role == A11yRole::Label && n.value ? *n.value : ""); }

// State 25 sets bit 25 of words[0]; state 43 sets bit 11 of words[1]. The caller supplies at least
// two words, as nothing is resized here.
void set_bit(std::vector<uint32_t>& words, uint32_t state) { words[state / 32] |= 1u << (state % 32); }

}  // namespace

// The application object is registered right here, before embed can name it to the registry, so a
// call that follows the embedding finds it. Until then the desktop reference is the null path with
// an empty bus name.
AtspiServer::AtspiServer(sdbus::IConnection& bus, std::string app_name, std::shared_ptr<A11yPending> pending)
    : bus_(bus), app_name_(std::move(app_name)), pending_(std::move(pending)), desktop_("", sdbus::ObjectPath(kNullPath)) {
  serve_application();
}

AtspiServer::~AtspiServer() = default;

// The path depends on the id alone: node 42 is always the prefix followed by 42, so a reader's
// reference stays good for as long as the node keeps its id and stays in the tree.
std::string AtspiServer::path_of(uint64_t id) const { return kPathPrefix + std::to_string(id); }

// Does not check that the id is in nodes_; callers that list nodes filter first, so that readers
// are not handed a path nobody serves.
AtspiRef AtspiServer::ref_of(uint64_t id) const {
  return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(path_of(id)));
}

// Parent 0 marks the window's root, whose parent on the bus is the application object. An id that
// is not in nodes_ gets the same answer.
AtspiRef AtspiServer::parent_ref(uint64_t id) const {
  auto it = nodes_.find(id);
  if (it == nodes_.end() || it->second.parent == 0) return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kAtspiRootPath));
  return ref_of(it->second.parent);
}

// Returns null for an id that is not served. The pointer must not be kept across apply or
// drop_nodes, which replace and erase entries.
const A11yNode* AtspiServer::node(uint64_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second.node;
}

void AtspiServer::serve_application() {
  app_ = sdbus::createObject(bus_, kAtspiRootPath);
  sdbus::IObject& o = *app_;
  // The application has either no child or one, the window's root, depending on whether a tree has
  // arrived. Count, list and index lookups all go through this, so they agree with each other.
  auto window_children = [this] {
    std::vector<AtspiRef> out;
    if (nodes_.count(kA11yRootId)) out.push_back(ref_of(kA11yRootId));
    return out;
  };
  o.registerProperty("Name").onInterface(kAccessible).withGetter([this] { return app_name_; });
  o.registerProperty("Description").onInterface(kAccessible).withGetter([] { return std::string(); });
  o.registerProperty("Parent").onInterface(kAccessible).withGetter([this] { return desktop_; });
  o.registerProperty("ChildCount").onInterface(kAccessible).withGetter([window_children] {
    return int32_t(window_children().size());
  });
  o.registerProperty("Locale").onInterface(kAccessible).withGetter([] { return std::string(""); });
  o.registerProperty("AccessibleId").onInterface(kAccessible).withGetter([] { return std::string(""); });
  o.registerMethod("GetChildren").onInterface(kAccessible).withOutputParamNames("children").implementedAs(window_children);
  o.registerMethod("GetChildAtIndex")
      .onInterface(kAccessible)
      .withInputParamNames("index")
      .withOutputParamNames("child")
      .implementedAs([this, window_children](int32_t i) {
        auto c = window_children();
        // The sign is tested before the cast: size_t(-1) would be a huge number, and the second
        // test alone would carry the whole burden of refusing it.
        if (i < 0 || size_t(i) >= c.size()) return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kNullPath));
        return c[size_t(i)];
      });
  o.registerMethod("GetIndexInParent").onInterface(kAccessible).implementedAs([] { return int32_t(-1); });
  o.registerMethod("GetRelationSet").onInterface(kAccessible).implementedAs([] {
    return std::vector<sdbus::Struct<uint32_t, std::vector<AtspiRef>>>{};
  });
  o.registerMethod("GetRole").onInterface(kAccessible).implementedAs([] { return kRoleApplication; });
  o.registerMethod("GetRoleName").onInterface(kAccessible).implementedAs([] { return std::string("application"); });
  o.registerMethod("GetLocalizedRoleName").onInterface(kAccessible).implementedAs([] { return std::string("application"); });
  o.registerMethod("GetState").onInterface(kAccessible).implementedAs([] { return std::vector<uint32_t>{0, 0}; });
  o.registerMethod("GetAttributes").onInterface(kAccessible).implementedAs([] {
    return std::map<std::string, std::string>{{"toolkit", "Zarn"}};
  });
  o.registerMethod("GetApplication").onInterface(kAccessible).implementedAs([this] {
    return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kAtspiRootPath));
  });
  o.registerMethod("GetInterfaces").onInterface(kAccessible).implementedAs([] {
    return std::vector<std::string>{kAccessible, kApplication};
  });
  o.registerProperty("ToolkitName").onInterface(kApplication).withGetter([] { return a11y_tree_info().toolkit_name; });
  o.registerProperty("Version").onInterface(kApplication).withGetter([] { return a11y_tree_info().toolkit_version; });
  o.registerProperty("AtspiVersion").onInterface(kApplication).withGetter([] { return std::string("2.1"); });
  // The id is stored as written and handed back as is; nothing else here depends on it.
  o.registerProperty("Id")
      .onInterface(kApplication)
      .withGetter([this] { return app_id_; })
      .withSetter([this](const int32_t& id) { app_id_ = id; });
  o.registerMethod("GetLocale").onInterface(kApplication).implementedAs([](uint32_t) { return std::string(""); });
  o.registerMethod("GetApplicationBusAddress").onInterface(kApplication).implementedAs([] { return std::string(""); });
  // The only event emit sends from the application object, for the window's root coming and going.
  // It has to be declared before finishRegistration, which closes the object's set of members.
  o.registerSignal("ChildrenChanged").onInterface(kObjectEvent).withParameters<std::string, int32_t, int32_t, sdbus::Variant,
                                                                               std::map<std::string, sdbus::Variant>>();
  o.finishRegistration();
}

// Offers the application object to the registry and keeps the reference it answers with as the
// application's parent. A bus error comes back as a Status instead of an exception, and the caller
// can simply call again later, as nothing but desktop_ is written.
Status AtspiServer::embed() {
  try {
    auto registry = sdbus::createProxy(bus_, "org.a11y.atspi.Registry", kAtspiRootPath);
    AtspiRef self(bus_.getUniqueName(), sdbus::ObjectPath(kAtspiRootPath));
    registry->callMethod("Embed").onInterface("org.a11y.atspi.Socket").withArguments(self).storeResultsTo(desktop_);
  } catch (const sdbus::Error& e) {
    return error(bus_error_text(e));
  }
  return {};
}

// Works out the whole set afresh at each call from the node, the window facts and focus_. apply
// relies on this: it calls once before and once after the change and compares the words. An id
// that is not served has no states at all, in two zero words.
std::vector<uint32_t> AtspiServer::states_of(uint64_t id) const {
  std::vector<uint32_t> w{0, 0};
  const A11yNode* n = node(id);
  if (!n) return w;
  if (window_shown_) set_bit(w, kVisible);
  if (showing(id)) set_bit(w, kShowing);
  if (!(n->flags & kA11yDisabled)) {
    set_bit(w, kEnabled);
    set_bit(w, kSensitive);
  }
  // The window root reports activity, and the other nodes report focus. When focus_ is the root
  // itself, no node carries the focused state; apply follows the same rule when it sends focus
  // events.
  if (id == kA11yRootId && window_focused_) set_bit(w, kActive);
  if (n->actions & kA11yFocus) set_bit(w, kFocusable);
  if (id == focus_ && id != kA11yRootId) set_bit(w, kFocused);
  // The optional fields carry two facts each: being present says the node can be toggled, expanded
  // or selected, and the value says whether it is. An unchecked box is therefore checkable without
  // checked, which differs from a node that has no toggle.
  if (n->toggled) {
    set_bit(w, kCheckable);
    if (*n->toggled == A11yToggled::True) set_bit(w, kChecked);
    if (*n->toggled == A11yToggled::Mixed) set_bit(w, kIndeterminate);
  }
  if (n->expanded) {
    set_bit(w, kExpandable);
    set_bit(w, *n->expanded ? kExpanded : kCollapsed);
  }
  if (n->selected) {
    set_bit(w, kSelectable);
    if (*n->selected) set_bit(w, kSelected);
  }
  if (n->flags & kA11yModal) set_bit(w, kModal);
  if (n->flags & kA11yBusy) set_bit(w, kBusy);
  if (n->flags & kA11yReadOnly) set_bit(w, kReadOnly);
  if (n->role == A11yRole::DefaultButton) set_bit(w, kIsDefault);
  if (is_text_input(n->role)) {
    // A read-only input keeps its line state and the read-only state but is not editable.
    if (!(n->flags & kA11yReadOnly)) set_bit(w, kEditable);
    set_bit(w, n->role == A11yRole::MultilineTextInput ? kMultiLine : kSingleLine);
  }
  return w;
}

// Bounds are logical pixels in the window, before the translations of the scroll viewports
// above them; readers want physical pixels on screen, in the window or in the parent.
std::array<int32_t, 4> AtspiServer::extents_of(uint64_t id, uint32_t coords) const {
  // Bounds are two corners, not a corner and a size. With bounds 10,20,110,50, a viewport above
  // translated by -15 in y, scale 2 and the window's inner corner at 100,50, the window answer is
  // 20,10 with size 200 by 60, and the screen answer is 120,60 with the same size.
  const A11yNode* n = node(id);
  if (!n || !n->bounds) return {0, 0, 0, 0};
  // Sums the translations from the node itself up to, but not including, the root; only elements 4
  // and 5 of a transform are used. The walk has no step limit and ends because apply builds parent
  // links without cycles.
  auto moved = [&](uint64_t from) {
    double dx = 0, dy = 0;
    for (auto it = nodes_.find(from); it != nodes_.end() && it->first != kA11yRootId;
         it = nodes_.find(it->second.parent)) {
      // A node's transform moves its own bounds too (a scroll viewport's are scrolled with
      // its content); the root's is the scale, applied below.
      if (it->second.node.transform) {
        dx += (*it->second.node.transform)[4];
        dy += (*it->second.node.transform)[5];
      }
      if (it->second.parent == 0) break;
    }
    return std::array<double, 2>{dx, dy};
  };
  const auto [dx, dy] = moved(id);
  const auto& b = *n->bounds;
  double x = (b[0] + dx) * scale_, y = (b[1] + dy) * scale_;
  const double w = (b[2] - b[0]) * scale_, h = (b[3] - b[1]) * scale_;
  // 0 means screen and 2 means relative to the parent; any other value leaves window coordinates,
  // which is what the calls with 1 in this code rely on.
  if (coords == 0) {
    x += inner_[0];
    y += inner_[1];
  } else if (coords == 2) {
    auto it = nodes_.find(id);
    if (it != nodes_.end() && it->second.parent != 0) {
      // Asks for the parent in window coordinates, so the recursion goes one level deep and no
      // further. A parent without bounds answers zeros, and the position then stays relative to
      // the window.
      const auto p = extents_of(it->second.parent, 1);
      x -= p[0];
      y -= p[1];
    }
  }
  return {int32_t(std::lround(x)), int32_t(std::lround(y)), int32_t(std::lround(w)), int32_t(std::lround(h))};
}

// A node shows when the window does, it has bounds, and it overlaps each clipping ancestor taken
// one by one. Nodes that do not clip are passed over, since content may reach outside them.
bool AtspiServer::showing(uint64_t id) const {
  const A11yNode* n = node(id);
  if (!window_shown_ || !n || !n->bounds) return false;
  const auto e = extents_of(id, 1);
  size_t depth = 0;
  for (auto it = nodes_.find(id); it != nodes_.end() && it->second.parent != 0 && depth < nodes_.size(); ++depth) {
    const uint64_t p = it->second.parent;
    it = nodes_.find(p);
    if (it == nodes_.end()) break;
    if (!(it->second.node.flags & kA11yClips)) continue;
    const auto c = extents_of(p, 1);
    // Edges that only touch do not overlap: with a clip covering y from 0 to 100, a node starting
    // at y 100 is hidden and one starting at 99 shows.
    if (e[0] >= c[0] + c[2] || e[1] >= c[1] + c[3] || e[0] + e[2] <= c[0] || e[1] + e[3] <= c[1]) return false;
  }
  return true;
}

// Descends from id to the deepest showing descendant under the point, and gives nothing when no
// child holds it, even if id itself does. Each step commits to the topmost matching child and
// never goes back to try its siblings.
std::optional<uint64_t> AtspiServer::node_at(uint64_t id, int32_t x, int32_t y, uint32_t coords) const {
  if (!window_shown_) return std::nullopt;
  // The point in window coordinates, where extents_of(…, 1) answers.
  if (coords == 0) {
    x -= inner_[0];
    y -= inner_[1];
  } else if (coords == 2) {
    if (auto it = nodes_.find(id); it != nodes_.end() && it->second.parent != 0) {
      const auto p = extents_of(it->second.parent, 1);
      x += p[0];
      y += p[1];
    }
  }
  auto holds = [&](uint64_t c) {
    const auto e = extents_of(c, 1);
    // The right and bottom edges are left out, so a point on the border between two adjacent nodes
    // belongs to just one of them, and a node of zero width or height holds no point.
    return x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3];
  };
  std::optional<uint64_t> found;
  uint64_t at = id;
  for (size_t depth = 0; depth <= nodes_.size(); ++depth) {
    const A11yNode* n = node(at);
    if (!n) break;
    std::optional<uint64_t> next;
    // Later children paint above earlier ones; a line of text is read through its element, and
    // a control that clicks answers for the text and pictures it is made of.
    const bool control = (n->actions & kA11yClick) != 0;
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) {
      const A11yNode* cn = node(*c);
      // Inside a clickable node, a child without actions is skipped, so a point on a button's text
      // answers the button. A child with actions of its own is still found there.
      if (!cn || cn->role == A11yRole::TextRun || (control && cn->actions == 0) || !showing(*c) || !holds(*c)) continue;
      next = *c;
      break;
    }
    if (!next) break;
    found = at = *next;
  }
  return found;
}

// The index counts the node's own actions as they are now, so it may mean another action after an
// update. True says that the request was handed to pending_, not that the window has carried it
// out. Unknown nodes have an empty list and refuse every index.
bool AtspiServer::do_action(uint64_t id, int32_t index) {
  const auto acts = actions_of(node(id));
  if (index < 0 || size_t(index) >= acts.size()) return false;
  a11y_bridge_request(*pending_, A11yBridgeRequest{acts[size_t(index)]->action, id, std::monostate{}});
  return true;
}

// For requests that carry data. Unlike do_action it does not look the node up, so the id and
// action are passed on as the caller gave them.
void AtspiServer::request(uint64_t id, A11yBridgeAction action, A11yRequestData data) {
  a11y_bridge_request(*pending_, A11yBridgeRequest{action, id, std::move(data)});
}

// The callbacks capture the id and look the node up each time, never holding on to first, which
// the caller moves into nodes_ right after this returns. That is also why each of them copes with
// a node that is not found: the object exists before its entry does.
std::unique_ptr<sdbus::IObject> AtspiServer::serve_node(uint64_t id, const A11yNode& first) {
  auto obj = sdbus::createObject(bus_, path_of(id));
  sdbus::IObject& o = *obj;
  auto children = [this, id] {
    // A child id may name a node that is not served, so only those in nodes_ are listed, and
    // ChildCount and GetChildAtIndex count the same way.
    std::vector<AtspiRef> out;
    if (const A11yNode* n = node(id))
      for (uint64_t c : n->children)
        if (nodes_.count(c)) out.push_back(ref_of(c));
    return out;
  };
  o.registerProperty("Name").onInterface(kAccessible).withGetter([this, id] {
    const A11yNode* n = node(id);
    return n ? name_of(*n) : std::string();
  });
  o.registerProperty("Description").onInterface(kAccessible).withGetter([this, id] {
    const A11yNode* n = node(id);
    return n && n->description ? *n->description : std::string();
  });
  o.registerProperty("Parent").onInterface(kAccessible).withGetter([this, id] { return parent_ref(id); });
  o.registerProperty("ChildCount").onInterface(kAccessible).withGetter([children] { return int32_t(children().size()); });
  o.registerProperty("Locale").onInterface(kAccessible).withGetter([] { return std::string(""); });
  o.registerProperty("AccessibleId").onInterface(kAccessible).withGetter([this, id] {
    const A11yNode* n = node(id);
    return n && n->author_id ? *n->author_id : std::string();
  });
  o.registerMethod("GetChildren").onInterface(kAccessible).withOutputParamNames("children").implementedAs(children);
  o.registerMethod("GetChildAtIndex")
      .onInterface(kAccessible)
      .withInputParamNames("index")
      .withOutputParamNames("child")
      .implementedAs([this, children](int32_t i) {
        auto c = children();
        if (i < 0 || size_t(i) >= c.size()) return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kNullPath));
        return c[size_t(i)];
      });
  o.registerMethod("GetIndexInParent").onInterface(kAccessible).implementedAs([this, id] {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return int32_t(-1);
    if (it->second.parent == 0) return int32_t(0);
    const A11yNode* p = node(it->second.parent);
    if (!p) return int32_t(-1);
    int32_t k = 0;
    // Counts only served siblings, to match GetChildren: with children 5, 6, 7 where 6 is not
    // served, 7 has index 1. The root answers 0, its place in the application's list.
    for (uint64_t c : p->children) {
      if (c == id) return k;
      if (nodes_.count(c)) ++k;
    }
    return int32_t(-1);
  });
  o.registerMethod("GetRelationSet").onInterface(kAccessible).implementedAs([this, id] { return relations_of(id); });
  o.registerMethod("GetRole").onInterface(kAccessible).implementedAs([this, id] {
    const A11yNode* n = node(id);
    return n ? a11y_role_atspi(n->role) : uint32_t(0);
  });
  auto role_name = [this, id] {
    const A11yNode* n = node(id);
    std::string w(n ? a11y_role_word(n->role) : "unknown");
    std::replace(w.begin(), w.end(), '-', ' ');
    return w;
  };
  o.registerMethod("GetRoleName").onInterface(kAccessible).implementedAs(role_name);
  o.registerMethod("GetLocalizedRoleName").onInterface(kAccessible).implementedAs(role_name);
  o.registerMethod("GetState").onInterface(kAccessible).implementedAs([this, id] { return states_of(id); });
  o.registerMethod("GetAttributes").onInterface(kAccessible).implementedAs([this, id] {
    std::map<std::string, std::string> a{{"toolkit", "Zarn"}};
    const A11yNode* n = node(id);
    if (n && n->author_id) a["id"] = *n->author_id;
    // Readers follow a live region by these; the status node is the window's own.
    if (n && n->live) {
      const char* politeness = *n->live == A11yLive::Assertive ? "assertive" : "polite";
      a["live"] = politeness;
      a["container-live"] = politeness;
    }
    return a;
  });
  o.registerMethod("GetApplication").onInterface(kAccessible).implementedAs([this] {
    return AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kAtspiRootPath));
  });
  // What the node is decides, once, which of Text, Value and EditableText it serves.
  std::vector<std::string> interfaces{kAccessible, kComponent, kAction};
  // Roles decide this even when the content is still empty, since a value may arrive in a later
  // update while the object's interfaces are already settled. A numeric value makes a node
  // value-like whatever its role.
  const bool text_like = first.role == A11yRole::Label || first.role == A11yRole::Paragraph ||
                         first.role == A11yRole::Heading || is_text_input(first.role);
  const bool value_like = first.numeric_value || first.role == A11yRole::Slider || first.role == A11yRole::SpinButton ||
                          first.role == A11yRole::Meter || first.role == A11yRole::ProgressIndicator;
  if (text_like) {
    interfaces.push_back("org.a11y.atspi.Text");
    serve_text(o, id);
  }
  if (is_text_input(first.role)) {
    interfaces.push_back("org.a11y.atspi.EditableText");
    serve_editable(o, id);
  }
  if (value_like) {
    interfaces.push_back("org.a11y.atspi.Value");
    serve_value(o, id);
  }
  // The list is copied into the callback here, so interfaces must be added above this line to be
  // reported. The members they stand for have to be registered before finishRegistration.
  o.registerMethod("GetInterfaces").onInterface(kAccessible).implementedAs([interfaces] { return interfaces; });

  o.registerMethod("GetExtents").onInterface(kComponent).implementedAs([this, id](uint32_t coords) {
    const auto e = extents_of(id, coords);
    return sdbus::Struct<int32_t, int32_t, int32_t, int32_t>(e[0], e[1], e[2], e[3]);
  });
  o.registerMethod("GetPosition").onInterface(kComponent).implementedAs([this, id](uint32_t coords) {
    const auto e = extents_of(id, coords);
    return std::make_tuple(e[0], e[1]);
  });
  o.registerMethod("GetSize").onInterface(kComponent).implementedAs([this, id] {
    const auto e = extents_of(id, 1);
    return std::make_tuple(e[2], e[3]);
  });
  o.registerMethod("Contains").onInterface(kComponent).implementedAs([this, id](int32_t x, int32_t y, uint32_t coords) {
    const auto e = extents_of(id, coords);
    return x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3];
  });
  o.registerMethod("GetAccessibleAtPoint").onInterface(kComponent).implementedAs([this, id](int32_t x, int32_t y, uint32_t coords) {
    const std::optional<uint64_t> at = node_at(id, x, y, coords);
    return at ? ref_of(*at) : AtspiRef(bus_.getUniqueName(), sdbus::ObjectPath(kNullPath));
  });
  o.registerMethod("GetLayer").onInterface(kComponent).implementedAs([id] { return uint32_t(id == kA11yRootId ? 7 : 3); });
  o.registerMethod("GetMDIZOrder").onInterface(kComponent).implementedAs([] { return int16_t(0); });
  o.registerMethod("GetAlpha").onInterface(kComponent).implementedAs([] { return 1.0; });
  // Finds the focus action's index in the node's own list and goes the same way as DoAction; a
  // node that cannot take focus answers false and nothing is requested.
  o.registerMethod("GrabFocus").onInterface(kComponent).implementedAs([this, id] {
    const auto acts = actions_of(node(id));
    for (size_t k = 0; k < acts.size(); ++k)
      if (acts[k]->bit == kA11yFocus) return do_action(id, int32_t(k));
    return false;
  });

  o.registerProperty("NActions").onInterface(kAction).withGetter([this, id] { return int32_t(actions_of(node(id)).size()); });
  auto action_name = [this, id](int32_t i) {
    const auto acts = actions_of(node(id));
    return i >= 0 && size_t(i) < acts.size() ? std::string(acts[size_t(i)]->name) : std::string();
  };
  o.registerMethod("GetName").onInterface(kAction).implementedAs(action_name);
  o.registerMethod("GetLocalizedName").onInterface(kAction).implementedAs(action_name);
  o.registerMethod("GetDescription").onInterface(kAction).implementedAs([](int32_t) { return std::string(); });
  o.registerMethod("GetKeyBinding").onInterface(kAction).implementedAs([this, id](int32_t) {
    const A11yNode* n = node(id);
    return n && n->shortcut ? *n->shortcut : std::string();
  });
  o.registerMethod("GetActions").onInterface(kAction).implementedAs([this, id] {
    std::vector<sdbus::Struct<std::string, std::string, std::string>> out;
    for (const ActionName* a : actions_of(node(id))) out.emplace_back(a->name, "", "");
    return out;
  });
  o.registerMethod("DoAction").onInterface(kAction).implementedAs([this, id](int32_t i) {
    return bus_guard([&] { return do_action(id, i); });
  });

  // These signals share one signature, the one emit sends: a detail string, two integers, a
  // variant and a map. A new event needs its member added here before emit can send it from a
  // node.
  for (const char* member :
       {"StateChanged", "ChildrenChanged", "PropertyChange", "BoundsChanged", "TextChanged", "TextCaretMoved",
        "TextSelectionChanged", "Announcement"})
    o.registerSignal(member)
        .onInterface(kObjectEvent)
        .withParameters<std::string, int32_t, int32_t, sdbus::Variant, std::map<std::string, sdbus::Variant>>();
  o.registerSignal("Focus")
      .onInterface(kFocusEvent)
      .withParameters<std::string, int32_t, int32_t, sdbus::Variant, std::map<std::string, sdbus::Variant>>();
  o.finishRegistration();
  return obj;
}

// Id 0 means the application object. An id that is not served is silently skipped, which lets the
// window facts be set before the first tree arrives.
void AtspiServer::emit(uint64_t id, const char* iface, const char* member, const std::string& detail, int32_t d1,
                       int32_t d2, sdbus::Variant data) {
  auto it = nodes_.find(id);
  sdbus::IObject* o = id == 0 ? app_.get() : it != nodes_.end() ? it->second.object.get() : nullptr;
  if (!o) return;
  try {
    o->emitSignal(member).onInterface(iface).withArguments(detail, d1, d2, data, std::map<std::string, sdbus::Variant>{});
  } catch (...) {
    // A reader that misses an event asks again.
  }
}

// Runs in a fixed order: record the old view, replace nodes, rebuild parents, tell of removals,
// erase, then send the remaining events. Those last events go out once the new tree is in place,
// so a reader that asks back on hearing one gets the new answers.
void AtspiServer::apply(A11yTreeUpdate u) {
  std::vector<uint64_t> renamed, moved;
  std::vector<std::pair<uint64_t, std::string>> retexted;  // with the text before
  std::vector<std::pair<uint64_t, std::vector<uint32_t>>> states;  // with the states before
  // What readers knew before the update: the children each changed node listed on the bus, and
  // the text selections, counted in characters of the text as it was.
  auto on_bus = [this](const std::vector<uint64_t>& ids) {
    std::vector<uint64_t> out;
    for (uint64_t c : ids)
      if (nodes_.count(c)) out.push_back(c);
    return out;
  };
  std::vector<std::pair<uint64_t, std::vector<uint64_t>>> listed;
  std::vector<std::pair<uint64_t, std::optional<std::array<int32_t, 2>>>> selections;
  // Needs a pass of its own before anything is replaced: states_of walks up through the ancestors,
  // so a viewport already replaced in the same update would distort the old showing state of its
  // children.
  for (const auto& [id, n] : u.nodes) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) continue;
    if (it->second.node.children != n.children) listed.emplace_back(id, on_bus(it->second.node.children));
    if (it->second.node.text_selection || n.text_selection) selections.emplace_back(id, selection_of(id));
    states.emplace_back(id, states_of(id));
  }
  const bool had_window = nodes_.count(kA11yRootId) != 0;
  for (auto& [id, n] : u.nodes) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) {
      Entry e;
      e.node = std::move(n);
      try {
        // A node the bus refuses is left out of nodes_ while the rest of the update goes on. The
        // lists filter it out, and whatever is reachable only through it is dropped below.
        e.object = serve_node(id, e.node);
      } catch (const sdbus::Error&) {
        continue;
      }
      nodes_.emplace(id, std::move(e));
      continue;
    }
    // The comparisons need both versions, so they come before the move that overwrites the old
    // node. The entry keeps its bus object, and readers' references stay valid.
    if (name_of(it->second.node) != name_of(n)) renamed.push_back(id);
    if (it->second.node.value != n.value) retexted.push_back({id, it->second.node.value.value_or("")});
    if (it->second.node.bounds != n.bounds) moved.push_back(id);
    it->second.node = std::move(n);
  }
  // Parents from the children lists; what the root no longer reaches is gone.
  std::unordered_set<uint64_t> reached;
  std::vector<uint64_t> todo;
  // Without a root nothing is reached, and every node is erased below.
  if (nodes_.count(kA11yRootId)) {
    nodes_[kA11yRootId].parent = 0;
    todo.push_back(kA11yRootId);
  }
  while (!todo.empty()) {
    const uint64_t id = todo.back();
    todo.pop_back();
    // A node listed by two parents can be pushed twice; only its first visit counts, and its
    // parent is the last one that listed it before then. As a parent is visited before its child
    // takes it, the links form no cycle.
    if (!reached.insert(id).second) continue;
    for (uint64_t c : nodes_[id].node.children) {
      auto it = nodes_.find(c);
      if (it == nodes_.end() || reached.count(c)) continue;
      it->second.parent = id;
      todo.push_back(c);
    }
  }
  // A child that leaves is named while readers can still ask for it; a parent that goes itself
  // says nothing. Each index is the child's place in the list as the events so far left it.
  for (auto& [id, before] : listed) {
    if (!reached.count(id)) {
      before.clear();
      continue;
    }
    const std::vector<uint64_t>& now = nodes_[id].node.children;
    // k stays put after a removal because the next child has slid into that place. When 5 and 6
    // leave the list 5, 6, 7, both events carry index 0.
    for (size_t k = 0; k < before.size();) {
      const uint64_t c = before[k];
      if (reached.count(c) && std::find(now.begin(), now.end(), c) != now.end()) {
        ++k;
        continue;
      }
      emit(id, kObjectEvent, "ChildrenChanged", "remove", int32_t(k), 0, sdbus::Variant(ref_of(c)));
      before.erase(before.begin() + std::ptrdiff_t(k));
    }
  }
  // Erasing an entry also destroys its bus object, so this waits until the removal events have
  // named the children. Queries for these ids fail from here on.
  std::erase_if(nodes_, [&](const auto& kv) { return !reached.count(kv.first); });
  const uint64_t old_focus = std::exchange(focus_, u.focus);

  // The root has no parent node whose list could change, so its arrival is told from the
  // application object.
  if (!had_window && nodes_.count(kA11yRootId))
    emit(0, kObjectEvent, "ChildrenChanged", "add", 0, 0, sdbus::Variant(ref_of(kA11yRootId)));
  // What is left of each old list after the removals is grown step by step into the new one: from
  // 5, 7 to 5, 6, 7 sends one add at index 1. Nodes new in this update are not in listed, so a new
  // subtree is told by its top node alone.
  for (auto& [id, running] : listed) {
    if (!nodes_.count(id)) continue;
    const std::vector<uint64_t> now = on_bus(nodes_[id].node.children);
    for (size_t k = 0; k < now.size(); ++k) {
      if (std::find(running.begin(), running.end(), now[k]) != running.end()) continue;
      emit(id, kObjectEvent, "ChildrenChanged", "add", int32_t(k), 0, sdbus::Variant(ref_of(now[k])));
      running.insert(running.begin() + std::ptrdiff_t(std::min(k, running.size())), now[k]);
    }
  }
  for (uint64_t id : renamed) {
    const A11yNode* n = node(id);
    if (!n) continue;
    emit(id, kObjectEvent, "PropertyChange", "accessible-name", 0, 0, sdbus::Variant(name_of(*n)));
    if (id == kA11yStatusId) announce(*n);
  }
  // A changed text reads as the old one deleted and the new one inserted, in characters.
  auto chars = [](const std::string& t) {
    // Counts the UTF-8 bytes that start a character by leaving out continuation bytes, so a
    // two-byte é counts as one.
    return int32_t(std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  for (const auto& [id, old_text] : retexted) {
    const A11yNode* n = node(id);
    if (!n || !n->value) continue;
    if (!old_text.empty()) emit(id, kObjectEvent, "TextChanged", "delete", 0, chars(old_text), sdbus::Variant(old_text));
    if (!n->value->empty()) emit(id, kObjectEvent, "TextChanged", "insert", 0, chars(*n->value), sdbus::Variant(*n->value));
  }
  // The caret and the selected range, after the text they count in.
  auto range = [](const std::optional<std::array<int32_t, 2>>& s) -> std::optional<std::pair<int32_t, int32_t>> {
    if (!s || (*s)[0] == (*s)[1]) return std::nullopt;
    return std::minmax((*s)[0], (*s)[1]);
  };
  for (const auto& [id, before] : selections) {
    if (!nodes_.count(id)) continue;
    const std::optional<std::array<int32_t, 2>> now = selection_of(id);
    if (!now) continue;
    if (!before || (*before)[1] != (*now)[1])
      emit(id, kObjectEvent, "TextCaretMoved", "", (*now)[1], 0, sdbus::Variant(int32_t(0)));
    if (range(before) != range(now)) emit(id, kObjectEvent, "TextSelectionChanged", "", 0, 0, sdbus::Variant(int32_t(0)));
  }
  for (uint64_t id : moved) {
    if (!nodes_.count(id)) continue;
    const auto e = extents_of(id, 0);
    emit(id, kObjectEvent, "BoundsChanged", "", 0, 0,
         sdbus::Variant(sdbus::Struct<int32_t, int32_t, int32_t, int32_t>(e[0], e[1], e[2], e[3])));
  }
  for (const auto& [id, a] : states) {
    if (!nodes_.count(id)) continue;
    const std::vector<uint32_t> b = states_of(id);
    // Only states in this table are told here. Focus is missing on purpose of the code below,
    // which sends it from the change of focus_ because it concerns two nodes at once.
    static const std::map<uint32_t, const char*> kNames = {
        {kChecked, "checked"},   {kEnabled, "enabled"}, {kSensitive, "sensitive"},         {kExpanded, "expanded"},
        {kSelected, "selected"}, {kShowing, "showing"}, {kIndeterminate, "indeterminate"}};
    for (const auto& [s, name] : kNames) {
      const bool was = a[s / 32] >> (s % 32) & 1, is = b[s / 32] >> (s % 32) & 1;
      if (was != is) emit(id, kObjectEvent, "StateChanged", name, is ? 1 : 0, 0, sdbus::Variant(int32_t(0)));
    }
  }
  if (old_focus != focus_) {
    // The old node is told first, and only if it is still served. The root gets no focused event
    // of its own, in line with states_of.
    if (nodes_.count(old_focus)) emit(old_focus, kObjectEvent, "StateChanged", "focused", 0, 0, sdbus::Variant(int32_t(0)));
    if (focus_ != kA11yRootId && nodes_.count(focus_)) {
      emit(focus_, kObjectEvent, "StateChanged", "focused", 1, 0, sdbus::Variant(int32_t(0)));
      emit(focus_, kFocusEvent, "Focus", "", 0, 0, sdbus::Variant(int32_t(0)));
    }
  }
}

// Gives both directions of each link, though nodes store only one. If input 13 has labelled_by 12,
// then 13 reports being labelled by 12, and 12 reports being the label for 13. Empty relations are
// left out.
std::vector<AtspiRelation> AtspiServer::relations_of(uint64_t id) const {
  std::vector<AtspiRelation> out;
  const A11yNode* n = node(id);
  if (!n) return out;
  auto add = [&](uint32_t type, std::vector<AtspiRef> targets) {
    if (!targets.empty()) out.emplace_back(type, std::move(targets));
  };
  auto one = [&](const std::optional<uint64_t>& target) {
    std::vector<AtspiRef> r;
    if (target && *target != id && nodes_.count(*target)) r.push_back(ref_of(*target));
    return r;
  };
  // The other way round: the nodes this one names or describes.
  auto named_by_this = [&](std::optional<uint64_t> A11yNode::*field) {
    std::vector<AtspiRef> r;
    for (const auto& [other, e] : nodes_)
      if (other != id && e.node.*field == id) r.push_back(ref_of(other));
    return r;
  };
  add(kRelationLabelledBy, one(n->labelled_by));
  add(kRelationDescribedBy, one(n->described_by));
  add(kRelationLabelFor, named_by_this(&A11yNode::labelled_by));
  add(kRelationDescriptionFor, named_by_this(&A11yNode::described_by));
  return out;
}

// A new status label is said at once by readers that take announcements; the zero-width space
// that keeps repeated words apart is not part of what they say.
void AtspiServer::announce(const A11yNode& status) {
  if (!status.label) return;
  std::string words = *status.label;
  constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
  // The mark makes the same words a different name, which is what gets the node into apply's
  // renamed list a second time; it is cut off only from the spoken copy.
  if (words.ends_with(kZeroWidthSpace)) words.resize(words.size() - kZeroWidthSpace.size());
  const int32_t politeness = status.live == A11yLive::Assertive ? 2 : 1;
  emit(kA11yStatusId, kObjectEvent, "Announcement", "", politeness, 0, sdbus::Variant(words));
}

void AtspiServer::place(std::array<int32_t, 4> inner, float scale) {
  inner_ = inner;
  // Coordinates are multiplied by the scale, so zero, negative, infinite and NaN values fall back
  // to 1. NaN fails the first test, as it compares false with everything.
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
}

// Hiding the window takes the visible and showing states from every node, as states_of and showing
// read window_shown_, but only the root sends events. An unchanged value returns early, so
// repeating a fact is silent.
void AtspiServer::window_shown(bool shown) {
  if (shown == window_shown_) return;
  window_shown_ = shown;
  for (const char* state : {"showing", "visible"})
    emit(kA11yRootId, kObjectEvent, "StateChanged", state, shown ? 1 : 0, 0, sdbus::Variant(int32_t(0)));
}

void AtspiServer::drop_nodes() {
  // Has to come before the clear, while the root is still in nodes_. The application object itself
  // stays registered, ready for the next embed.
  if (nodes_.count(kA11yRootId)) emit(0, kObjectEvent, "ChildrenChanged", "remove", 0, 0, sdbus::Variant(ref_of(kA11yRootId)));
  nodes_.clear();
  // Focus and desktop go back to their starting values, so the next tree is compared with nothing
  // left from this one. With nodes_ empty, apply will announce the root as added again.
  focus_ = kA11yRootId;
  desktop_ = AtspiRef("", sdbus::ObjectPath(kNullPath));
}

void AtspiServer::window_focus(bool focused) {
  if (focused == window_focused_) return;
  // Stored even when no tree is there yet: emit then sends nothing, but states_of reports the root
  // as active once it arrives.
  window_focused_ = focused;
  emit(kA11yRootId, kObjectEvent, "StateChanged", "active", focused ? 1 : 0, 0, sdbus::Variant(int32_t(0)));
}

}  // namespace zarn
