#pragma once

#include "ui/color.h"

#include <cstdint>

namespace vantorel::widgets {

// The colour of a palette value 0xRRGGBB (its low 24 bits) at alpha 1. Where the channels tie for
// the largest, the hue follows red, then green, then blue.
ui::Hsla hex_color(std::uint32_t rgb);

// Blends each gamma-encoded channel and alpha as stored, from + (to - from) * t: no linear light,
// no blending in HSL. `t` is not clamped, so values outside 0..1 extrapolate.
ui::Hsla mix_color(const ui::Hsla& from, const ui::Hsla& to, float t);

}  // namespace vantorel::widgets
