/*
 * Each array takes its whole initializer from an include, so the shader words are built into the
 * test binary. The elements are 32-bit words: sizeof gives the code size in bytes, std::size a
 * quarter of that. Being inline, the arrays can be included by several test sources and remain one
 * definition.
 */
#pragma once
// The stages the build compiled, as the SPIR-V words the renderer hands the device: for tests
// that read the code itself.
#include <cstdint>

namespace zarn::testing {

// The include must expand to a complete braced list, because only the equals sign and the
// semicolon stand here. The length is deduced from it.
inline constexpr uint32_t kUberVert[] =
#include "uber.vert.inc"
    ;
inline constexpr uint32_t kUberFrag[] =
#include "uber.frag.inc"
    ;
inline constexpr uint32_t kUberOutline[] =
#include "uber_outline.frag.inc"
    ;
inline constexpr uint32_t kUberSubpixel[] =
#include "uber_subpixel.frag.inc"
    ;
inline constexpr uint32_t kVideoVert[] =
#include "video.vert.inc"
    ;
inline constexpr uint32_t kVideoFrag[] =
#include "video.frag.inc"
    ;
inline constexpr uint32_t kLayerGaussian[] =
#include "layer_gaussian.frag.inc"
    ;
inline constexpr uint32_t kStraightVert[] =
#include "straight_alpha.vert.inc"
    ;
inline constexpr uint32_t kStraightFrag[] =
#include "straight_alpha.frag.inc"
    ;
// Filled from a vertex include, unlike the two fragment arrays after it, though the name has no
// Vert.
inline constexpr uint32_t kBackdropBlur[] =
#include "backdrop_blur.vert.inc"
    ;
inline constexpr uint32_t kBackdropDown[] =
#include "backdrop_down.frag.inc"
    ;
inline constexpr uint32_t kBackdropUp[] =
#include "backdrop_up.frag.inc"
    ;
inline constexpr uint32_t kBackdropCompositeVert[] =
#include "backdrop_composite.vert.inc"
    ;
inline constexpr uint32_t kBackdropCompositeFrag[] =
#include "backdrop_composite.frag.inc"
    ;
// Vertex code as well, again without Vert in the name.
inline constexpr uint32_t kDesktopFull[] =
#include "desktop_full.vert.inc"
    ;
inline constexpr uint32_t kDesktopWindowVert[] =
#include "desktop_window.vert.inc"
    ;
inline constexpr uint32_t kDesktopShadowVert[] =
#include "desktop_shadow.vert.inc"
    ;
inline constexpr uint32_t kDesktopBackdrop[] =
#include "desktop_backdrop.frag.inc"
    ;
inline constexpr uint32_t kDesktopWindowFrag[] =
#include "desktop_window.frag.inc"
    ;
inline constexpr uint32_t kDesktopMask[] =
#include "desktop_mask.frag.inc"
    ;
inline constexpr uint32_t kDesktopShadowFrag[] =
#include "desktop_shadow.frag.inc"
    ;
inline constexpr uint32_t kDesktopBlurX[] =
#include "desktop_blur_x.frag.inc"
    ;
inline constexpr uint32_t kDesktopBlurY[] =
#include "desktop_blur_y.frag.inc"
    ;

}  // namespace zarn::testing
