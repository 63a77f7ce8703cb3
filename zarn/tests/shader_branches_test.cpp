// No stage of ours branches on a value read from a uniform block. A driver that folds the
// uniform values a branch reads into the code (lavapipe) compiles such a stage again whenever
// its bindings are set, which is every frame, and keeps each copy: a window then grows with
// every frame it draws. The check follows each conditional branch's condition back through the
// SPIR-V to what it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn/src/render/kind_shaders.h"
#include "zarn/tests/compiled_stages.h"
#include "zarn/tests/spirv_words.h"

namespace {

const uint32_t kUniformBranch[] =
#include "uniform_branch.frag.inc"
    ;

using namespace zarn::testing::spirv;

enum class Source : uint8_t { Constant, Uniform, Other };

struct Instruction {
  uint32_t op = 0;
  std::span<const uint32_t> words;  // the operands after the opcode word
};

// The conditions of the module's branches and switches that depend on uniform values and
// constants alone.
std::vector<uint32_t> uniform_branches(std::span<const uint32_t> code) {
  std::unordered_map<uint32_t, Instruction> defs;  // result id → its instruction
  std::unordered_set<uint32_t> types;
  std::vector<uint32_t> conditions;
  for_each_instruction(code, [&](uint32_t op, std::span<const uint32_t> words) {
    Instruction ins{op, words};
    if (op >= kOpTypeVoid && op <= kOpTypeForwardPointer && !ins.words.empty()) {
      types.insert(ins.words[0]);
      defs[ins.words[0]] = ins;
    } else if (op == kOpExtInstImport && !ins.words.empty()) {
      defs[ins.words[0]] = ins;
    } else if (ins.words.size() >= 2 && types.count(ins.words[0])) {
      defs[ins.words[1]] = ins;
    }
    if ((op == kOpBranchConditional || op == kOpSwitch) && !ins.words.empty()) conditions.push_back(ins.words[0]);
  });
  std::unordered_map<uint32_t, Source> memo;
  std::function<Source(uint32_t)> source = [&](uint32_t id) -> Source {
    if (auto it = memo.find(id); it != memo.end()) return it->second;
    memo[id] = Source::Other;  // a cycle through a phi is not uniform
    auto d = defs.find(id);
    if (d == defs.end()) return Source::Other;
    const Instruction& ins = d->second;
    Source s = Source::Other;
    if ((ins.op >= kOpTypeVoid && ins.op <= kOpTypeForwardPointer) || ins.op == kOpExtInstImport ||
        (ins.op >= kOpConstantTrue && ins.op <= kOpSpecConstantOp)) {
      s = Source::Constant;
    } else if (ins.op == kOpLoad && ins.words.size() >= 3) {
      uint32_t base = ins.words[2];
      for (auto b = defs.find(base); b != defs.end() && (b->second.op == kOpAccessChain ||
                                                         b->second.op == kOpInBoundsAccessChain ||
                                                         b->second.op == kOpPtrAccessChain);
           b = defs.find(base))
        base = b->second.words[2];
      auto v = defs.find(base);
      const bool uniform = v != defs.end() && v->second.op == kOpVariable && v->second.words.size() >= 3 &&
                           (v->second.words[2] == kStorageUniform || v->second.words[2] == kStoragePushConstant);
      s = uniform ? Source::Uniform : Source::Other;
    } else if (ins.op == kOpVariable || ins.op == kOpFunctionParameter || ins.op == kOpFunctionCall ||
               ins.op == kOpPhi) {
      s = Source::Other;
    } else {
      // Every operand after the result type and id, less the literals of the few operations
      // that carry some.
      size_t first = 2, last = ins.words.size();
      if (ins.op == kOpExtInst) first = 4;
      if (ins.op == kOpCompositeExtract) last = std::min<size_t>(last, 3);
      if (ins.op == kOpCompositeInsert || ins.op == kOpVectorShuffle) last = std::min<size_t>(last, 4);
      bool uniform = false, other = first >= last;
      for (size_t i = first; i < last; ++i) {
        const Source o = source(ins.words[i]);
        uniform = uniform || o == Source::Uniform;
        other = other || o == Source::Other;
      }
      s = other ? Source::Other : uniform ? Source::Uniform : Source::Constant;
    }
    memo[id] = s;
    return s;
  };
  std::vector<uint32_t> found;
  for (uint32_t c : conditions)
    if (source(c) == Source::Uniform) found.push_back(c);
  return found;
}

TEST(ShaderBranches, TheCheckFindsTheUniformBranchAndPassesTheInputOne) {
  EXPECT_EQ(uniform_branches(kUniformBranch).size(), 1u);
}

TEST(ShaderBranches, NoStageBranchesOnAUniformValue) {
  const struct {
    const char* name;
    std::span<const uint32_t> code;
  } stages[] = {
      {"uber.vert", zarn::testing::kUberVert},
      {"uber.frag", zarn::testing::kUberFrag},
      {"uber_outline.frag", zarn::testing::kUberOutline},
      {"uber_subpixel.frag", zarn::testing::kUberSubpixel},
      {"video.vert", zarn::testing::kVideoVert},
      {"video.frag", zarn::testing::kVideoFrag},
      {"layer_gaussian.frag", zarn::testing::kLayerGaussian},
      {"straight_alpha.vert", zarn::testing::kStraightVert},
      {"straight_alpha.frag", zarn::testing::kStraightFrag},
      {"backdrop_blur.vert", zarn::testing::kBackdropBlur},
      {"backdrop_down.frag", zarn::testing::kBackdropDown},
      {"backdrop_up.frag", zarn::testing::kBackdropUp},
      {"backdrop_composite.vert", zarn::testing::kBackdropCompositeVert},
      {"backdrop_composite.frag", zarn::testing::kBackdropCompositeFrag},
      {"desktop_full.vert", zarn::testing::kDesktopFull},
      {"desktop_window.vert", zarn::testing::kDesktopWindowVert},
      {"desktop_shadow.vert", zarn::testing::kDesktopShadowVert},
      {"desktop_backdrop.frag", zarn::testing::kDesktopBackdrop},
      {"desktop_window.frag", zarn::testing::kDesktopWindowFrag},
      {"desktop_mask.frag", zarn::testing::kDesktopMask},
      {"desktop_shadow.frag", zarn::testing::kDesktopShadowFrag},
      {"desktop_blur_x.frag", zarn::testing::kDesktopBlurX},
      {"desktop_blur_y.frag", zarn::testing::kDesktopBlurY},
  };
  for (const auto& s : stages) EXPECT_TRUE(uniform_branches(s.code).empty()) << s.name;
  using zarn::render::UberVariant;
  for (UberVariant v : {UberVariant::Plain, UberVariant::Outline, UberVariant::Subpixel})
    for (uint32_t kinds : {0x0u, 0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x100u, 0x400u, 0x800u}) {
      std::span<const uint32_t> code = zarn::render::uber_kinds_code(v, kinds);
      ASSERT_FALSE(code.empty()) << kinds;
      EXPECT_TRUE(uniform_branches(code).empty()) << "variant " << int(v) << ", kinds " << kinds;
    }
}

}  // namespace
