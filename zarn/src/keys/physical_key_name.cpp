/*
 * Maps a physical key code to a fixed lowercase name: three contiguous code ranges are answered by
 * arithmetic, and the rest by a scan of a small table. The returned views point into constants
 * with static storage, so callers may keep them.
 */
#include "zarn/src/keys/physical_key_name.h"

#include <array>

namespace zarn {
namespace {

struct NamedCode {
  uint8_t code;
  std::string_view name;
};

// The named keys in the shell's numbering beside the letters, digits and function keys.
constexpr std::array<NamedCode, 26> kNamedCodes = {{
    {114, "escape"},   {57, "enter"},      {62, "space"},     {63, "tab"},          {52, "backspace"},
    {72, "delete"},    {76, "insert"},     {75, "home"},      {73, "end"},          {78, "pageup"},
    {77, "pagedown"},  {80, "left"},       {81, "right"},     {82, "up"},           {79, "down"},
    {45, "minus"},     {15, "equal"},      {4, "comma"},      {46, "period"},       {49, "slash"},
    {48, "semicolon"}, {47, "quote"},      {2, "bracketleft"}, {3, "bracketright"}, {1, "backslash"},
    {0, "backquote"},
}};

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::array<std::string_view, 24> kFunctionNames = {
    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
    "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};

}  // namespace

std::optional<std::string_view> physical_key_name(uint8_t code) {
  // Code 19 is "a" and 44 is "z"; below, 5 is "0", 14 is "9", 159 is "f1" and 182 is "f24".
  if (code >= 19 && code <= 44) return kLetters.substr(code - 19, 1);
  if (code >= 5 && code <= 14) return kDigits.substr(code - 5, 1);
  if (code >= 159 && code <= 182) return kFunctionNames[code - 159];
  // No table code falls inside the ranges above, so the order of the tests does not matter.
  // Modifier keys and the numpad Enter (101) end up with no name.
  for (const NamedCode& n : kNamedCodes)
    if (n.code == code) return n.name;
  return std::nullopt;
}

}  // namespace zarn
