// A font file as the system or a page may give one: every face the table reader finds, and
// the collection's registration of the file.
#include <cstdint>
#include <span>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/fonts/sfnt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace text_engine;
  std::span<const uint8_t> bytes(data, size);
  const uint32_t count = face_count(bytes);
  for (uint32_t i = 0; i < count; ++i) {
    auto dir = locate_face(bytes, i);
    if (!dir) break;
    for (uint32_t t : {tag('h', 'e', 'a', 'd'), tag('n', 'a', 'm', 'e'), tag('O', 'S', '/', '2'), tag('c', 'm', 'a', 'p')})
      (void)find_table(bytes, *dir, t);
    (void)units_per_em(bytes, *dir);
  }
  FontCollection fonts;
  for (FamilyId id : fonts.register_blob(blob_from_static(bytes))) {
    (void)fonts.family_name(id);
    (void)fonts.family_faces(id);
  }
  return 0;
}
