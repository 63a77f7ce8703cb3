// The fragment stages built for fixed kinds read the same inputs, text's aside. A CPU device
// compiles a pipeline's triangle set-up for the inputs its fragment stage reads, at its first
// draw and without keeping it on disk: kinds that read different inputs each pay that compile
// before the first frame shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "zarn/src/render/kind_shaders.h"
#include "zarn/tests/spirv_words.h"

namespace {
namespace kind_inputs {

using namespace zarn::testing::spirv;

// The stage's input variables that it loads from, by location (built-ins as 1000 + their
// number).
std::set<uint32_t> read_inputs(std::span<const uint32_t> code) {
  std::unordered_map<uint32_t, uint32_t> slot;  // variable id → location or 1000 + built-in
  std::unordered_set<uint32_t> inputs;
  std::unordered_map<uint32_t, uint32_t> chain_base;  // access chain id → what it indexes
  std::set<uint32_t> read;
  std::unordered_set<uint32_t> loaded;
  for_each_instruction(code, [&](uint32_t op, std::span<const uint32_t> w) {
    if (op == kOpDecorate && w.size() >= 3 && w[1] == kDecorationLocation) slot[w[0]] = w[2];
    if (op == kOpDecorate && w.size() >= 3 && w[1] == kDecorationBuiltIn) slot[w[0]] = 1000 + w[2];
    if (op == kOpVariable && w.size() >= 3 && w[2] == kStorageInput) inputs.insert(w[1]);
    if ((op == kOpAccessChain || op == kOpInBoundsAccessChain) && w.size() >= 3) chain_base[w[1]] = w[2];
    if (op == kOpLoad && w.size() >= 3) loaded.insert(w[2]);
  });
  for (uint32_t id : loaded) {
    for (auto b = chain_base.find(id); b != chain_base.end(); b = chain_base.find(id)) id = b->second;
    if (inputs.count(id) && slot.count(id)) read.insert(slot[id]);
  }
  return read;
}

TEST(KindStageInputs, EveryKindButTextReadsEveryInputOfTheStage) {
  using zarn::render::UberVariant;
  // The twelve locations the uber vertex stage writes and the fragment's position.
  const std::set<uint32_t> every{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1000 + 15};
  for (UberVariant v : {UberVariant::Plain, UberVariant::Outline, UberVariant::Subpixel})
    for (uint32_t kinds : {0x1u, 0x2u, 0x8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x100u, 0x400u, 0x800u, 0x1000u}) {
      std::span<const uint32_t> code = zarn::render::uber_kinds_code(v, kinds);
      ASSERT_FALSE(code.empty()) << kinds;
      EXPECT_EQ(read_inputs(code), every) << "variant " << int(v) << ", kinds " << kinds;
    }
}

}  // namespace kind_inputs
}  // namespace
