#pragma once
// SPIR-V as the shader checks read it: the opcodes, decorations and storage classes they look
// at, and a walk over a module's instructions.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarn::testing::spirv {

enum : uint32_t {
  kOpExtInstImport = 11,
  kOpExtInst = 12,
  kOpTypeVoid = 19,
  kOpTypeForwardPointer = 39,
  kOpConstantTrue = 41,
  kOpSpecConstantOp = 52,
  kOpFunctionParameter = 55,
  kOpFunctionCall = 57,
  kOpVariable = 59,
  kOpLoad = 61,
  kOpAccessChain = 65,
  kOpInBoundsAccessChain = 66,
  kOpPtrAccessChain = 67,
  kOpDecorate = 71,
  kOpVectorShuffle = 79,
  kOpCompositeExtract = 81,
  kOpCompositeInsert = 82,
  kOpPhi = 245,
  kOpBranchConditional = 250,
  kOpSwitch = 251,
  kDecorationBuiltIn = 11,
  kDecorationLocation = 30,
  kStorageInput = 1,
  kStorageUniform = 2,
  kStoragePushConstant = 9,
};

// Calls fn(opcode, operands after the opcode word) for each instruction after the header,
// stopping at one whose length runs past the module.
template <class Fn>
void for_each_instruction(std::span<const uint32_t> code, Fn&& fn) {
  for (size_t at = 5; at < code.size();) {
    const uint32_t count = code[at] >> 16, op = code[at] & 0xffff;
    if (count == 0 || at + count > code.size()) return;
    fn(op, code.subspan(at + 1, count - 1));
    at += count;
  }
}

}  // namespace zarn::testing::spirv
