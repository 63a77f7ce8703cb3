/*
 * Turns a text request into a layout of shaped, broken and aligned lines, doing as little of that
 * work as the caches allow. build_text_layout derives a content key and a full key; a full match
 * returns the kept layout, a content match goes to relayout_cached, which only breaks and aligns
 * the lines again, and otherwise FullBuild runs from the start. The steps of FullBuild pass their
 * results on through its fields, so their order in run matters. Caches, generation, counters and
 * the shaping context live in TextState and are shared by the calls. Measuring a tab enters
 * build_text_layout a second time from inside a build.
 */
#include "zarn/src/text/run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/line/cursor.h"
#include "text_engine/src/line/line_break.h"
#include "zarn-base/src/saturate.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/monospace.h"
#include "zarn/src/text/run_corrections.h"
#include "zarn/src/text/system_fonts.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/text/trak.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn {

namespace {

using text_engine::FamilyId;

bool pure_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// A text copy that is overwritten with zero bytes when it goes.
struct WipedText {
  std::string text;
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { std::memset(text.data(), 0, text.size()); }
};

// The isolated mode's fresh shaping context, put back on every way out.
class ContextSwap {
 public:
  // The fresh context goes into the state and the state's own one waits in saved_. In the other
  // modes saved_ stays empty and the destructor does nothing. A build nested inside an isolated
  // one, such as that of space_width, shapes with the fresh context too.
  ContextSwap(TextState& state, bool isolated) : state_(state) {
    if (!isolated) return;
    saved_.emplace();
    std::swap(state_.layout_context, *saved_);
  }
  ~ContextSwap() {
    if (saved_) std::swap(state_.layout_context, *saved_);
  }
  ContextSwap(const ContextSwap&) = delete;
  ContextSwap& operator=(const ContextSwap&) = delete;

 private:
  TextState& state_;
  std::optional<text_engine::LayoutContext> saved_;  // the context put aside
};

// The order of the names is the order of preference. A name the collection does not know is
// dropped, and two names of the same family keep only the first place.
std::vector<FamilyId> family_ids(const TextState& state, std::span<const std::string> names) {
  std::vector<FamilyId> out;
  for (const std::string& n : names) {
    auto id = state.collection.family_by_name(n);
    if (id && std::find(out.begin(), out.end(), *id) == out.end()) out.push_back(*id);
  }
  return out;
}

// The content key leaves out maximum width, alignment and indents, so a layout can be found by it
// and broken again; the full key adds these three.
struct Keys {
  uint64_t content = 0;
  uint64_t full = 0;
  bool indents = false;
};

Keys layout_keys(const TextLayoutRequest& r, const TextStyle& style) {
  Keys k;
  k.indents = indents_active(r.indents);
  // A key handed in is not salted here, so it must already carry the direction. A computed one is
  // salted to keep left-to-right, right-to-left and undirected layouts of the same text apart.
  if (r.key) {
    k.content = *r.key;
  } else {
    k.content = text_layout_key(r.text, r.spans, style, r.break_anywhere, r.scale, r.objects);
    if (r.direction == BaseDirection::LeftToRight) k.content ^= kLtrDirectionSalt;
    if (r.direction == BaseDirection::RightToLeft) k.content ^= kRtlDirectionSalt;
  }
  // Inactive indents stay out of the full key, so they alone do not make two equal requests miss
  // each other.
  std::optional<std::span<const BlockIndent>> indents;
  if (k.indents) indents = r.indents;
  k.full = text_layout_key_extend(k.content, r.max_width, uint8_t(r.align), indents);
  return k;
}

// The text is kept beside the layout because lookups compare it before they accept an entry. The
// content index remembers one full key per content, the latest one stored here, so an earlier
// width can then be reached only by its own full key.
void store(TextState& state, const Keys& k, const TextLayout& layout, std::string_view text) {
  LayoutCacheEntry& e = state.layout_cache[k.full];
  e.layout = layout;
  e.content_key = k.content;
  e.generation = state.generation;
  e.cost = layout_cost(text.size());
  e.text.assign(text);
  state.content_index[k.content] = k.full;
}

// Points the caller's hint at what was just stored, for its lookup next time.
void hint_stored(TextState& state, const Keys& k, TextCacheHint* hint) {
  if (!hint) return;
  (void)state.layout_cache.find(k.full, hint->layout);
  (void)state.content_index.find(k.content, hint->content);
}

// The steps of one full build: prepare, resolve the style, shape, correct, align.
struct FullBuild {
  FullBuild(TextState& s, const TextLayoutRequest& req, const TextStyle& st) : state(s), r(req), style(st) {}

  TextState& state;
  // The request and the style are borrowed, so both must outlive the build.
  const TextLayoutRequest& r;
  const TextStyle& style;

  // Has the same byte length as the request's text, so span, box and range offsets fit both.
  WipedText shaping_text;
  std::vector<InlineObjectBox> boxes;
  std::vector<SpacingRange> tab_spacing;
  FallbackOutcome fallback;
  std::vector<FeatureSetting> parsed_features;
  std::vector<FeatureSetting> monospace_features;
  bool tracking_on = true;
  bool trak_given = false;
  std::optional<float> optical_size;
  float base_letter_spacing = 0;
  // Runs parallel to the request's spans, one entry for each, as does span_axes;
  // face_letter_spacing pairs the entries by index.
  std::vector<SpanSpacing> span_spacing;
  SharedVariations base_axes;
  std::vector<SharedVariations> span_axes;
  std::optional<std::pair<float, float>> base_metrics;
  FamilyStack base_stack, monospace_stack;
  std::vector<StackRange> stack_ranges;
  std::array<std::optional<FamilyStack>, 4> range_stacks;

  // features must precede tracking, which reads tracking_on, and the fallback outcome must be
  // there before family_stacks, which adds its names. Alignment comes last because the corrections
  // may replace the whole layout.
  TextLayoutData run() {
    boxes = inline_object_boxes(r.text, r.objects, style.size, r.scale);
    tab_stops();
    // ASCII text skips the fallback pass; apart from the locale the outcome keeps its defaults.
    if (pure_ascii(r.text)) {
      fallback.locale = state.locale;
    } else {
      fallback = run_fallback_pass(state, r.text);
    }
    features();
    tracking();
    hidden_axes();
    family_stacks();
    ShapeRequest req = request();
    // The first shaping has tab spacing but neither letter-spacing nor line-height ranges, since
    // those depend on the faces that this shaping picks.
    TextLayoutData layout = shape_styled_text(req, state.layout_context, state.collection,
                                              ShapeRanges{{}, tab_spacing, {}});
    const CorrectionInputs in{.state = state,
                              .request = req,
                              .style = style,
                              .spans = r.spans,
                              .scale = r.scale,
                              .base_metrics = base_metrics,
                              .base_letter_spacing = base_letter_spacing,
                              .span_spacing = span_spacing,
                              .optical_size = optical_size,
                              .tracking_on = tracking_on,
                              .tab_spacing = tab_spacing};
    apply_shaping_corrections(in, layout);
    text_engine::align_lines(layout, uint8_t(r.align));
    return layout;
  }

  // The text is copied before the early return because request shapes this copy even when there is
  // no tab. Only monospace text gets tab stops: the whole text if the base family is monospace,
  // otherwise the monospace spans. Any other tab becomes a plain space.
  void tab_stops() {
    shaping_text.text.assign(r.text);
    if (r.text.find('\t') == std::string_view::npos) return;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    const uint64_t len = r.text.size();
    if (style.family.monospace()) {
      ranges.emplace_back(0, len);
    } else {
      for (const TextSpan& s : r.spans) {
        const uint64_t a = std::min<uint64_t>(s.start, len), b = std::min<uint64_t>(s.end, len);
        if (s.monospace && a < b) ranges.emplace_back(a, b);
      }
      std::sort(ranges.begin(), ranges.end());
      std::vector<std::pair<uint64_t, uint64_t>> merged;
      for (auto rg : ranges) {
        // Touching ranges are joined as well as overlapping ones, so that the column count runs on
        // across them: 0 to 3 and 3 to 8 become 0 to 8.
        if (!merged.empty() && rg.first <= merged.back().second) {
          merged.back().second = std::max(merged.back().second, rg.second);
        } else {
          merged.push_back(rg);
        }
      }
      ranges = std::move(merged);
    }
    struct Measured {
      float size, weight;
      bool italic;
      float width;
    };
    std::optional<Measured> last;
    for (auto [a, b] : ranges) {
      // A range that starts or ends inside a character is passed over, since decoding would not
      // begin on a whole one.
      if (!utf8_boundary(r.text, a) || !utf8_boundary(r.text, b)) continue;
      // Columns count characters, not bytes, and start at zero with each merged range and after
      // each line feed.
      uint64_t column = 0;
      for (size_t i = a; i < b;) {
        const size_t at = i;
        const char32_t c = utf8_next(r.text, i);
        if (c == '\n') {
          column = 0;
          continue;
        }
        if (c != '\t') {
          ++column;
          continue;
        }
        // Stops lie every four columns. A tab at column 5 gives n = 4 - 1 = 3 and moves on to
        // column 8; one at column 8 takes all four.
        const uint64_t n = 4 - column % 4;
        column += n;
        // The space that replaces the tab fills one column by itself, so a tab of one column needs
        // no extra spacing.
        if (n < 2) continue;
        float size = style.size, weight = style.weight;
        bool italic = style.italic;
        // Every span over the tab is applied in list order: a later size or weight replaces an
        // earlier one, while italic stays on once set.
        for (const TextSpan& s : r.spans) {
          if (s.start > at || s.end <= at) continue;
          if (s.size) size = *s.size;
          if (s.weight) weight = *s.weight;
          italic = italic || s.italic;
        }
        // Keeping the last measurement saves a nested layout for each further tab in the same
        // style.
        if (!last || last->size != size || last->weight != weight || last->italic != italic) {
          last = Measured{size, weight, italic, space_width(size, weight, italic)};
        }
        if (last->width <= 0) continue;
        // The space already covers one of the n columns. With n = 3 and a space 8 px wide the
        // extra is 2 × 8 = 16 px.
        const float value = float(n - 1) * last->width;
        // Neighbouring tabs with the same extra share one range, and its value stays that of a
        // single tab, not the sum.
        if (!tab_spacing.empty() && tab_spacing.back().end == at && std::fabs(tab_spacing.back().value - value) < 0.0001f) {
          tab_spacing.back().end = at + 1;
        } else {
          tab_spacing.push_back(SpacingRange{at, at + 1, value});
        }
      }
    }
    // One byte replaces one byte, so the offsets gathered above stay valid.
    std::replace(shaping_text.text.begin(), shaping_text.text.end(), '\t', ' ');
  }

  // The advance of one space in the style at the tab (logical px), through the cached path.
  float space_width(float size, float weight, bool italic) {
    TextStyle s = style;
    s.size = size;
    s.weight = weight;
    s.italic = italic;
    // In proportional text only tabs inside monospace spans are measured, so the space is taken
    // from the monospace family.
    if (!s.family.monospace()) s.family = FontFamilyKind{FamilyKind::Mono, {}};
    // The nested build is taken out of the count again, which leaves build_count with the outer
    // builds alone.
    const uint32_t builds = state.build_count;
    // The mode stays at its default, Cached, so later measurements can reuse the layout. The text
    // holds no tab, so the nested build does not measure again.
    TextLayoutRequest q;
    q.text = " ";
    q.style = &s;
    q.scale = r.scale;
    TextLayout space = build_text_layout(state, q);
    state.build_count = builds;
    // Without a cluster, or at scale zero, the width is 0, and tab_stops then adds no spacing.
    // Otherwise the device advance, with its spacing, is divided back to logical px.
    auto atom = text_engine::cluster_at_byte_index(*space, 0);
    if (!atom || r.scale == 0) return 0;
    return (atom->advance + text_engine::atom_spacing(*atom)) / r.scale;
  }

  // The trak setting is taken out of the list because tracking is worked out here as letter
  // spacing. If it is given several times the last one decides, and the value 0 turns tracking
  // off.
  void features() {
    parsed_features = parse_feature_settings(style.feature_settings());
    const uint32_t trak = text_engine::tag('t', 'r', 'a', 'k');
    for (const FeatureSetting& f : parsed_features) {
      if (f.tag != trak) continue;
      trak_given = true;
      tracking_on = f.value != 0;
    }
    std::erase_if(parsed_features, [&](const FeatureSetting& f) { return f.tag == trak; });
    const FeatureSetting off[] = {{text_engine::tag('l', 'i', 'g', 'a'), 0},
                                  {text_engine::tag('c', 'l', 'i', 'g'), 0},
                                  {text_engine::tag('c', 'a', 'l', 't'), 0},
                                  {text_engine::tag('d', 'l', 'i', 'g'), 0}};
    // Monospace text has its list joined with entries that switch off ligatures and contextual
    // alternates, which could otherwise merge or change glyphs across cells.
    monospace_features = join_feature_lists(parsed_features, off);
  }

  // The tracking table is chosen by family, slant and weight; the size only enters the adjustment.
  // The local handle keeps the table alive during that call.
  float letter_spacing_for(const FontFamilyKind& family, bool italic, float weight, float size) {
    SharedTrackingTable t = style_tracking_table(state, family, italic ? 1 : 0, weight);
    return tracking_adjustment(size, r.scale, style.size, optical_size, style.letter_spacing, tracking_on, t.get());
  }

  // Lent, not copied: a named family's copy would take a block for its name.
  static const FontFamilyKind& span_family(const TextSpan& s, const TextStyle& base) {
    static const FontFamilyKind mono{FamilyKind::Mono, {}};
    return s.monospace ? mono : base.family;
  }

  void tracking() {
    // Only a positive, finite optical size over a positive base size is taken. NaN fails the
    // comparisons, and face_letter_spacing later divides by the base size.
    if (style.optical_size.kind == OpticalSizeKind::Fixed && style.size > 0 &&
        style.optical_size.value > 0 && style.optical_size.value <= std::numeric_limits<float>::max()) {
      optical_size = style.optical_size.value;
    }
    base_letter_spacing = letter_spacing_for(style.family, style.italic, style.weight, style.size);
    span_spacing.reserve(r.spans.size());
    for (const TextSpan& s : r.spans) {
      // A span that changes neither face nor size takes the base value without a table lookup. It
      // still gets an entry, so that the indices keep matching the spans.
      if (!s.weight && !s.size && !s.monospace && !s.italic) {
        span_spacing.push_back({false, base_letter_spacing});
        continue;
      }
      const float v = letter_spacing_for(span_family(s, style), s.italic || style.italic, s.weight.value_or(style.weight),
                                         s.size.value_or(style.size));
      span_spacing.push_back({v != base_letter_spacing, v});
    }
  }

  // Each span's axes come from the family, slant and weight it ends up with after the base style
  // fills in what it leaves open.
  void hidden_axes() {
    base_axes = hidden_axis_settings(state, style.family, style.italic ? 1 : 0, style.weight);
    span_axes.reserve(r.spans.size());
    bool mono_span = false;
    for (const TextSpan& s : r.spans) {
      span_axes.push_back(hidden_axis_settings(state, span_family(s, style), (s.italic || style.italic) ? 1 : 0,
                                               s.weight.value_or(style.weight)));
      mono_span = mono_span || s.monospace;
    }
    // The base metrics matter only where monospace spans sit in proportional text. Left unset,
    // they make monospace_line_heights return no ranges, which saves a second shaping.
    if (mono_span && !style.family.monospace()) {
      base_metrics = face_vertical_metrics(state, style.family, style.italic ? 1 : 0, style.weight);
    }
  }

  // The configured family list, then the extra names, then the general and symbol fallbacks.
  FamilyStack compose(std::string_view configured, std::span<const std::string> extra) {
    static const std::vector<std::string> none;
    const std::vector<std::string>& mono = state.system_mono_names ? *state.system_mono_names : none;
    // Earlier names win, so the configured families stay ahead of every fallback, and a family
    // that occurs again further down adds nothing.
    std::vector<std::string> names = expand_family_list(configured, mono, state.sans_families);
    names.insert(names.end(), extra.begin(), extra.end());
    names.insert(names.end(), state.fallback.general_names.begin(), state.fallback.general_names.end());
    if (state.fallback.symbol_names) {
      names.insert(names.end(), state.fallback.symbol_names->begin(), state.fallback.symbol_names->end());
    }
    return family_ids(state, names);
  }

  void family_stacks() {
    // Loading comes before any stack is composed, because family_ids drops names that the
    // collection cannot find at that moment.
    if (style.family.kind == FamilyKind::SystemMono || state.prefers_ui_monospace) resolve_system_monospace(state);
    if (style.family.kind == FamilyKind::Named) load_system_family(state, style.family.name);
    static const std::vector<std::string> none;
    const std::vector<std::string>& hebrew_arabic =
        state.fallback.hebrew_arabic_mono ? *state.fallback.hebrew_arabic_mono : none;
    // Built for every base family, since monospace spans, marked ranges and two of the cases below
    // draw on it.
    monospace_stack = compose(state.mono_families, hebrew_arabic);
    switch (style.family.kind) {
      case FamilyKind::Sans:
        base_stack = compose(state.sans_families, hebrew_arabic);
        break;
      case FamilyKind::Mono:
        base_stack = monospace_stack;
        break;
      // Generic entries of the named list are left out; the sans stack after it covers what the
      // named families lack.
      case FamilyKind::Named: {
        std::vector<std::string> names;
        for (const FamilyEntry& e : split_family_names(style.family.name)) {
          if (!e.generic) names.push_back(e.name);
        }
        base_stack = family_ids(state, names);
        append_unique(base_stack, compose(state.sans_families, {}));
        break;
      }
      case FamilyKind::SystemMono:
        base_stack = family_ids(state, state.system_mono_names ? *state.system_mono_names : none);
        append_unique(base_stack, monospace_stack);
        break;
    }
    // Must follow the switch, because the range stacks end with a copy of the base or monospace
    // stack.
    marked_range_stacks();
  }

  // Emoji and mathematical ranges: their front names, then the base or monospace stack;
  // stack monospace + 2 × kind is made on first use.
  void marked_range_stacks() {
    for (const MarkedRange& m : fallback.ranges) {
      std::vector<std::string> front;
      if (m.kind == MarkedKind::Emoji && state.fallback.emoji_family) front.push_back(*state.fallback.emoji_family);
      if (m.kind == MarkedKind::Mathematical && state.fallback.symbol_names) front = *state.fallback.symbol_names;
      if (front.empty()) continue;
      // One overlapping monospace span is enough to make the whole range monospace: for a range 10
      // to 20, a span 18 to 25 does it, as 18 < 20 and 25 > 10.
      const bool mono = std::any_of(r.spans.begin(), r.spans.end(), [&](const TextSpan& s) {
        return s.monospace && s.start < m.end && s.end > m.start;
      });
      // A kind of value 1 under a monospace span gives 1 + 2 × 1 = 3, the last of the four slots,
      // so a further kind would need a larger array.
      const uint8_t index = uint8_t((mono ? 1 : 0) + 2 * uint8_t(m.kind));
      if (!range_stacks[index]) {
        FamilyStack stack = family_ids(state, front);
        append_unique(stack, mono ? monospace_stack : base_stack);
        range_stacks[index] = std::move(stack);
      }
      stack_ranges.push_back(StackRange{m.start, m.end, index});
    }
  }

  static void append_unique(FamilyStack& to, const FamilyStack& from) {
    for (FamilyId id : from) {
      if (std::find(to.begin(), to.end(), id) == to.end()) to.push_back(id);
    }
  }

  // The result refers to data held here, base_axes through a span for one, so it must be used
  // while this object lives and its fields stay unchanged.
  ShapeRequest request() const {
    ShapeRequest q;
    q.text = shaping_text.text;
    q.scale = r.scale;
    q.direction = r.direction;
    q.base_stack = base_stack;
    q.locale = fallback.locale;
    q.style = &style;
    q.base_letter_spacing = base_letter_spacing;
    q.span_letter_spacing = span_spacing;
    q.monospace_text = style.family.monospace();
    q.monospace_features = monospace_features;
    q.parsed_features = parsed_features;
    q.trak_given = trak_given;
    q.base_axes = base_axes ? std::span<const VariationSetting>(*base_axes) : std::span<const VariationSetting>();
    q.break_anywhere = r.break_anywhere;
    q.spans = r.spans;
    q.monospace_stack = monospace_stack;
    q.span_axes = span_axes;
    q.stack_ranges = stack_ranges;
    q.range_stacks = range_stacks;
    q.boxes = boxes;
    q.line_break = LineBreakParams{indents_active(r.indents), r.indents, style.size, r.scale, r.max_width};
    return q;
  }
};

// The caller must have just found old_full in the cache; the iterator is used without a check.
TextLayout relayout_cached(TextState& state, const TextLayoutRequest& r, const TextStyle& style, const Keys& k,
                           uint64_t old_full) {
  ++state.relayout_count;
  PhaseTimer timer(kPhaseText);
  auto it = state.layout_cache.find(old_full);
  // This handle and the cache entry make two holders, so a count of 2 means that nobody else has
  // the layout. Erasing the entry then leaves this handle alone, and relayout_text can work
  // without a copy. If the entry stays, the copy keeps the old width's lines intact.
  TextLayout layout = it->second.layout;
  // A layout used in this generation stays cached at its width; an idle one moves to the new one.
  if (it->second.generation != state.generation && layout.strong_count() == 2) {
    state.layout_cache.erase(it);
    // Glyph cache entries hold it weakly: they go, so that its lines break again in place.
    if (layout.weak_count() > 0) glyph_cache_remove_layout(state.glyphs.glyph_cache, layout);
  }
  relayout_text(layout, LineBreakParams{k.indents, r.indents, style.size, r.scale, r.max_width}, r.align);
  store(state, k, layout, r.text);
  return layout;
}

}  // namespace

uint32_t layout_cost(uint64_t bytes) {
  const uint64_t cost = bytes > (uint64_t(1) << 58) ? ~uint64_t(0) : 64 * bytes + 2048;
  // 100 bytes cost 64 × 100 + 2048 = 8448, and the fixed part gives even an empty text a cost. A
  // cost beyond 32 bits is held at the maximum instead of losing its high bits.
  return uint32_t(std::min<uint64_t>(cost, 0xffffffffu));
}

std::vector<InlineObjectBox> inline_object_boxes(std::string_view text, std::span<const InlineObject> objects,
                                                 float size, float scale) {
  // At size 20 these are 2.4, 7.2, 19 and 4.4, so an object with an icon advances 33 px and one
  // without 9.6 px. At small sizes the lower bounds take over for all but the rounded one.
  const float a = std::max(0.12f * size, 1.5f), b = std::max(0.36f * size, 3.0f);
  const float c = std::round(0.95f * size), d = std::max(0.22f * size, 2.0f);
  std::vector<InlineObjectBox> out;
  for (size_t i = 0; i < objects.size(); ++i) {
    const InlineObject& o = objects[i];
    const uint64_t start = std::min<uint64_t>(o.start, text.size()), end = std::min<uint64_t>(o.end, text.size());
    // An object whose range is empty after clamping, or cuts a character, gets no box.
    if (start >= end || !utf8_boundary(text, start) || !utf8_boundary(text, end)) continue;
    if (text.substr(start, end - start).find('\n') != std::string_view::npos) continue;
    float advance, leading;
    if (o.image) {
      advance = o.image->width + o.image->extra_width;
      leading = 0;
    } else {
      advance = a + b + (o.icon ? c + d : 0.0f);
      leading = a + b;
    }
    // The box carries the object's index in the full list, so skipped objects do not shift the
    // link between the two. Sizes become whole device px only here, after scaling.
    out.push_back(InlineObjectBox{start, end, i, round_saturate<uint32_t>(advance * scale),
                                  round_saturate<uint32_t>(leading * scale)});
  }
  return out;
}

void relayout_text(TextLayout& layout, const LineBreakParams& params, TextAlign align) {
  TextLayoutData& data = make_layout_unique(layout);
  break_text_lines(data, params);
  text_engine::align_lines(data, uint8_t(align));
}

void layout_cache_note_content(TextState& state, TextCacheHint& hint, uint64_t content_key, uint64_t full_key) {
  state.content_index.try_emplace_near(content_key, hint.content, full_key);
}

TextLayout build_text_layout(TextState& state, const TextLayoutRequest& r) {
  const TextStyle& style = r.style ? *r.style : default_text_style();
  // A secure text loses only the Cached mode; Isolated stays as it is, since it passes the cache
  // by anyway.
  const LayoutMode mode = r.secure && r.mode == LayoutMode::Cached ? LayoutMode::Uncached : r.mode;
  ContextSwap context(state, mode == LayoutMode::Isolated);
  const Keys k = layout_keys(r, style);

  if (mode == LayoutMode::Cached) {
    TextCacheHint none;  // a caller without a hint looks up as if its hint named nothing
    TextCacheHint& hint = r.hint ? *r.hint : none;
    // Equal keys do not prove equal texts, so the stored text has to match as well.
    if (auto it = state.layout_cache.find(k.full, hint.layout);
        it != state.layout_cache.end() && it->second.text == r.text) {
      // Marks the entry as used in this generation, which stops relayout_cached from moving it to
      // another width.
      it->second.generation = state.generation;
      state.content_index.try_emplace_near(k.content, hint.content, k.full);
      return it->second.layout;
    }
    // A text kept at width 300 and now wanted at 200 misses by full key but is found here by
    // content. The index may name an entry that has gone, so the layout is looked up and its text
    // compared again.
    if (auto ci = state.content_index.find(k.content); ci != state.content_index.end()) {
      auto it = state.layout_cache.find(ci->second);
      if (it != state.layout_cache.end() && it->second.text == r.text) {
        TextLayout layout = relayout_cached(state, r, style, k, ci->second);
        hint_stored(state, k, r.hint);
        return layout;
      }
    }
  }

  // Counts full builds only; breaking a kept layout again has its own counter.
  ++state.build_count;
  TextLayout layout;
  {
    PhaseTimer timer(kPhaseText);
    layout = TextLayout::make(FullBuild{state, r, style}.run());
  }
  if (mode == LayoutMode::Cached) {
    store(state, k, layout, r.text);
    hint_stored(state, k, r.hint);
  }
  return layout;
}

}  // namespace zarn
