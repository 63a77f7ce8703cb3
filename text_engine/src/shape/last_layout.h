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

  LastLayout();
  ~LastLayout();
  LastLayout(const LastLayout&) = delete;
  LastLayout& operator=(const LastLayout&) = delete;

  // Copies the kept result into the empty `out` when `in` is the kept input; false otherwise.
  bool reuse(const Input& in, ShapedLayout& out);
  // Remembers `in`, made into `out`; keeps `out` too when `in` was the input already kept.
  void keep(const Input& in, const ShapedLayout& out);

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
    void clear();
  };
  bool same(const Input& in) const;

  Kept kept_;
};

}  // namespace text_engine
