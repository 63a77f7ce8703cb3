/*
 * Keeps the input and result of one layout and serves the next one from them, whole or in part.
 * `reuse` needs an equal input, while `reuse_prefix` finds how many leading characters agree and
 * copies the items that end early enough. The Prefix it returns goes to `keep` with no other
 * `keep` in between, because `keep` cuts the kept arrays at that prefix's mark. Buffers pass from
 * a destroyed instance to a later one through ThreadSpare.
 */
#include "text_engine/src/shape/last_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "text_engine/src/common_start.h"
#include "zarn-base/src/thread_spare.h"

namespace text_engine {

namespace {

template <class T>
bool same_span(const std::vector<T>& a, std::span<const T> b) {
  // Sizes are compared first so that memcmp reads within both arrays; it is skipped for empty
  // ones, whose data() may be null.
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size() * sizeof(T)) == 0);
}

template <class T>
void assign(std::vector<T>& to, std::span<const T> from) {
  to.assign(from.begin(), from.end());
}

}  // namespace

void LastLayout::Kept::clear() {
  // The pointer, version, epoch and other scalars keep their old values: with `valid` false,
  // same_setting stops before it reads them.
  valid = false;
  has_result = false;
  text.clear();
  styles.clear();
  style_ids.clear();
  props.clear();
  levels.clear();
  box_positions.clear();
  result.data.runs.clear();
  result.data.chars.clear();
  result.data.clusters.clear();
  result.data.glyphs.clear();
  result.data.fonts.clear();
  result.data.coords.clear();
  result.run_styles.clear();
  result.items.clear();
  marks.clear();
}

LastLayout::LastLayout() {
  if (std::unique_ptr<Kept> spare = zarn::ThreadSpare<Kept>::take()) kept_ = std::move(*spare);
}

LastLayout::~LastLayout() {
  // With no storage in either array there is little to hand on, so an unused keeper does not offer
  // its empty buffers as the thread's spare.
  if (kept_.text.capacity() == 0 && kept_.result.data.chars.capacity() == 0) return;
  kept_.clear();
  zarn::ThreadSpare<Kept>::give(std::make_unique<Kept>(std::move(kept_)));
}

bool LastLayout::same_setting(const Input& in) const {
  return kept_.valid && kept_.fonts == in.fonts && kept_.version == in.version && kept_.epoch == in.epoch &&
         kept_.round_metrics == in.round_metrics && kept_.paragraph_level == in.analysis->paragraph_level &&
         same_span(kept_.style_ids, in.style_ids) && same_span(kept_.box_positions, in.box_positions);
}

bool LastLayout::same(const Input& in) const {
  const TextAnalysis& an = *in.analysis;
  return same_setting(in) && kept_.text == in.text && same_span(kept_.styles, in.styles) &&
         same_span(kept_.props, std::span<const CharProps>(an.props)) &&
         same_span(kept_.levels, std::span<const uint8_t>(an.levels));
}

uint32_t LastLayout::shared_chars(const Input& in) const {
  const TextAnalysis& an = *in.analysis;
  const std::string& was = kept_.text;
  const size_t bytes = common_start(was.data(), in.text.data(), std::min(was.size(), in.text.size()));
  // A character whose bytes are shared but not the byte after them may decode otherwise.
  uint32_t n = uint32_t(std::lower_bound(an.offsets.begin(), an.offsets.end(), uint32_t(bytes)) - an.offsets.begin());
  // With one-byte characters and two shared bytes, the search gives 2 and this makes it 1: the
  // character that ends right at the difference is not counted.
  n = n > 0 ? n - 1 : 0;
  // `n` is captured by reference, so each comparison is bounded by the result so far and can only
  // lower it.
  auto shared = [&](const auto& a, const auto& b) {
    return uint32_t(common_start(a.data(), b.data(), std::min({a.size(), b.size(), size_t(n)})));
  };
  n = std::min(n, shared(kept_.styles, in.styles));
  static_assert(sizeof(CharProps) == 2 * sizeof(uint16_t), "properties compare by their bytes");
  n = std::min(n, shared(kept_.props, an.props));
  // No levels: every character at the paragraph's.
  if (kept_.levels.empty() != an.levels.empty()) return 0;
  // When both level arrays are empty `n` stands, which relies on the caller having matched the
  // paragraph levels through same_setting.
  if (!an.levels.empty()) n = std::min(n, shared(kept_.levels, an.levels));
  return n;
}

LastLayout::Prefix LastLayout::reuse_prefix(const Input& in, uint32_t context, ShapedLayout& out) {
  if (!kept_.has_result || kept_.marks.empty() || !same_setting(in)) return {};
  const uint32_t shared = shared_chars(in);
  // This also keeps the unsigned `shared - context` below from wrapping.
  if (shared <= context) return {};
  // The last item that ends, with the context the shaper read after it, within the shared part.
  const auto past = std::upper_bound(kept_.marks.begin(), kept_.marks.end(), shared - context,
                                     [](uint32_t at, const ItemMark& m) { return at < m.end; });
  // For items ending at 10, 25 and 40, with 30 shared characters and a context of 5, the limit is
  // 25: `past` is the mark at 40 and two items are taken. At the first mark, even the first item
  // reaches too far.
  if (past == kept_.marks.begin()) return {};
  const ItemMark& m = *(past - 1);
  const LayoutData& from = kept_.result.data;
  // A mark's counts are totals from the layout's start, so each is the length of a prefix to copy.
  // Positions inside the records stay right because `out` starts empty.
  out.data.runs.assign(from.runs.begin(), from.runs.begin() + m.runs);
  out.data.chars.assign(from.chars.begin(), from.chars.begin() + m.chars);
  out.data.clusters.assign(from.clusters.begin(), from.clusters.begin() + m.clusters);
  out.data.glyphs.assign(from.glyphs.begin(), from.glyphs.begin() + m.glyphs);
  out.data.coords.assign(from.coords.begin(), from.coords.begin() + m.coords);
  out.data.fonts.assign(from.fonts.begin(), from.fonts.begin() + m.fonts);
  // The same runs in the same styles: their run styles are the kept ones, and without inline
  // boxes each run is one item, the run's own.
  const ShapedLayout& r = kept_.result;
  out.run_styles.assign(r.run_styles.begin(), r.run_styles.begin() + m.runs);
  const bool itemized = in.box_positions.empty() && r.items.size() >= m.runs;
  if (itemized) out.items.assign(r.items.begin(), r.items.begin() + m.runs);
  return Prefix{size_t(past - kept_.marks.begin()), m.end, m.script, m.runs, itemized};
}

bool LastLayout::reuse(const Input& in, ShapedLayout& out) {
  if (!kept_.has_result || !same(in)) return false;
  out.data.runs = kept_.result.data.runs;
  out.data.chars = kept_.result.data.chars;
  out.data.clusters = kept_.result.data.clusters;
  out.data.glyphs = kept_.result.data.glyphs;
  out.data.fonts = kept_.result.data.fonts;
  out.data.coords = kept_.result.data.coords;
  out.run_styles = kept_.result.run_styles;
  out.items = kept_.result.items;
  return true;
}

void LastLayout::keep_input(const Input& in, uint32_t shared) {
  kept_.valid = true;
  kept_.fonts = in.fonts;
  kept_.version = in.version;
  kept_.epoch = in.epoch;
  kept_.round_metrics = in.round_metrics;
  kept_.paragraph_level = in.analysis->paragraph_level;
  // An edit keeps the start it shares and copies what follows.
  const TextAnalysis& an = *in.analysis;
  // Turns the character count into bytes; a count at or past the end of the offsets means the
  // whole text is shared. The kept text must already hold that many equal bytes, since resize
  // would pad a shorter one with zeros.
  const size_t shared_bytes = shared < an.offsets.size() ? an.offsets[shared] : in.text.size();
  kept_.text.resize(shared_bytes);
  kept_.text.append(in.text.substr(shared_bytes));
  auto keep_from = [shared](auto& kept, auto from) {
    // Levels can be empty while `shared` is not; the clamp then empties the kept array rather than
    // padding it.
    const size_t at = std::min<size_t>(shared, from.size());
    kept.resize(at);
    kept.insert(kept.end(), from.begin() + std::ptrdiff_t(at), from.end());
  };
  keep_from(kept_.styles, in.styles);
  keep_from(kept_.props, std::span<const CharProps>(an.props));
  keep_from(kept_.levels, std::span<const uint8_t>(an.levels));
  // These two are not indexed by character, so `shared` does not apply and they are copied whole.
  assign(kept_.style_ids, in.style_ids);
  assign(kept_.box_positions, in.box_positions);
}

namespace {

// Text that shares this much of its start with the kept text is taken for an edit of it.
constexpr size_t kEditShared = 256;

// The first `at` elements of both arrays must agree already: with `at` 3 and five elements in
// `out`, three stay and two are appended.
template <class T>
void keep_tail(std::vector<T>& kept, size_t at, const std::vector<T>& out) {
  kept.resize(at);
  kept.insert(kept.end(), out.begin() + std::ptrdiff_t(at), out.end());
}

}  // namespace

// With a prefix, only the tail is copied; with the same input again or a long enough edit, the
// whole result is; otherwise just the input is stored, and its result waits until that input comes
// again.
void LastLayout::keep(const Input& in, const ShapedLayout& out, const Prefix& prefix,
                      std::span<const ItemMark> marks) {
  ShapedLayout& r = kept_.result;
  if (prefix.items > 0) {
    // The output starts with the kept result's first items: only what follows them is copied.
    const ItemMark m = kept_.marks[prefix.items - 1];
    keep_tail(r.data.runs, m.runs, out.data.runs);
    keep_tail(r.data.chars, m.chars, out.data.chars);
    keep_tail(r.data.clusters, m.clusters, out.data.clusters);
    keep_tail(r.data.glyphs, m.glyphs, out.data.glyphs);
    keep_tail(r.data.coords, m.coords, out.data.coords);
    keep_tail(r.data.fonts, m.fonts, out.data.fonts);
    keep_tail(r.run_styles, prefix.styled_runs, out.run_styles);
    if (prefix.runs_itemized) {
      keep_tail(r.items, prefix.styled_runs, out.items);
    } else {
      r.items = out.items;
    }
    // Here `marks` covers only the items made after the prefix, so they follow the kept ones
    // instead of replacing them.
    kept_.marks.resize(prefix.items);
    kept_.marks.insert(kept_.marks.end(), marks.begin(), marks.end());
    kept_.has_result = true;
    // The prefix's characters are the kept input's: text, styles, properties and levels alike.
    keep_input(in, prefix.end);
    return;
  }
  const bool again = same(in);
  // Both sizes are checked before memcmp reads 256 bytes of each. A 200-byte text therefore never
  // counts as an edit here, however much it shares.
  const bool edit = !again && kept_.valid && same_setting(in) && in.text.size() >= kEditShared &&
                    kept_.text.size() >= kEditShared &&
                    std::memcmp(kept_.text.data(), in.text.data(), kEditShared) == 0;
  if (again || edit) {
    r.data.runs = out.data.runs;
    r.data.chars = out.data.chars;
    r.data.clusters = out.data.clusters;
    r.data.glyphs = out.data.glyphs;
    r.data.fonts = out.data.fonts;
    r.data.coords = out.data.coords;
    r.run_styles = out.run_styles;
    r.items = out.items;
    kept_.marks.assign(marks.begin(), marks.end());
    kept_.has_result = true;
    // An equal input is stored already; an edit's is copied from the start, as no shared count is
    // known on this path.
    if (edit) keep_input(in);
    return;
  }
  // The old records stay in their arrays, but `reuse` and `reuse_prefix` return before reading
  // them while this is false.
  kept_.has_result = false;
  kept_.marks.clear();
  keep_input(in);
}

}  // namespace text_engine
