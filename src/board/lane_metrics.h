#pragma once

// The sizes and switches of one seat-lane drawing, and the fixed set of the side layout.

namespace vantorel::board {

struct LaneMetrics {
  // Lanes share the height and keep their chips on one line, clipping old plays (corner and edge
  // layouts); otherwise chips wrap and lanes have a minimum height (side layout).
  bool fit = false;
  // Width available to one lane's chips in fit mode; 0 means no limit.
  float plays_max_width = 0;
  float label_width = 0;
  float label_font_size = 0;
  float count_font_size = 0;
  float chip_height = 0;
  float chip_font_size = 0;
  float chip_padding_x = 0;
  float chip_gap = 0;
  float lane_radius = 0;
  float chip_radius = 0;
  // Whether "张" follows the cards-left number.
  bool show_unit = false;

  friend bool operator==(const LaneMetrics&, const LaneMetrics&) = default;
};

// The side layout's lanes: wrapping chips, a 68 px label cell and the unit after the count.
inline constexpr LaneMetrics kSideLaneMetrics{
    .fit = false,
    .plays_max_width = 0,
    .label_width = 68,
    .label_font_size = 13,
    .count_font_size = 18,
    .chip_height = 22,
    .chip_font_size = 14,
    .chip_padding_x = 5,
    .chip_gap = 4,
    .lane_radius = 8,
    .chip_radius = 5,
    .show_unit = true,
};
inline constexpr float kSideLaneGap = 3;

// Minimum height of a lane outside fit mode.
inline constexpr float kWrapLaneMinHeight = 44;
// Padding of the label cell: wider cells get more room on each side.
inline constexpr float label_cell_padding_x(float label_width) {
  return label_width >= 72 ? 8.0f : 6.0f;
}

}  // namespace vantorel::board
