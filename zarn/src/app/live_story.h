#pragma once
// A live story of the playground declared with typed callbacks: `Live` is the story's own state,
// made fresh by `create` for the chosen variant each time the story is built. The playground
// keeps the instance while it lives; `render` and `side_column` get it shared, so that handlers
// of the elements they build can hold it (they may outlive a replay).
//
//   playground.stories.push_back(live_story(LiveStoryDef<Counter>{
//       .name = "Widgets/Counter",
//       .variants = {"Small", "Large"},
//       .create = [](uint64_t variant) { return Counter{variant}; },
//       .render = [](std::shared_ptr<Counter> c, ViewCx& cx) { return counter_view(c, cx); },
//   }));
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/runtime/playground_state/story.h"

namespace zarn {

// Every member has a default, so a story names only what it uses.
template <class Live>
struct LiveStoryDef {
  std::string name{};  // "/" separates groups: "Zarn/Basics/Buttons"
  std::vector<std::string> variants{};
  std::vector<StoryTrigger> triggers{};  // the playground adds Replay on "r" when none is given
  std::optional<StageBox> stage_size{};  // the stage's preferred size, drawn with a dashed frame
  uint8_t stage_kind = kStageSized;    // kStageSized, kStagePage or kStageFill
  bool side_column_takes_keys = false;
  // What the story declares of its window for the tool runs that open it.
  std::shared_ptr<const StoryWindow> window{};
  std::function<Live(uint64_t variant)> create{};
  std::function<El(std::shared_ptr<Live>, ViewCx&)> render{};
  std::function<std::optional<El>(std::shared_ptr<Live>, bool slot_focused, ViewCx&)> side_column{};
  std::function<bool(const Live&)> active{};  // true: the stage wants another frame
  std::function<void(Live&, char32_t key, double time)> fire_trigger{};
  // After `fire_trigger`, for a trigger a key or a button fired: what it asks of the runtime
  // through the handler context, as a handler does.
  std::function<void(Live&, char32_t key, Cx&)> trigger_requests{};
  std::function<void(Live&)> leave{};
  // What the story asks of the runtime as it is shown (opened, selected, built again for a
  // variant) and as it goes (another entry selected, the playground closed).
  std::function<void(Live&, Cx&)> show_requests{};
  std::function<void(Live&, Cx&)> leave_requests{};
  // Keys while the side column's slot holds focus; true when the story took the key.
  std::function<bool(Live&, const KeyEvent&, Cx&)> key{};
};

namespace live_story_detail {

template <class Live>
class TypedStory final : public StoryObject {
 public:
  explicit TypedStory(LiveStoryDef<Live> def) : def_(std::move(def)) {}

  LiveStory create(HandlerState, uint64_t variant) override {
    return std::make_shared<Live>(def_.create ? def_.create(variant) : Live{});
  }
  El render(LiveStory& live, ViewCx& cx) override { return def_.render ? def_.render(typed(live), cx) : El{}; }
  std::optional<El> side_column(LiveStory& live, bool slot_focused, ViewCx& cx) override {
    if (!def_.side_column) return std::nullopt;
    return def_.side_column(typed(live), slot_focused, cx);
  }
  bool side_column_takes_keys() const override { return def_.side_column_takes_keys; }
  bool active(const LiveStory& live) const override { return def_.active && live && def_.active(*typed(live)); }
  void fire_trigger(LiveStory& live, char32_t key, double time, Cx* cx) override {
    if (def_.fire_trigger && live) def_.fire_trigger(*typed(live), key, time);
    if (cx && def_.trigger_requests && live) def_.trigger_requests(*typed(live), key, *cx);
  }
  void leave(LiveStory& live) override {
    if (def_.leave && live) def_.leave(*typed(live));
  }
  void show_requests(LiveStory& live, Cx& cx) override {
    if (def_.show_requests && live) def_.show_requests(*typed(live), cx);
  }
  void leave_requests(LiveStory& live, Cx& cx) override {
    if (def_.leave_requests && live) def_.leave_requests(*typed(live), cx);
  }
  std::vector<StoryTrigger> triggers() const override { return def_.triggers; }
  std::vector<std::string> variant_names() const override { return def_.variants; }
  std::optional<StageBox> stage_size() const override { return def_.stage_size; }
  uint8_t stage_kind() const override { return def_.stage_kind; }
  bool key(LiveStory& live, const KeyEvent& event, Cx& cx) override {
    return def_.key && live && def_.key(*typed(live), event, cx);
  }

 private:
  static std::shared_ptr<Live> typed(const LiveStory& live) { return std::static_pointer_cast<Live>(live); }
  LiveStoryDef<Live> def_;
};

}  // namespace live_story_detail

// The story as the playground lists it.
template <class Live>
PlaygroundStory live_story(LiveStoryDef<Live> def) {
  PlaygroundStory story;
  story.name = def.name;
  story.kind = kLiveStory;
  story.window = def.window;
  story.object = std::make_shared<live_story_detail::TypedStory<Live>>(std::move(def));
  return story;
}

}  // namespace zarn
