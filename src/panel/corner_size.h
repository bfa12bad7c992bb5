#pragma once

// Sizes of the corner panel that the model, the dock configuration and the opening window size
// must agree on: if they drift, the card no longer fits its window.

#include <cstdint>
#include <optional>

#include "protocol/registry.h"

namespace vantorel::panel {

struct LogicalSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// The unscaled rack row of the corner panel: 22 px columns 1 px apart.
float corner_rack_width(std::uint64_t columns);

// Seats counted for the corner height: 3 without a round profile, else the player count but at
// least 2.
std::uint32_t corner_seat_count(std::optional<std::uint32_t> player_count);
std::uint32_t corner_seat_count(const protocol::Rules* rules);

// Unscaled height of the corner body: 16 px lanes 2 px apart, at least 50, plus 10 of padding
// (60 for two seats, 62 for three, 80 for four).
float corner_base_height(std::uint32_t seats);

// Unscaled size of the corner body: the rack row, 94 px of label and padding, and the lanes.
LogicalSize corner_body_size(std::uint64_t columns, float corner_lanes, std::uint32_t seats);

}  // namespace vantorel::panel
