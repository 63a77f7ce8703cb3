#pragma once
// The AT-SPI2 objects of one window on the accessibility bus, on the bridge's thread: the
// application at the root path, one object per node below it, and the events readers follow.
// Method calls and updates run one at a time in the bridge's loop, so the store needs no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/result.h"
#include "zarn/src/a11y/node.h"
#include "zarn/src/a11y/pending.h"

namespace zarn {

inline constexpr const char* kAtspiRootPath = "/org/a11y/atspi/accessible/root";

using AtspiRef = sdbus::Struct<std::string, sdbus::ObjectPath>;
using AtspiRelation = sdbus::Struct<uint32_t, std::vector<AtspiRef>>;

// Text inputs of every kind: they serve EditableText and read as single- or multi-line.
bool atspi_is_text_input(A11yRole r);

class AtspiServer {
 public:
  AtspiServer(sdbus::IConnection& bus, std::string app_name, std::shared_ptr<A11yPending> pending);
  ~AtspiServer();
  AtspiServer(const AtspiServer&) = delete;
  AtspiServer& operator=(const AtspiServer&) = delete;

  // Tells the registry the application is here.
  Status embed();
  void apply(A11yTreeUpdate u);
  void place(std::array<int32_t, 4> inner, float scale);
  void window_focus(bool focused);
  // While the window is hidden nothing of it is visible or showing.
  void window_shown(bool shown);
  // The registry went away: readers lost every object, and the next embed starts afresh.
  void drop_nodes();

 private:
  struct Entry {
    A11yNode node;
    uint64_t parent = 0;  // 0: the application
    std::unique_ptr<sdbus::IObject> object;
  };

  std::string path_of(uint64_t id) const;
  AtspiRef ref_of(uint64_t id) const;
  AtspiRef parent_ref(uint64_t id) const;
  void serve_application();
  std::unique_ptr<sdbus::IObject> serve_node(uint64_t id, const A11yNode& first);
  // Text and Value, for nodes that read as text or as a value (server_text.cpp).
  void serve_text(sdbus::IObject& o, uint64_t id);
  void serve_value(sdbus::IObject& o, uint64_t id);
  void serve_editable(sdbus::IObject& o, uint64_t id);
  void request(uint64_t id, A11yBridgeAction action, A11yRequestData data);
  std::vector<uint32_t> states_of(uint64_t id) const;
  std::vector<AtspiRelation> relations_of(uint64_t id) const;
  void announce(const A11yNode& status);
  std::array<int32_t, 4> extents_of(uint64_t id, uint32_t coords) const;
  // On screen: the window shows, the node has bounds and no clipping ancestor hides it wholly.
  bool showing(uint64_t id) const;
  // The deepest node below `id` whose extents hold the point.
  std::optional<uint64_t> node_at(uint64_t id, int32_t x, int32_t y, uint32_t coords) const;
  // A text node's (anchor, caret) in characters, when it has a text selection (server_text.cpp).
  std::optional<std::array<int32_t, 2>> selection_of(uint64_t id) const;
  const A11yNode* node(uint64_t id) const;
  bool do_action(uint64_t id, int32_t index);
  void emit(uint64_t id, const char* iface, const char* member, const std::string& detail, int32_t d1, int32_t d2,
            sdbus::Variant data);

  sdbus::IConnection& bus_;
  std::string app_name_;
  std::shared_ptr<A11yPending> pending_;
  std::unique_ptr<sdbus::IObject> app_;
  AtspiRef desktop_;
  int32_t app_id_ = 0;
  std::unordered_map<uint64_t, Entry> nodes_;
  uint64_t focus_ = kA11yRootId;
  bool window_focused_ = false;
  bool window_shown_ = true;
  std::array<int32_t, 4> inner_{0, 0, 0, 0};
  float scale_ = 1;
};

}  // namespace zarn
