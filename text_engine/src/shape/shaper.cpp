/*
 * Shapes one font segment with HarfBuzz and hands the result to build_shaped_text, reusing what
 * earlier segments made. shape_item looks up the face, then its instance, then the shaping plan,
 * where each key contains the one before it, and runs the plan on a shared buffer. CmapCache
 * separately keeps plain font objects for reading character maps during font selection.
 */
#include "text_engine/src/shape/shaper.h"

#include <hb-ot.h>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/shape/face_pool.h"
#include "text_engine/src/shape/shaped_segment.h"
#include "zarn-base/src/log.h"

namespace text_engine {

// A face that does not parse is remembered with an empty font, so later calls answer null without
// trying again. The cache keeps its own handle, and the caller only borrows the pointer.
hb_font_t* CmapCache::font(const FontBlob& blob, uint32_t index) {
  if (!blob) return nullptr;
  auto& per_blob = fonts_[blob->id];
  auto it = per_blob.find(index);
  if (it == per_blob.end()) {
    Entry e;
    if (locate_face(blob->bytes, index)) {
      e.blob = blob;
      e.face = shared_face(blob, index);
      e.font = HbFont(hb_font_create(e.face.get()));
    }
    it = per_blob.emplace(index, std::move(e)).first;
  }
  return it->second.font.get();
}

ShapeBuffers::ShapeBuffers() : hb(hb_buffer_create()) {}

void shape_item(ShaperCaches& caches, ShapeBuffers& buffers, const FontSegment& seg, LayoutData& out) {
  hb_buffer_t* buffer = buffers.hb.get();
  const LayoutFont& f = *seg.font;
  const FaceKey fk{f.blob->id, f.index};
  // A blob's bytes never change: a face in the cache parsed when it was made.
  FaceEntry& face = caches.faces.get_or_insert(fk, [&] {
    if (!locate_face(f.blob->bytes, f.index)) zarn::fatal("a font that parsed during font selection no longer parses");
    FaceEntry e;
    e.face = shared_face(f.blob, f.index);
    e.upem = hb_face_get_upem(e.face.get());
    return e;
  });
  const InstanceKey ik{fk, f.attributes, f.synthesis, f.variations};
  InstanceEntry& inst = caches.instances.get_or_insert(ik, [&] {
    InstanceEntry e;
    e.font = HbFont(hb_font_create(face.face.get()));
    // With the scale equal to the units per em, positions come out in font units. One instance can
    // then serve every font size, which is why its key has none; build_shaped_text scales
    // afterwards.
    hb_font_set_scale(e.font.get(), int(face.upem), int(face.upem));
    std::vector<hb_variation_t> vars;
    for (const Variation& v : f.variations) vars.push_back({v.tag, v.value});
    if (!vars.empty()) hb_font_set_variations(e.font.get(), vars.data(), unsigned(vars.size()));
    unsigned len = 0;
    const int* coords = hb_font_get_var_coords_normalized(e.font.get(), &len);
    // Normalized coordinates are 2.14 fixed point, from -16384 to 16384, so they fit 16 bits.
    for (unsigned i = 0; i < len; ++i) e.coords.push_back(int16_t(coords[i]));
    return e;
  });

  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = seg.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  props.script = hb_script_from_iso15924_tag(seg.script);
  props.language = seg.language.empty() ? HB_LANGUAGE_INVALID
                                        : hb_language_from_string(seg.language.data(), int(seg.language.size()));
  if (props.direction == HB_DIRECTION_INVALID) zarn::fatal("Direction must not be Invalid");
  std::vector<hb_feature_t>& features = buffers.features;
  features.clear();
  // The range 0 to 0xffffffff applies a feature to the whole buffer, so tag and value are enough
  // to tell it apart in the plan key.
  for (const Feature& ft : seg.features) features.push_back({ft.tag, ft.value, 0, 0xffffffffu});

  const PlanKey pk{ik, seg.rtl, seg.script, std::string(seg.language),
                   std::vector<Feature>(seg.features.begin(), seg.features.end())};
  // The plan key holds the instance key, so the instance's coordinates belong to the plan.
  HbPlan& plan = caches.plans.get_or_insert(pk, [&] {
    std::vector<int> coords(inst.coords.begin(), inst.coords.end());
    return HbPlan(hb_shape_plan_create_cached2(face.face.get(), &props, features.data(), unsigned(features.size()),
                                               coords.empty() ? nullptr : coords.data(), unsigned(coords.size()),
                                               nullptr));
  });

  hb_buffer_clear_contents(buffer);
  // The whole text is passed with the segment's place in it, so that HarfBuzz sees the
  // neighbouring characters, as joining scripts need. It also makes the cluster values positions
  // in the whole text, which build_shaped_text counts on.
  hb_buffer_add_codepoints(buffer, seg.chars.data(), int(seg.chars.size()), seg.first_char,
                           int(seg.end_char - seg.first_char));
  // Has to come after the clearing, which resets these properties, and has to match those the plan
  // was made with.
  hb_buffer_set_segment_properties(buffer, &props);
  hb_shape_plan_execute(plan.get(), inst.font.get(), buffer, features.data(), unsigned(features.size()));

  unsigned n = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
  ShapedSegment s;
  s.text = seg.text;
  s.chars = seg.chars;
  s.offsets = seg.offsets;
  s.first_char = seg.first_char;
  s.end_char = seg.end_char;
  s.byte_start = seg.offsets[seg.first_char];
  // The offsets may have no entry past the last character, so a segment that ends the text ends at
  // its size.
  s.byte_end = seg.end_char < seg.offsets.size() ? seg.offsets[seg.end_char] : seg.text.size();
  s.infos = {infos, n};
  s.positions = {pos, n};
  s.font = &f;
  // Read once per instance and kept in font units. Coordinates that are all zero mean the default
  // instance, which needs no variation deltas.
  if (!inst.metrics) {
    bool varied = false;
    for (int16_t c : inst.coords) varied = varied || c != 0;
    inst.metrics = read_font_metrics(f.blob->bytes, f.index, inst.font.get(), varied);
  }
  s.metrics = &*inst.metrics;
  s.upem = face.upem;
  s.font_size = seg.font_size;
  s.coords = inst.coords;
  s.level = seg.level;
  s.styles = seg.styles;
  s.props = seg.props;
  // The segment only borrows the buffer's glyphs and the instance's coordinates and metrics, so
  // the records must be made before the next call clears the buffer.
  build_shaped_text(out, s);
}

}  // namespace text_engine
