#pragma once
// The index of the element with a key in a runtime's element table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zarn/src/runtime/runtime.h"

namespace zarn::test {

inline uint32_t index_of(const Runtime& rt, const std::string& key) {
  for (uint32_t i = 0; i < rt.build.elements.size(); ++i)
    if (rt.build.elements[i].key() && *rt.build.elements[i].key() == key) return i;
  ADD_FAILURE() << "no element " << key;
  return 0;
}

}  // namespace zarn::test
