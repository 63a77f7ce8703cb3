#pragma once
// The native menu an application may give the framework: its items in an app-wide slot. No
// native menu is drawn on this platform: a windowed run reports a non-empty model once per model
// generation as unsupported, and tool and headless runs keep it as a simulated menu whose items a
// script picks, the action then running on the UI thread as a queued update.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/runtime/records/cx.h"

namespace zarn {

// Runs on the UI thread with the application's state.
using MenuAction = std::shared_ptr<const std::function<void(void* state, Cx&)>>;

struct MenuTitleText {
  std::string text;
};
struct MenuTitleOther {};  // a third state without text, carried unchanged
using MenuTitle = std::variant<std::monostate, MenuTitleText, MenuTitleOther>;

struct MenuFlags {
  bool enabled = true;
  bool separator = false;
  std::vector<uint8_t> more;  // carried unchanged
};

struct MenuItem {
  std::string id;
  std::string title;
  std::optional<std::string> extra;  // carried unchanged
  MenuTitle menu_title;
  MenuFlags flags;
  MenuAction action;
};

using MenuModel = std::vector<MenuItem>;

enum class NativeMenuMode : uint8_t { Platform = 0, Simulated = 1, Closed = 2 };

namespace menu_error {
struct Unsupported {};
struct AppNotRunning {};
struct OwnedElsewhere {};
struct InvalidMenu { std::string text; };
struct UnknownItem { std::string text; };
struct AmbiguousTitle { std::string text; };
struct ItemDisabled { std::string text; };
struct Platform { std::string text; };
}  // namespace menu_error

using NativeMenuError =
    std::variant<menu_error::Unsupported, menu_error::AppNotRunning, menu_error::OwnedElsewhere, menu_error::InvalidMenu,
                 menu_error::UnknownItem, menu_error::AmbiguousTitle, menu_error::ItemDisabled, menu_error::Platform>;

std::string native_menu_error_text(const NativeMenuError& e);

// Puts a typed update on the app's queue and wakes its loop.
using MenuUpdatePoster = std::function<void(std::function<bool(void* state)>)>;

struct NativeMenuState {
  std::mutex mutex;
  MenuModel model;
  std::vector<NativeMenuError> errors;  // kept for the run
  uint32_t generation = 0;
  NativeMenuMode mode = NativeMenuMode::Platform;
  MenuUpdatePoster post;
};

// Owned by the host or tool runtime that set the menu; its end closes the menu.
class NativeMenuBinding {
 public:
  NativeMenuBinding() = default;
  explicit NativeMenuBinding(std::weak_ptr<NativeMenuState> state) : state_(std::move(state)) {}
  NativeMenuBinding(NativeMenuBinding&& o) noexcept;
  NativeMenuBinding& operator=(NativeMenuBinding&& o) noexcept;
  NativeMenuBinding(const NativeMenuBinding&) = delete;
  NativeMenuBinding& operator=(const NativeMenuBinding&) = delete;
  ~NativeMenuBinding();

  uint32_t synced = 0;
  uint32_t generation = 0;
  std::weak_ptr<NativeMenuState> state() const { return state_; }
  void release() { state_.reset(); }

 private:
  std::weak_ptr<NativeMenuState> state_;
};

// Checks the items in order: "empty menu title", "empty id or title", "duplicate id {}".
std::optional<NativeMenuError> native_menu_validate(const MenuModel& model);
// The enabled item the key names, by id first, then by title. The caller holds the lock.
std::variant<size_t, NativeMenuError> native_menu_find(const NativeMenuState& state, std::string_view key);

NativeMenuBinding native_menu_set_state(const std::shared_ptr<NativeMenuState>& state, NativeMenuMode mode);
void native_menu_sync(NativeMenuBinding& binding);
// Posts the item's action for the UI thread; it does not run yet.
std::optional<NativeMenuError> native_menu_pick(const std::shared_ptr<NativeMenuState>& state, std::string_view key);
void native_menu_shutdown(NativeMenuBinding& binding);

// The update a pick posts.
bool native_menu_run_pick(const std::weak_ptr<NativeMenuState>& state, const std::string& id, uint32_t generation,
                          void* app_state);

}  // namespace zarn
