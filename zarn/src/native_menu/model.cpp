/*
 * Takes a menu from being set to running a picked action. native_menu_set_state checks the model
 * and hands back a binding that closes the menu when destroyed; native_menu_sync reports problems
 * once per generation. A pick travels in two steps: native_menu_pick resolves the key and posts an
 * update, and native_menu_run_pick looks the item up again when that update runs. The state's
 * mutex is not recursive, so it is released before posting, running an action or calling another
 * function that locks it.
 */
#include "zarn/src/native_menu/model.h"

#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

}  // namespace

// Each alternative needs a branch of its own: for one without, the lambda would reach its end with
// no string to return.
std::string native_menu_error_text(const NativeMenuError& e) {
  using namespace menu_error;
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Unsupported>) return "native menus are unsupported on this platform";
        if constexpr (std::is_same_v<T, AppNotRunning>) return "the menu's app is not running";
        if constexpr (std::is_same_v<T, OwnedElsewhere>) return "another Zarn app owns the native menu";
        if constexpr (std::is_same_v<T, InvalidMenu>) return "invalid menu: " + v.text;
        if constexpr (std::is_same_v<T, UnknownItem>) return "unknown menu item: " + v.text;
        if constexpr (std::is_same_v<T, AmbiguousTitle>) return "ambiguous menu title: " + v.text + "; use its id";
        if constexpr (std::is_same_v<T, ItemDisabled>) return "menu item is disabled: " + v.text;
        if constexpr (std::is_same_v<T, Platform>) return "native menu: " + v.text;
      },
      e);
}

std::optional<NativeMenuError> native_menu_validate(const MenuModel& model) {
  std::vector<std::string_view> ids;
  for (const MenuItem& item : model) {
    // Stands before the separator check, so a separator with a blank menu title is refused too,
    // while its id and title are not looked at.
    if (const auto* t = std::get_if<MenuTitleText>(&item.menu_title); t && blank(t->text))
      return menu_error::InvalidMenu{"empty menu title"};
    if (item.flags.separator) continue;
    if (blank(item.id) || blank(item.title)) return menu_error::InvalidMenu{"empty id or title"};
    for (std::string_view seen : ids)
      if (seen == item.id) return menu_error::InvalidMenu{"duplicate id " + item.id};
    ids.push_back(item.id);
  }
  return std::nullopt;
}

// An id match ends the search even if that item is disabled; titles are tried only when no id
// fits. Disabled items still count towards an ambiguous title. The returned index holds only as
// long as the caller keeps the lock.
std::variant<size_t, NativeMenuError> native_menu_find(const NativeMenuState& state, std::string_view key) {
  if (state.mode == NativeMenuMode::Closed) return menu_error::AppNotRunning{};
  const MenuModel& m = state.model;
  auto enabled = [&](size_t i) -> std::variant<size_t, NativeMenuError> {
    if (!m[i].flags.enabled) return menu_error::ItemDisabled{std::string(key)};
    return i;
  };
  for (size_t i = 0; i < m.size(); ++i)
    if (!m[i].flags.separator && m[i].id == key) return enabled(i);
  std::optional<size_t> found;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].flags.separator || m[i].title != key) continue;
    if (found) return menu_error::AmbiguousTitle{std::string(key)};
    found = i;
  }
  if (!found) return menu_error::UnknownItem{std::string(key)};
  return enabled(*found);
}

NativeMenuBinding native_menu_set_state(const std::shared_ptr<NativeMenuState>& state, NativeMenuMode mode) {
  {
    std::lock_guard lock(state->mutex);
    state->mode = mode;
    if (std::optional<NativeMenuError> invalid = native_menu_validate(state->model)) {
      // Emptied so that the sync below finds nothing wrong and the error is stored once.
      state->model.clear();
      state->errors.push_back(std::move(*invalid));
    }
  }
  NativeMenuBinding binding{std::weak_ptr<NativeMenuState>(state)};
  native_menu_sync(binding);
  return binding;
}

void native_menu_sync(NativeMenuBinding& binding) {
  std::shared_ptr<NativeMenuState> state = binding.state().lock();
  if (!state) return;
  MenuModel copy;
  uint32_t generation;
  NativeMenuMode mode;
  {
    std::lock_guard lock(state->mutex);
    // A changed model is noticed by its generation alone; synced lets the first call through even
    // at generation 0.
    if (binding.synced == 1 && binding.generation == state->generation) return;
    copy = state->model;
    generation = state->generation;
    mode = state->mode;
  }
  std::optional<NativeMenuError> yielded = native_menu_validate(copy);
  // Marked whatever the outcome, so a failing model is not reported again until the generation
  // changes.
  binding.synced = 1;
  binding.generation = generation;
  if (!yielded && mode == NativeMenuMode::Platform && !copy.empty()) yielded = menu_error::Unsupported{};
  if (!yielded) return;
  log(native_menu_error_text(*yielded));
  std::lock_guard lock(state->mutex);
  state->errors.push_back(std::move(*yielded));
}

std::optional<NativeMenuError> native_menu_pick(const std::shared_ptr<NativeMenuState>& state, std::string_view key) {
  std::string id;
  uint32_t generation;
  MenuUpdatePoster post;
  {
    std::lock_guard lock(state->mutex);
    std::variant<size_t, NativeMenuError> found = native_menu_find(*state, key);
    if (auto* e = std::get_if<NativeMenuError>(&found)) return std::move(*e);
    id = state->model[std::get<size_t>(found)].id;
    generation = state->generation;
    post = state->post;
  }
  if (!post) return menu_error::AppNotRunning{};
  // The queued update takes no ownership, so it does not keep the menu state alive.
  std::weak_ptr<NativeMenuState> weak = state;
  post([weak, id, generation](void* app_state) { return native_menu_run_pick(weak, id, generation, app_state); });
  return std::nullopt;
}

bool native_menu_run_pick(const std::weak_ptr<NativeMenuState>& weak, const std::string& id, uint32_t generation,
                          void* app_state) {
  std::shared_ptr<NativeMenuState> state = weak.lock();
  if (!state) return false;
  MenuAction action;
  {
    std::lock_guard lock(state->mutex);
    // A model replaced since the pick drops it: an update carrying generation 3 does nothing once
    // the state is at 4, even if the id still exists.
    if (state->mode == NativeMenuMode::Closed || state->generation != generation) return false;
    std::variant<size_t, NativeMenuError> found = native_menu_find(*state, id);
    if (!std::holds_alternative<size_t>(found)) return false;
    // The shared pointer is copied so that the action outlives a model change and runs without the
    // lock.
    action = state->model[std::get<size_t>(found)].action;
  }
  if (!action || !*action) return false;
  Cx cx;
  (*action)(app_state, cx);
  return true;
}

void native_menu_shutdown(NativeMenuBinding& binding) {
  if (std::shared_ptr<NativeMenuState> state = binding.state().lock()) {
    std::lock_guard lock(state->mutex);
    // Picks still in the queue see Closed and return false; errors stay in the state.
    state->mode = NativeMenuMode::Closed;
    state->model.clear();
  }
  binding.release();
}

NativeMenuBinding::NativeMenuBinding(NativeMenuBinding&& o) noexcept
    : synced(o.synced), generation(o.generation), state_(std::move(o.state_)) {
  // The source must end empty, or its destructor would close the menu just handed over.
  o.state_.reset();
}

NativeMenuBinding& NativeMenuBinding::operator=(NativeMenuBinding&& o) noexcept {
  // Assigning to itself would otherwise close its own menu; a menu held until now is closed before
  // the new one is taken.
  if (this != &o) {
    if (!state_.expired()) native_menu_shutdown(*this);
    synced = o.synced;
    generation = o.generation;
    state_ = std::move(o.state_);
    o.state_.reset();
  }
  return *this;
}

NativeMenuBinding::~NativeMenuBinding() {
  if (!state_.expired()) native_menu_shutdown(*this);
}

}  // namespace zarn
