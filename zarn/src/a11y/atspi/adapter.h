#pragma once
// A window's accessibility adapter: our own AT-SPI2 object server on the accessibility bus,
// served from a thread of its own. The UI thread only sends it tree updates and window facts;
// what assistive technologies ask of the window comes back through the window's pending record.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zarn-base/src/os_thread.h"
#include "zarn-base/src/poll_channel.h"
#include "zarn/src/a11y/node.h"
#include "zarn/src/a11y/pending.h"

namespace zarn {

struct A11yAdapterCommand {
  struct Place {
    std::array<int32_t, 4> inner{};
    float scale = 1;
  };
  struct Focus {
    bool focused = false;
  };
  struct Shown {
    bool shown = true;
  };
  std::variant<A11yTreeUpdate, Place, Focus, Shown> v;
};

class A11yAdapter {
 public:
  A11yAdapter() = default;
  A11yAdapter(A11yAdapter&&) noexcept = default;
  A11yAdapter& operator=(A11yAdapter&&) noexcept = default;
  ~A11yAdapter();

  // Hands over one update; the bridge keeps the nodes it does not replace.
  void update(A11yTreeUpdate u);
  // The window's inner rectangle on screen (x, y, width, height, physical px) and its scale.
  void window_place(std::array<int32_t, 4> inner, float scale);
  void window_focus(bool focused);
  void window_shown(bool shown);

  std::optional<PollSender<A11yAdapterCommand>> commands;
  std::optional<OsThread> thread;
};

// Starts the bridge's thread; it finds the accessibility bus through org.a11y.Bus on the session
// bus, serves the tree there and reports its activation through `pending`. A launcher that comes
// later, or a bus or registry that goes and comes back, is joined again. Fails only when the
// system refuses the thread or its channel; without a session bus the thread ends quietly.
Result<A11yAdapter> a11y_adapter_start(std::string app_name, std::shared_ptr<A11yPending> pending);

}  // namespace zarn
