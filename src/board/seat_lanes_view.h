#pragma once

// The seat lanes: one row per seat with its name, its cards left and its plays as small chips.

#include <span>
#include <string>

#include "board/lane_metrics.h"
#include "board/seat_lane.h"
#include "ui/element.h"

namespace vantorel::board {

// Family of the lane texts other than the rank-font numbers.
inline constexpr const char* kLaneFontFamily = "Microsoft YaHei UI";

// One play: a fixed-size chip in the rank font.
ui::Element play_chip(const std::string& label, const LaneMetrics& metrics);

// A column of lanes, `lane_gap` apart, in the given order. In fit mode the lanes share the
// column's height and keep their newest plays on one line; otherwise chips wrap.
ui::Element render_seat_lanes(std::span<const SeatLane> lanes, const LaneMetrics& metrics,
                              float lane_gap);

}  // namespace vantorel::board
