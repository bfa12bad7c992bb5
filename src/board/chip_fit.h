#pragma once

// Play chips: their estimated width and which of a lane's plays fit on its one line.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "board/lane_metrics.h"

namespace vantorel::board {

// Estimated rendered width of a chip: every "10" counts as one glyph of advance 0.64, any other
// ASCII character 0.6 and any other character 0.75, times the font size, plus the padding on
// both sides.
float chip_width(std::string_view label, float font_size, float padding_x);

// Which plays a lane shows: the plays from `first` to the end, in play order. When `clipped`,
// the row is packed to its right end and a fade covers its left edge.
struct PlaysFit {
  std::size_t first = 0;
  bool clipped = false;
  friend bool operator==(const PlaysFit&, const PlaysFit&) = default;
};

// Width of the fade laid over the left edge of a clipped lane.
inline constexpr float kClipFadeWidth = 44;
// How far past the available width the newest plays may reach before older ones are dropped;
// the fade covers the overhang.
inline constexpr float kClipOverhang = 40;

// Outside fit mode, or without a width limit, every play shows. In fit mode a lane whose chips
// are wider than `plays_max_width` keeps its newest plays: walking back from the newest, it takes
// plays until their widths (each with one gap) exceed the limit plus the overhang. The newest
// play is always kept.
PlaysFit fit_plays(std::span<const std::string> plays, const LaneMetrics& metrics);

}  // namespace vantorel::board
