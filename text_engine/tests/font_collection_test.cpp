// Collections read from damaged files: the face count and the faces come from what the file holds.
#include <gtest/gtest.h>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/tests/font_fixture.h"

namespace text_engine::font_collection_test {
namespace {

using testing::Bytes;

std::map<std::string, Bytes> face_tables(const std::string& family) {
  return {{"head", testing::head_table(1000)}, {"name", testing::name_table(family)}, {"OS/2", testing::os2_table(400)}};
}

std::vector<std::string> registered_names(const Bytes& file) {
  FontCollection c;
  std::vector<std::string> out;
  for (FamilyId id : c.register_blob(blob_from_static(file))) out.emplace_back(c.family_name(id));
  return out;
}

TEST(FontCollectionFile, TheFaceCountIsBoundedByTheFile) {
  // "ttcf", version 1, 0xFFFFFFFF faces and nothing else: once an endless loop over faces.
  const Bytes header = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(face_count(header), 0u);
  EXPECT_TRUE(registered_names(header).empty());

  // Two faces under a count of three: the third offset is the first face's own bytes,
  // pointing outside the file, and registration ends there.
  Bytes three = testing::build_collection({face_tables("Alpha"), face_tables("Beta")}, {}, 3);
  EXPECT_EQ(face_count(three), 3u);
  EXPECT_EQ(registered_names(three), (std::vector<std::string>{"Alpha", "Beta"}));

  // Under 0xFFFFFFFF the count is what the file's size leaves room for.
  Bytes lying = testing::build_collection({face_tables("Alpha"), face_tables("Beta")}, {}, 0xffffffff);
  EXPECT_EQ(face_count(lying), (lying.size() - 12) / 4);
  EXPECT_LE(registered_names(lying).size(), 2u);
}

TEST(FontCollectionFile, RegistrationStopsAtTheFirstFaceOutsideTheFile) {
  struct Case {
    std::map<size_t, uint32_t> offsets;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{}, {"Alpha", "Beta", "Gamma"}},
      {{{1, 0x7ffffff0}}, {"Alpha"}},
      {{{0, 0xffffffff}}, {}},
      {{{2, 3}}, {"Alpha", "Beta"}},  // inside the file but not a face directory
  };
  for (const Case& c : cases) {
    Bytes file = testing::build_collection({face_tables("Alpha"), face_tables("Beta"), face_tables("Gamma")}, c.offsets);
    EXPECT_EQ(registered_names(file), c.names) << c.offsets.size();
  }
}

}  // namespace
}  // namespace text_engine::font_collection_test
