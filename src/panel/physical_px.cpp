/*
 * Turns scaled floating-point sizes into 32-bit pixel counts without an out-of-range cast.
 */
#include "panel/physical_px.h"

#include <cmath>
#include <limits>

namespace vantorel::panel {

std::int32_t saturate_to_i32(double v) {
  // NaN fails both range comparisons below, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(v);
}

// For example, 26 at scale 1.25 is 32.5, giving 33.
std::int32_t physical_px(double v, double scale) { return saturate_to_i32(std::round(v * scale)); }

double usable_scale(double reported) {
  return reported > 0 && std::isfinite(reported) ? reported : 1.0;
}

}  // namespace vantorel::panel
