#pragma once
// The runtime's flat record of one element, produced by flatten in pre-order. Paint, commit
// apply, input, scrolling, selection and accessibility read it; the flag bytes are named by
// the element flags they come from (zarn/src/el/flags.h).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/rc.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn-base/src/box.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/props.h"
#include "zarn/src/el/role.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/text/cache_hint.h"
#include "zarn/src/runtime/elements/record_index.h"
#include "zarn/src/runtime/elements/text_layout_slot.h"

namespace zarn {

inline constexpr uint32_t kNoLayoutNode = 0xFFFFFFFFu;

// Byte offsets into the record's text. 32 bits, as the text engine's own character offsets.
struct Truncation {
  uint32_t prefix_end = 0;
  uint32_t suffix_start = 0;
};

inline constexpr uint32_t kNoLaidWidth = 0xFFFFFFFFu;

struct Pixels;

struct ImagePart {
  uint8_t load_state = 0;
  float aspect = 0;  // cached width / height, 0 when unknown
  std::shared_ptr<const Pixels> pixels;
};

// Where the flatten placed a record among its parent's children, for the next flatten to tell a
// donor's path without reading its characters. A copy or a move forgets it: the record may not
// sit under the same parent there.
struct PlacedPosition {
  uint32_t value = 0;  // the position + 1; 0 when unknown
  PlacedPosition() = default;
  PlacedPosition(const PlacedPosition&) noexcept {}
  PlacedPosition& operator=(const PlacedPosition&) noexcept {
    value = 0;
    return *this;
  }
};

// The values nearly every record leaves at their defaults, kept apart so that the record stays
// three lines long.
struct RecordRareParts {
  ImagePart image;
  std::shared_ptr<Transitions> transitions;
  Cow<FocusRecord> focus;
  Box<EditState> edit_state;
  std::optional<Truncation> truncation;
  float insets[4] = {0, 0, 0, 0};  // content insets left, top, right, bottom
  float time_scale = 1.0f;  // also the clock rate commits hand to the motion store
  float scale = 1.0f;
  // Read only while the record's spring code says the spring is here.
  float spring_duration = 0;
  float spring_bounce = 0;
  std::string_view role_name;  // a custom role's name
  // A key its path does not end with: only a record made by hand has one.
  std::optional<std::string> key;
};

inline const RecordRareParts kNoRareParts{};

// A record's rare parts: absent while every one is default, so that a plain record neither
// allocates nor frees them. A copy copies them. A move leaves the source what moving the fields
// one by one left it: the plain values stay, the picture, the transitions, the focus and the
// edit state go.
class RareParts {
 public:
  RareParts() = default;
  RareParts(const RareParts&) = default;
  RareParts& operator=(const RareParts&) = default;
  RareParts(RareParts&& o) noexcept : box_(std::move(o.box_)) {
    if (box_) o.keep_plain_of(*box_);
  }
  RareParts& operator=(RareParts&& o) noexcept {
    if (this != &o) {
      box_ = std::move(o.box_);
      if (box_) o.keep_plain_of(*box_);
    }
    return *this;
  }

  const RecordRareParts& get() const { return box_ ? *box_ : kNoRareParts; }
  bool has() const { return box_.has(); }
  RecordRareParts& mut() {
    if (!box_) box_ = Box<RecordRareParts>(RecordRareParts{});
    return *box_;
  }

 private:
  void keep_plain_of(const RecordRareParts& p);
  Box<RecordRareParts> box_;
};

// The length of a record's key, which is the end of its path ("/" and the key end a keyed
// element's path); none when it has no key, apart when the rare parts hold it. A move leaves a
// keyed source the empty key a moved string left it. Sixteen bits: a longer key is held apart.
struct KeyTail {
  static constexpr uint16_t kNone = 0xFFFFu;
  static constexpr uint16_t kApart = 0xFFFEu;
  uint16_t size = kNone;
  KeyTail() = default;
  KeyTail(const KeyTail&) = default;
  KeyTail& operator=(const KeyTail&) = default;
  KeyTail(KeyTail&& o) noexcept : size(o.size) {
    if (o.size < kApart) o.size = 0;
  }
  KeyTail& operator=(KeyTail&& o) noexcept {
    size = o.size;
    if (o.size < kApart) o.size = 0;
    return *this;
  }
};

// The spring every record the flatten makes without an override takes.
inline constexpr float kUsualSpringDuration = 0.3f;

// Hot fields first, cold ones last. A record starts a cache line. The first line holds the id,
// parent link, layout node, rectangle, props, text, the rare parts' handle and the flag bits the
// commit's walks test; the rare parts hold what a record seldom has (focus, edit state, a scale
// or spring of its own). The second holds the paint block, the handlers and the window
// rectangle. The third holds the path, the text hints and the text layout, whose tail keeps the
// role, the key's length and the placed position. So a walk that tests a record's links and flags
// reads one line, and destroying one reads three of three.
struct alignas(64) ElementRecord {
  ElementRecord();
  ~ElementRecord();
  ElementRecord(const ElementRecord&);
  ElementRecord& operator=(const ElementRecord&);
  ElementRecord(ElementRecord&&) noexcept;
  ElementRecord& operator=(ElementRecord&&) noexcept;

  uint64_t node_id = 0;
  RecordIndex parent;
  uint32_t layout_node = kNoLayoutNode;  // none for leaving records
  float rect[4] = {0, 0, 0, 0};  // x, y in the parent, width, height
  Cow<ElProps> semantics;
  Cow<TextContent> text;
  RareParts rare;
  uint8_t tail_flags = 0;  // El tail flags, whole (ElTailFlag)
  // Flag bits, each 0 or 1 unless noted. Written by commit apply:
  uint8_t not_comparable : 1 = 0;  // passed over by the commit's walk over old records
  uint8_t scale_active : 1 = 0;
  uint8_t group_opacity_returning : 1 = 0;
  uint8_t group_rest : 1 = 0;
  // From the element:
  uint8_t fresh_subtree : 1 = 0;  // El kElFreshSubtree; the build and commit extend it
  uint8_t motion_off : 1 = 0;     // El kElMotionOff
  uint8_t growth_state : 2 = 0;   // the two-bit mode: 0 none, 1, 2
  uint8_t placeholder : 1 = 0;
  uint8_t quick_spring : 1 = 0;        // El kElQuickSpring
  uint8_t inherited_entering : 1 = 0;  // El kElInheritEntering, inherited
  uint8_t live_growth : 1 = 0;         // El kElLiveGrowth
  uint8_t second_row : 1 = 0;          // El kElSecondRow
  uint8_t hidden : 1 = 0;              // El kElHidden, inherited
  uint8_t rtl : 1 = 0;
  uint8_t direction_set : 1 = 0;
  uint8_t keep_own_placement : 1 = 0;  // El kElKeepOwnPlacement
  uint8_t selection_scope : 1 = 0;     // El kElSelectionContainer
  uint8_t child_growth : 2 = 0;        // the mode its children receive (a remount reads it)
  uint8_t press_mode : 2 = 0;          // 0, 1, 2 from El bits 11-12
  // Where its spring is: 0 none (0, 0), 1 the usual one (kUsualSpringDuration, 0), 2 the rare parts.
  uint8_t spring_code : 2 = 0;
  // Where its scene node lay when a commit last saw it: a hint the next commit checks before it
  // takes it, so that its first lookup need not read the scene's index.
  uint32_t scene_node = 0xFFFFFFFFu;

  VisualBlock visual;
  Cow<ElHandlers> handlers;
  float abs_rect[4] = {0, 0, 0, 0};  // left, top, right, bottom

  std::string key_path;
  TextCacheHint text_cache;  // carried from the old record, so that its lookup goes straight there
  // The width bits (device px) its untruncated layout was found in the cache for; kNoLaidWidth
  // when it was laid out otherwise. Read only beside that layout. A build with the same text
  // inputs keeps the layout at that width.
  uint32_t text_laid_width = kNoLaidWidth;
  // The scale bits beside that width: the refresh that finds both equal needs nothing of the text.
  uint32_t text_laid_scale = 0;
  // The slot's tail holds the role, the key's length and the placed position.
  [[no_unique_address]] TextLayoutSlot text_layout;
  uint8_t role = 0;  // a code of kRoleNames, or Role::Custom with its name in the rare parts
  KeyTail key_tail;
  PlacedPosition placed;

  // The key, sliced from the end of the path.
  std::optional<std::string_view> key() const {
    if (key_tail.size == KeyTail::kNone) return std::nullopt;
    if (key_tail.size == KeyTail::kApart) [[unlikely]]
      return rare.get().key ? std::string_view(*rare.get().key) : std::string_view();
    const std::string_view path = key_path;
    return path.substr(path.size() - std::min<size_t>(key_tail.size, path.size()));
  }
  // Set after the path: a key the path does not end with is held apart.
  void set_key(std::optional<std::string_view> k);

  std::string_view role_name() const {
    return role < kRoleCount ? kRoleNames[role] : rare.get().role_name;
  }
  // By name: a known role is stored as its code.
  void set_role_name(std::string_view name);
  // An element's role code; a custom role's name is its props', the group's without props.
  void set_role(uint8_t code, const ElProps* props) {
    if (code < kRoleCount) role = code;
    else set_role_name(props ? props->role_name : kRoleNames[0]);
  }

  // The rare values, read as fields were; a write of a default value to a record without rare
  // parts allocates nothing.
  const ImagePart& image() const { return rare.get().image; }
  ImagePart& image_mut() { return rare.mut().image; }
  const std::shared_ptr<Transitions>& transitions() const { return rare.get().transitions; }
  void set_transitions(std::shared_ptr<Transitions> t) {
    if (t || rare.has()) rare.mut().transitions = std::move(t);
  }
  const std::optional<Truncation>& truncation() const { return rare.get().truncation; }
  void set_truncation(std::optional<Truncation> t) {
    if (t || rare.has()) rare.mut().truncation = t;
  }
  const float* insets() const { return rare.get().insets; }
  // Zero by bits, so that a negative zero is kept as it was given.
  void set_insets(float left, float top, float right, float bottom) {
    if (!rare.has() && (std::bit_cast<uint32_t>(left) | std::bit_cast<uint32_t>(top) |
                        std::bit_cast<uint32_t>(right) | std::bit_cast<uint32_t>(bottom)) == 0)
      return;
    float* v = rare.mut().insets;
    v[0] = left;
    v[1] = top;
    v[2] = right;
    v[3] = bottom;
  }
  float time_scale() const { return rare.get().time_scale; }
  void set_time_scale(float s) {
    if (s != 1.0f || rare.has()) rare.mut().time_scale = s;
  }
  float animation_rate() const { return time_scale(); }
  float scale() const { return rare.get().scale; }
  // By bits, so that a negative zero is kept as it was given.
  void set_scale(float s) {
    if (std::bit_cast<uint32_t>(s) != std::bit_cast<uint32_t>(1.0f) || rare.has()) rare.mut().scale = s;
  }
  const Cow<FocusRecord>& focus() const { return rare.get().focus; }
  void set_focus(Cow<FocusRecord> f) {
    if (f.has() || rare.has()) rare.mut().focus = std::move(f);
  }
  const Box<EditState>& edit_state() const { return rare.get().edit_state; }
  Box<EditState>& edit_state_mut() { return rare.mut().edit_state; }
  void set_edit_state(Box<EditState> e) {
    if (e.has() || rare.has()) rare.mut().edit_state = std::move(e);
  }
  float spring_duration() const {
    return spring_code == 0 ? 0.0f : spring_code == 1 ? kUsualSpringDuration : rare.get().spring_duration;
  }
  float spring_bounce() const { return spring_code == 2 ? rare.get().spring_bounce : 0.0f; }
  // In line: the flatten gives every record its spring, nearly always one of the two coded.
  void set_spring(float duration, float bounce) {
    const uint32_t d = std::bit_cast<uint32_t>(duration);
    if (std::bit_cast<uint32_t>(bounce) == 0 && d == 0) spring_code = 0;
    else if (std::bit_cast<uint32_t>(bounce) == 0 && d == std::bit_cast<uint32_t>(kUsualSpringDuration)) spring_code = 1;
    else set_spring_apart(duration, bounce);
  }
  void set_spring_apart(float duration, float bounce);
};

// Three cache lines: the commit's walks over a long table cost what they read.
static_assert(sizeof(ElementRecord) == 192 && offsetof(ElementRecord, visual) == 64 &&
              offsetof(ElementRecord, key_path) == 128);

// Whether its decoration asks that a width change keep it where it was.
inline bool record_holds_landing(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d && d->motion.landing_hold == 1;
}

}  // namespace zarn
