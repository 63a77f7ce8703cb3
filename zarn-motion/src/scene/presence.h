#pragma once
// How scene nodes enter and leave: a presence value from 0 (absent) to 1 (present) drives a
// look (opacity factor, scale, slide, blur, edge reveal, fade) between a from-look and neutral.
#include <optional>
#include <variant>
#include <vector>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

struct PresenceMount {
  std::optional<NodeId> parent;
  std::array<float, 4> frame{};
  std::array<float, 4> radii{};
  SrgbColor fill;
  PresenceSpec spec;
  float opacity = 1;
};

// A look after the clamped-look rule, as presence events carry it.
struct ClampedLook {
  float feather = 0;
  uint8_t edge = kNoEdge;
  Vec2 pivot{0.5f, 0.5f};
  LookValues values = kNeutralLook;
  uint8_t flags = 0;
};

ClampedLook presence_clamp_look(const PresenceLook& look);

namespace presence_event {
struct Mount {
  bool animate = false;
  ClampedLook look;
  AnimateRequest request;
};
struct Reenter {
  float presence = 0;
  ClampedLook look;
  AnimateRequest request;
};
struct SetLook {
  ClampedLook look;
};
struct Reset {};
struct EnterWith {
  AnimateRequest request;
};
struct Exit {
  float presence = 0;
  ClampedLook look;  // opacity factor 0
  AnimateRequest request;
};
struct Settled {};
struct Progress {
  float presence = 0;
};
}  // namespace presence_event

using PresenceEvent =
    std::variant<presence_event::Mount, presence_event::Reenter, presence_event::SetLook, presence_event::Reset,
                 presence_event::EnterWith, presence_event::Exit, presence_event::Settled, presence_event::Progress>;

namespace presence_effect {
struct SetPresence {
  float value = 0;
};
struct SetPresenceIfNeeded {
  float value = 0;
};
struct EnsureSeeded {};
struct Animate {
  float target = 0;
  AnimateRequest request;
};
struct MarkDirty {};
struct SetPivot {
  Vec2 pivot;
};
struct SetEdge {
  float feather = 0;
  uint8_t edge = kNoEdge;
};
struct ScheduleRemoval {};
struct RemoveNow {};
struct NoteChange {
  float value = 0;
  uint32_t bits = 0;
};
}  // namespace presence_effect

using PresenceEffect =
    std::variant<presence_effect::SetPresence, presence_effect::SetPresenceIfNeeded, presence_effect::EnsureSeeded,
                 presence_effect::Animate, presence_effect::MarkDirty, presence_effect::SetPivot,
                 presence_effect::SetEdge, presence_effect::ScheduleRemoval, presence_effect::RemoveNow,
                 presence_effect::NoteChange>;

void presence_enter(MotionScene& scene, NodeId id, const PresenceMount& mount, bool animate, float delay);
void presence_set_spec(MotionScene& scene, NodeId id, const PresenceSpec& spec);
// The same for the node at `index`, for a caller that has found it already.
void presence_set_spec_at(MotionScene& scene, uint32_t index, const PresenceSpec& spec);
// The same with an entry of the scene's presence table that the caller holds, for a caller that
// sets one on many nodes: nothing is compared or looked up then but the entry.
void presence_put_entry(MotionScene& scene, uint32_t index, uint32_t entry);
inline void presence_set_entry_at(MotionScene& scene, uint32_t index, uint32_t entry) {
  const SceneNode& n = scene.nodes[index];
  if (n.presence_entry != entry && n.presence.state != kExiting) presence_put_entry(scene, index, entry);
}
void presence_exit(MotionScene& scene, NodeId id);
void presence_reenter(MotionScene& scene, uint32_t index);
void presence_replay(MotionScene& scene, NodeId id);
void presence_snap_present(MotionScene& scene, uint32_t index);
void presence_update(MotionScene& scene, NodeId id);
void presence_finish(MotionScene& scene, NodeId id);
// Sets the node's presence to 0 at once: it shows nothing until its presence moves again.
void presence_hide(MotionScene& scene, NodeId id);
std::vector<PresenceEffect> presence_step(PresenceBlock& block, uint32_t& epoch, const PresenceEvent& event);
// The step on the node at `index`, keeping the scene's count of exiting nodes.
std::vector<PresenceEffect> presence_step_node(MotionScene& scene, uint32_t index, const PresenceEvent& event);
void presence_apply_effects(MotionScene& scene, uint32_t index, const std::vector<PresenceEffect>& effects);
LookValues presence_look_mix(const LookValues& from, const LookValues& to, float x);

}  // namespace zarn::motion
