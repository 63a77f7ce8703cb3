/*
 * Decides in each step whether a window's accessibility tree needs an update, builds it and hands
 * it over. build_a11y_tree condenses what the tree depends on into a stamp: an equal stamp ends
 * the step, a change in scrolling alone goes to scroll_only, and other changes go to full_update.
 * Both compare with the cache of nodes sent before and write into it what they send, so cache and
 * update must change together. Without a cache, which a11y_activate creates, nothing is built.
 */
#include "zarn/src/a11y/tree_update.h"

#include <bit>
#include <chrono>
#include <cstdlib>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/a11y/emit.h"
#include "zarn/src/a11y/hash.h"
#include "zarn/src/a11y/menu_nodes.h"
#include "zarn/src/a11y/roles.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

uint64_t hash_text(std::string_view s) {
  if (s.empty()) return 0;
  A11yHasher h;
  h.str(s);
  return h.h;
}

// The stamp adds up one value per viewport, so their order doesn't matter. Mixing the bits first
// keeps opposite moves of two viewports from cancelling out in that sum.
uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}

// Makes the nodes of the viewports the last full walk found, without a new walk. Children and set
// size come from the cached node, since a11y_node_properties leaves them unset and the viewport
// would otherwise lose its content.
A11yTreeUpdate scroll_only(const A11yView& v, A11yTreeCache& cache) {
  A11yTreeUpdate u;
  for (const auto& [index, placement] : cache.scroll_viewports) {
    if (index >= v.t.elements.size()) fatal("a cached scroll viewport lies past the element table");
    const std::optional<A11yRole> role = a11y_node_role(v, index);
    if (!role) continue;
    A11yNode n = a11y_node_properties(v, index, *role, placement);
    const uint64_t id = a11y_element_node_id(v.t.elements[index].node_id);
    auto it = cache.nodes.find(id);
    if (it == cache.nodes.end()) continue;
    n.children = it->second.node.children;
    n.set_size = it->second.node.set_size;
    if (!(n == it->second.node)) {
      u.nodes.emplace_back(id, n);
      it->second.node = std::move(n);
    }
    // The next full update sends it again, scrolled or not.
    ++it->second.fingerprint;
  }
  // The root is the fallback: a focused element or link is named only when its node is in the
  // cache.
  u.focus = kA11yRootId;
  if (std::optional<uint32_t> f = a11y_focused_element(v)) {
    const ElementRecord& r = v.t.elements[*f];
    uint64_t id = a11y_element_node_id(r.node_id);
    const TextContent* t = r.text.get();
    const size_t links = t && t->extras.get() ? t->extras.get()->links.size() : 0;
    if (v.t.link_focus && *v.t.link_focus < links) id += kA11yLinkBase + std::min<uint64_t>(*v.t.link_focus, 32767);
    if (cache.nodes.count(id)) u.focus = id;
  }
  if (std::optional<uint64_t> m = a11y_menu_focus(v); m && cache.nodes.count(*m)) u.focus = *m;
  return u;
}

A11yTreeUpdate full_update(const A11yView& v, A11yTreeCache& cache) {
  const A11yWalk w = a11y_walk(v);
  std::vector<uint8_t> flags(w.entries.size(), 1);
  const bool first = cache.full;
  if (!first) {
    for (size_t k = 0; k < w.entries.size(); ++k) {
      auto it = cache.nodes.find(w.entries[k].node_id);
      flags[k] = !(it != cache.nodes.end() && it->second.fingerprint == w.entries[k].fingerprint);
    }
  }
  std::vector<A11yEmittedNode> emitted = a11y_emit_nodes(v, w, flags, cache.title);
  cache.full = false;
  // Nodes still in the tree are marked with this update's number; those left with an older number
  // are erased below.
  const uint32_t g = ++cache.generation;
  for (const A11yWalkEntry& e : w.entries)
    if (auto it = cache.nodes.find(e.node_id); it != cache.nodes.end()) it->second.generation = g;
  A11yTreeUpdate u;
  for (A11yEmittedNode& n : emitted) {
    cache.nodes[n.id] = A11yCachedNode{n.node, n.fingerprint, g};
    u.nodes.emplace_back(n.id, std::move(n.node));
  }
  for (size_t k = 0; k < w.entries.size(); ++k) {
    if (flags[k]) continue;
    auto it = cache.nodes.find(w.entries[k].node_id);
    if (it == cache.nodes.end()) continue;
    // Text runs, links and the window's own nodes are no walk entries; they stay with their parent.
    for (uint64_t child : it->second.node.children) {
      // Low 16 bits of zero mark an element's own id. Such a child is a walk entry and was marked
      // above, so it needs no mark from its parent.
      if ((child & 0xFFFF) == 0 && child > kA11yStatusId) continue;
      if (auto c = cache.nodes.find(child); c != cache.nodes.end()) c->second.generation = g;
    }
  }
  std::erase_if(cache.nodes, [g](const auto& kv) { return kv.second.generation != g; });
  cache.scroll_viewports = w.scroll_viewports;
  if (first) u.tree = a11y_tree_info();
  u.focus = a11y_menu_focus(v).value_or(w.focus);
  return u;
}

}  // namespace

bool a11y_log_on() {
  static const bool on = [] {
    const char* v = std::getenv("ZARN_A11Y_LOG");
    return v && std::string_view(v) != "0";
  }();
  return on;
}

void a11y_activate(WindowA11y& w, const std::string& title) {
  if (!w.cache) w.cache.emplace();
  w.cache->full = true;
  w.cache->stamp.reset();
  w.cache->title = title;
}

void a11y_deactivate(WindowA11y& w) { w.cache.reset(); }

A11yUpdateStamp a11y_stamp(Runtime& rt, const A11yView& v) {
  A11yUpdateStamp s;
  s.commits = rt.commit_count();
  for (const auto& [id, state] : rt.build.scroll.states) {
    const auto off = a11y_painted_offsets(state);
    // y goes in shifted by one bit and x in the upper half: y = 1.0 has the bits 0x3F800000 and
    // enters as 0x7F000000, x = 1.0 enters as 0x3F80000000000000.
    s.scroll_sum += mix(id ^ (uint64_t(std::bit_cast<uint32_t>(off[1])) << 1) ^
                        (uint64_t(std::bit_cast<uint32_t>(off[0])) << 32));
  }
  if (const std::string* key = focused_key(rt.input.focus)) {
    s.focus = hash_text(*key);
    // One is added so that focus on link 0 differs from focus on the element itself.
    if (rt.link_focus) s.focus ^= (*rt.link_focus + 1) << 48;
  }
  if (v.handler_title) s.title = hash_text(*v.handler_title);
  if (v.tooltip) {
    A11yHasher h;
    h.str(v.tooltip->text);
    for (float f : v.tooltip->rect) h.f64(f);
    s.tooltip = h.h;
  }
  s.viewport_w = uint32_t(std::max(v.viewport_w, 0.0f));
  s.viewport_h = uint32_t(std::max(v.viewport_h, 0.0f));
  s.scale_bits = std::bit_cast<uint32_t>(v.scale);
  s.announcements = v.announcements;
  A11yHasher menu;
  a11y_hash_menu(v, menu);
  s.menu = menu.h;
  s.animating = rt.animating;
  return s;
}

void build_a11y_tree(Runtime& rt, WindowA11y& w) {
  if (w.state == kA11yNoBridge) return;
  if (w.state == kA11yFresh) w.cache.reset();
  w.state = kA11yRunning;
  if (!w.cache) return;
  const bool log_on = a11y_log_on();
  const auto started = std::chrono::steady_clock::now();
  A11yView v = a11y_view_of(rt);
  // Returning before the stamp is stored lets a later step try again once the tables match.
  if (v.t.elements.empty() || v.t.boxes.size() != v.t.elements.size()) return;
  const A11yUpdateStamp s = a11y_stamp(rt, v);
  A11yTreeCache& cache = *w.cache;
  A11yTreeUpdate u;
  if (!cache.full && cache.stamp && *cache.stamp == s) return;
  A11yUpdateStamp scrolled = s;
  // With the old scroll sum put in, equality means that nothing but scrolling differs from the
  // last update.
  if (cache.stamp) scrolled.scroll_sum = cache.stamp->scroll_sum;
  if (!cache.full && cache.stamp && *cache.stamp == scrolled && !rt.rebuild_needed)
    u = scroll_only(v, cache);
  else
    u = full_update(v, cache);
  cache.stamp = s;
  if (log_on) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    log("a11y update: " + std::to_string(u.nodes.size()) + " nodes in " + std::to_string(us.count()) + " us");
  }
  if (w.send) w.send(std::move(u));
}

}  // namespace zarn
