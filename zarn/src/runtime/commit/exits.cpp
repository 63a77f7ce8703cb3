// Elements that left the tree: each exits with motion or goes at once, and stays behind the
// live elements, frozen, while its scene node exits. A leaving copy never shows plain secure
// text, has no layout node, and keeps the rectangle it had; then the new table is installed.
#include <algorithm>
#include <cstddef>
#include <string>

#include "zarn-motion/src/scene/presence.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/commit/install_build.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/element_motion/loop_clock.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

namespace {

using motion::NodeId;

enum class ParentState { None, Alive, Leaving, Gone };

struct LeavingWalk {
  CommitPass& p;
  std::vector<uint64_t> old_ids;  // node id by old index

  ParentState parent_state(const ElementRecord& r, uint64_t& new_index) const {
    if (!r.parent) return ParentState::None;
    commit_check_index(old_ids.size(), *r.parent);
    auto it = p.by_id.find(old_ids[*r.parent]);
    if (it == p.by_id.end()) return ParentState::Gone;
    new_index = it->second;
    return it->second < p.live_count ? ParentState::Alive : ParentState::Leaving;
  }

  void decide_exit(ElementRecord& r, uint64_t k, ParentState parent, uint64_t parent_index) {
    const NodeId id{r.node_id};
    if (parent == ParentState::Leaving || parent == ParentState::Gone) {
      // The element goes with its parent, unless it was flying somewhere of its own.
      if (p.in.layout_level <= 1 && p.in_travel(r.node_id)) motion::presence_exit(p.scene, id);
      return;
    }
    auto n = p.scene_index(r.node_id);
    const bool exiting = n && p.scene.nodes[*n].presence.state == motion::kExiting;
    const ElementRecord* alive_parent = parent == ParentState::Alive ? &p.table[parent_index] : nullptr;
    const bool quiet = p.commit_quiet || (r.motion_off && alive_parent && alive_parent->motion_off);
    const bool hidden = k < p.scratch.hidden.size() && p.scratch.hidden[k];
    if (p.in.layout_level == 2 || (quiet && !exiting) || hidden) {
      if (n) motion::scene_remove_node(p.scene, *n);
      return;
    }
    if (alive_parent) {
      const Decoration* d = alive_parent->visual.decoration.get();
      if (d && d->motion.child_exit) motion::presence_set_spec(p.scene, id, *d->motion.child_exit);
    }
    motion::presence_exit(p.scene, id);
  }

  // The leaving copy keeps drawing what it showed, never a secret.
  void freeze_text(ElementRecord& r) {
    const float avail = std::max(0.0f, r.rect[2] - r.insets()[0] - r.insets()[2]);
    const float scale = p.in.device_scale;
    if (EditState* e = r.edit_state().get()) {
      e->owner.reset();
      e->identity.reset();
      const bool shown = e->secure && e->reveal;
      edit_conceal_secure(*e);
      if (shown && r.text.has()) {
        TextContent& t = r.text.mut();
        text_content_replace_text(t, secure_display_text(*e));
        if (e->mask_mode == kMaskFixed) t.wrap_a = 0;
        r.text_layout.reset();
        r.set_truncation(std::nullopt);
        text_layout_refresh(p.rt, r, avail, scale);
        return;
      }
    } else if (const TextContent* t = r.text.get(); t && t->secure == 1) {
      const TextExtras* x = t->extras.get();
      if (!x || x->masked == 0) {
        mask_secure_text(r.text);
        r.text_layout.reset();
        r.set_truncation(std::nullopt);
        text_layout_refresh(p.rt, r, avail, scale);
        return;
      }
    }
    if (!r.text_layout) text_layout_refresh(p.rt, r, avail, scale);
  }

  void keep(ElementRecord&& r, ParentState parent, uint64_t parent_index) {
    r.parent = parent == ParentState::Alive || parent == ParentState::Leaving ? std::optional<uint64_t>(parent_index)
                                                                               : std::nullopt;
    if (r.semantics.has() && !r.semantics.get()->live_bindings.empty()) r.semantics.mut().live_bindings.clear();
    freeze_text(r);
    // The store freed its node when the build let the element go; its rectangle stays as it was.
    r.layout_node = kNoLayoutNode;
    const uint64_t id = r.node_id;
    p.by_id[id] = uint32_t(p.table.size());
    p.table.push_back(std::move(r));
  }

  void run() {
    old_ids.reserve(p.old_table.size());
    for (const ElementRecord& r : p.old_table) old_ids.push_back(r.node_id);
    for (uint64_t k = 0; k < p.old_table.size(); ++k) {
      ElementRecord& r = p.old_table[k];
      if (r.not_comparable || p.alive(r.node_id)) continue;
      if (!p.scene_index(r.node_id)) {
        p.cs.hover_forget.push_back(r.key_path);
        continue;
      }
      uint64_t parent_index = 0;
      const ParentState parent = parent_state(r, parent_index);
      decide_exit(r, k, parent, parent_index);
      keep(std::move(r), parent, parent_index);
    }
  }
};

// Rates of the leaving elements continue the commit's list: their own rate counts as 1.
void leaving_rates(CommitPass& p) {
  if (!p.rates_sampled) return;
  loop_clock_sample({p.scene, p.cs.loops, p.cs.reveals}, p.table, p.table.size(), p.cs.rates, true);
  bool other = false;
  for (float rate : p.cs.rates) other = other || !(rate == 1.0f);
  p.cs.rates_in_use = other ? 1 : 0;
}

// "playground-stage-" followed by a slot number that fits in 32 bits.
bool stage_key(std::string_view key) {
  constexpr std::string_view kStage = "playground-stage-";
  if (key.substr(0, kStage.size()) != kStage) return false;
  std::string_view digits = key.substr(kStage.size());
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  return true;
}

std::string_view own_key(const ElementRecord& r) { return r.key() ? std::string_view(*r.key()) : std::string_view(); }

void playground_app_root(CommitPass& p) {
  if (!p.cs.playground_app_root) return;
  const std::vector<ElementRecord>& t = p.table;
  uint64_t root = 0;
  if (!t.empty()) {
    bool found = false;
    for (uint64_t i = 0; i < t.size() && !found; ++i) {
      if (own_key(t[i]) == "playground-margin" || !t[i].parent) continue;
      const std::string_view parent = own_key(t[*t[i].parent]);
      if (parent == "playground-closed" || parent == "playground-margin" || stage_key(parent)) {
        root = i;
        found = true;
      }
    }
    if (!found) root = own_key(t[0]) == "zarn-frame" ? 1 : 0;
  }
  p.cs.playground_app_root = root;
}

// The text block's lines, its count (after the text) included.
[[gnu::always_inline]] inline void fetch_text_block(const TextContent* t) {
  const char* at = reinterpret_cast<const char*>(t);
#pragma GCC unroll 4
  for (size_t k = 0; k < sizeof(TextContent); k += 64) __builtin_prefetch(at + k);
  __builtin_prefetch(at + sizeof(TextContent) + sizeof(uint32_t) - 1);
}

// The lines of a record its destructor reads: every one holds a part it frees.
[[gnu::always_inline]] inline void fetch_owning_lines(const ElementRecord& r) { fetch_record_lines(&r); }

// A long table's records lie out of the cache, and a record's destructor reads its lines from
// the last down, which the hardware does not see coming; its text's block lies behind a
// pointer. The records go from the back, each asked for a few records ahead and its text's
// block when the record's first line has come.
void old_table_clear(std::vector<ElementRecord>& t) {
  if (t.size() >= kLongTableRecords) {
    for (size_t n = t.size(); n > 0; --n) {
      if (n > 2 * kRecordFetchAhead) fetch_owning_lines(t[n - 1 - 2 * kRecordFetchAhead]);
      if (n > kRecordFetchAhead)
        if (const TextContent* x = t[n - 1 - kRecordFetchAhead].text.get()) fetch_text_block(x);
      t.pop_back();
    }
  }
  t.clear();
}

}  // namespace

void exits_and_install(CommitPass& p) {
  // Nothing adds to the new index before here, so the removal found at the start still holds.
  if (p.removed) LeavingWalk{p, {}}.run();
  old_table_clear(p.old_table);
  leaving_rates(p);
  playground_app_root(p);

  // From here on the tables are the runtime's: `rt.elements` and `rt.id_index`.
  const uint64_t live = p.live_count;
  runtime_install_build(p.rt, std::move(p.build));
  p.rt.commit_table_len = live;
  p.rt.leaving_records = p.rt.elements.size() - live;
  p.cs.scratch = std::move(p.scratch);
}

}  // namespace zarn
