/*
 * Computes the corner panel's unscaled sizes from the column, lane and seat figures.
 */
#include "panel/corner_size.h"

#include <algorithm>

namespace vantorel::panel {

float corner_rack_width(std::uint64_t columns) { return static_cast<float>(columns) * 23 - 1; }

std::uint32_t corner_seat_count(std::optional<std::uint32_t> player_count) {
  return player_count ? std::max<std::uint32_t>(*player_count, 2) : 3;
}

// A null pointer means no rules are known and counts as three seats.
std::uint32_t corner_seat_count(const protocol::Rules* rules) {
  return corner_seat_count(rules ? std::optional(rules->player_count) : std::nullopt);
}

float corner_base_height(std::uint32_t seats) {
  const auto n = static_cast<float>(seats);
  // The 10 is the body's vertical padding, 5 px above and 5 below.
  return std::max(16 * n + 2 * (n - 1), 50.0f) + 10;
}

// The 94 is 24 padding, 8 gap, 50 label and 12 padding around the plays.
LogicalSize corner_body_size(std::uint64_t columns, float corner_lanes, std::uint32_t seats) {
  return {corner_rack_width(columns) + 94 + corner_lanes, corner_base_height(seats)};
}

}  // namespace vantorel::panel
