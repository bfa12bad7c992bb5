/*
 * Fits the corner panel to the game's client area by taking the smallest of the user's scale, the
 * height limit and the width limit. It tries the full layout first and falls back to the rack row
 * if that would need a scale under 0.7. Missing measurements (NaN) drop out of the comparisons.
 */
#include "panel/corner_scale.h"

#include <cmath>

#include "panel/corner_size.h"

namespace vantorel::panel {

namespace {

// min and max that ignore a NaN operand (the other one wins).
float min_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}
float hundredths(float v) { return std::round(v * 100) / 100; }

}  // namespace

CornerScale corner_scale(float corner_lanes, float corner_base_height, float user_scale,
                         bool rack_only, std::uint64_t columns, float client_width,
                         float client_height) {
  // A base height of zero makes the quotient infinite or NaN, and either way the user's scale
  // wins.
  const float cap = min_of(user_scale, 0.2f * client_height / corner_base_height);
  const float rack = corner_rack_width(columns);
  const float rack_width = rack + 26;
  const float available = 0.55f * client_width;
  const float rack_scale = max_of(min_of(cap, available / rack_width), 0.5f);
  if (rack_only) return {hundredths(rack_scale), false, rack_width};

  // The full layout needs at least 200 px of lanes: 344 + 94 + 200 = 638 for 15 columns.
  const float full_min = rack + 94 + 200;
  const float full_scale = min_of(cap, available / full_min);
  if (full_scale < 0.7f) return {hundredths(rack_scale), true, rack_width};
  // A NaN passes the test above, and max_of then turns it into 0.5.
  const float scale = hundredths(max_of(full_scale, 0.5f));
  // At 0.8 with 660 px available the card gets 660 / 0.8 = 825, less than the 838 that 400 px
  // lanes ask for.
  const float base_width =
      std::floor(max_of(min_of(rack + 94 + corner_lanes, available / scale), full_min));
  return {scale, false, base_width};
}

}  // namespace vantorel::panel
