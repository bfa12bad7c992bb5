#pragma once

// The overlay threads work in physical pixels; sizes come in logical pixels.

#include <cstdint>

namespace vantorel::panel {

// v × scale rounded to the nearest integer, halves away from zero, saturated to 32 bits; not a
// number gives 0.
std::int32_t physical_px(double v, double scale);

// The platform's scale factor, or 1 when it reports none (0, negative or not a number).
double usable_scale(double reported);

// A float converted to a whole number of pixels the same way casts cannot be trusted to:
// saturated to 32 bits, not a number giving 0.
std::int32_t saturate_to_i32(double v);

}  // namespace vantorel::panel
