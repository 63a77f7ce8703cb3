/*
 * Gives each finding kind one shared constant, so the checks that produce a kind and the filters
 * that look it up agree on its text. The views point at string literals and stay valid for the
 * whole run, so candidates can hold them without copying. The text also decides the order of
 * findings on the same frame, so renaming a kind can reorder the list.
 */
#pragma once
// The finding kinds of the whole gate: the exact names a finding's `kind` holds.
#include <string_view>

namespace zarn::gate_kind {

inline constexpr std::string_view kPopIn = "pop-in";
inline constexpr std::string_view kAppearThenJump = "appear-then-jump";
inline constexpr std::string_view kPopOut = "pop-out";
inline constexpr std::string_view kCutExit = "cut-exit";
// Opacity that falls and comes back; a one-way step is kFadeSnap.
inline constexpr std::string_view kFlicker = "flicker";
inline constexpr std::string_view kJump = "jump";
inline constexpr std::string_view kOffsetJump = "offset-jump";
inline constexpr std::string_view kJerk = "jerk";
inline constexpr std::string_view kOvershoot = "overshoot";
inline constexpr std::string_view kJiggle = "jiggle";
inline constexpr std::string_view kReversal = "reversal";
inline constexpr std::string_view kFadeSnap = "fade-snap";
inline constexpr std::string_view kTextSwap = "text-swap";
inline constexpr std::string_view kLoadMotion = "load-motion";
inline constexpr std::string_view kFlash = "flash";
inline constexpr std::string_view kSnap = "snap";
inline constexpr std::string_view kChangesTwice = "changes-twice";
inline constexpr std::string_view kLoopJump = "loop-jump";
inline constexpr std::string_view kScrollCommit = "scroll-commit";
inline constexpr std::string_view kStopStart = "stop-start";
inline constexpr std::string_view kRemount = "remount";
inline constexpr std::string_view kTwice = "twice";
inline constexpr std::string_view kLandsUnseen = "lands-unseen";
inline constexpr std::string_view kUnpinned = "unpinned";
inline constexpr std::string_view kWakesAfterEnd = "wakes-after-end";
inline constexpr std::string_view kNeverSettles = "never-settles";

}  // namespace zarn::gate_kind
