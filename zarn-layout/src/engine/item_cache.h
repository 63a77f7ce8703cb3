#pragma once
// The resolved items of one flex container, kept by the tree beside the node's measurements:
// passes over the same container (measuring, then laying out) and later layouts of an unchanged
// container read them instead of resolving every child again. The tree empties the slot whenever
// it empties the node's cache, since the items are as stale as its measurements then. The
// contents are the engine's own; a copied slot starts empty.
#include <memory>

namespace zarn::layout {

struct ItemCache;

namespace detail {
struct ItemCacheDelete {
  void operator()(ItemCache* c) const;
};
}  // namespace detail

class ItemCacheSlot {
 public:
  ItemCacheSlot() = default;
  ItemCacheSlot(const ItemCacheSlot&) {}
  ItemCacheSlot(ItemCacheSlot&&) noexcept = default;
  ItemCacheSlot& operator=(const ItemCacheSlot& o) {
    if (this != &o) clear();
    return *this;
  }
  ItemCacheSlot& operator=(ItemCacheSlot&&) noexcept = default;

  // Marks the items stale; their memory stays for the next ones.
  void clear();
  ItemCache* get() const { return p_.get(); }
  ItemCache& get_or_make();

 private:
  std::unique_ptr<ItemCache, detail::ItemCacheDelete> p_;
};

}  // namespace zarn::layout
