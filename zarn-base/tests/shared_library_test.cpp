#include <gtest/gtest.h>

#include <cmath>

#include "zarn-base/src/shared_library.h"

namespace zarn::shared_library_test {
namespace {

// A library that can't be had and a symbol it lacks are reported by name; one that is there
// gives working functions, found through its dependencies too.
TEST(SharedLibrary, OpensBySonameAndNamesWhatIsMissing) {
  Result<SharedLibrary> none = shared_library_open("libzarn-no-such-library.so.9");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().rfind("couldn't load libzarn-no-such-library.so.9", 0), 0u) << none.error();

  Result<SharedLibrary> m = shared_library_open("libm.so.6");
  ASSERT_TRUE(m) << m.error();
  double (*cosine)(double) = nullptr;
  int (*absent)(void) = nullptr;
  std::string missing;
  EXPECT_TRUE(shared_library_bind(*m, "cos", cosine, missing));
  EXPECT_FALSE(shared_library_bind(*m, "zarn_no_such_symbol", absent, missing));
  EXPECT_FALSE(shared_library_bind(*m, "zarn_other_missing_symbol", absent, missing));
  EXPECT_EQ(missing, "zarn_no_such_symbol");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(shared_library_symbol(SharedLibrary{}, "cos"), nullptr);
}

}  // namespace
}  // namespace zarn::shared_library_test
