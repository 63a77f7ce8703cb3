#pragma once
// The input and result of a context's last layout made into an empty output. Laying the same
// input out again copies the kept result rather than itemizing and shaping item by item. The
// result is kept only once an input comes twice in a row, so a context that lays out text after
// text copies just the input. A dropped keeper leaves its buffers, emptied, to the thread's next.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/analysis.h"
#include "text_engine/src/itemize.h"

namespace text_engine {

class LastLayout {
 public:
  // Everything that decides a layout's result; styles by their value ids (`style_ids`) within
  // the run cache's `epoch`, in which an id names one value.
  struct Input {
    const FontCollection* fonts = nullptr;
    uint64_t version = 0;
    uint64_t epoch = 0;
    std::string_view text;
    const TextAnalysis* analysis = nullptr;
    std::span<const uint32_t> styles;
    std::span<const uint32_t> style_ids;
    std::span<const uint64_t> box_positions;
    bool round_metrics = false;
  };

  // Where the layout stood after one item: the item's end, its script (the next neutral item
  // takes it) and the output's record counts.
  struct ItemMark {
    uint32_t end = 0;
    uint16_t script = 0;
    size_t runs = 0, chars = 0, clusters = 0, glyphs = 0, coords = 0, fonts = 0;
  };
  // The items a layout took from the kept result, and where its own itemizing resumes.
  struct Prefix {
    size_t items = 0;
    uint32_t end = 0;
    uint16_t script = 0;
    // The runs whose run styles, and layout items when the layout has no inline boxes, the
    // output holds already.
    size_t styled_runs = 0;
    bool runs_itemized = false;
  };

  LastLayout();
  ~LastLayout();
  LastLayout(const LastLayout&) = delete;
  LastLayout& operator=(const LastLayout&) = delete;

  // Copies the kept result into the empty `out` when `in` is the kept input; false otherwise.
  bool reuse(const Input& in, ShapedLayout& out);
  // An edited input: copies into the empty `out` the kept result's items that the edit left
  // alone (the characters they cover and the shaper's context after them unchanged), with their
  // runs' styles. Nothing (items 0) when no item is left alone. `context` is how far past an item
  // the shaper reads.
  Prefix reuse_prefix(const Input& in, uint32_t context, ShapedLayout& out);
  // Remembers `in`, made into `out` item by item as `marks` say (after `prefix`); keeps `out`
  // too when `in` was the input already kept, or an edit of it, which the next edit builds on.
  void keep(const Input& in, const ShapedLayout& out, const Prefix& prefix, std::span<const ItemMark> marks);

 private:
  struct Kept {
    bool valid = false;
    bool has_result = false;
    const FontCollection* fonts = nullptr;
    uint64_t version = 0, epoch = 0;
    uint8_t paragraph_level = 0;
    bool round_metrics = false;
    std::string text;
    std::vector<uint32_t> styles, style_ids;
    std::vector<CharProps> props;
    std::vector<uint8_t> levels;
    std::vector<uint64_t> box_positions;
    ShapedLayout result;
    std::vector<ItemMark> marks;  // of the result, one per item
    void clear();
  };
  bool same(const Input& in) const;
  // The same fonts, styles and inline boxes, the text apart.
  bool same_setting(const Input& in) const;
  // The characters at the start of `in` whose bytes, properties, levels and styles are the kept
  // input's.
  uint32_t shared_chars(const Input& in) const;
  // Remembers `in`; its first `shared` characters are the kept input's already.
  void keep_input(const Input& in, uint32_t shared = 0);

  Kept kept_;
};

}  // namespace text_engine
