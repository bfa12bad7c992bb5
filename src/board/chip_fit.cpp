/*
 * Estimates chip widths from character classes, then uses the estimates to decide which plays stay
 * on a one-line lane.
 */
#include "board/chip_fit.h"

#include "board/text_advance.h"

namespace vantorel::board {

float chip_width(std::string_view label, float font_size, float padding_x) {
  float advance = 0;
  // The header has no step because each branch must move pos on; next_char does so itself.
  for (std::size_t pos = 0; pos < label.size();) {
    // Tested before single characters, so "110" reads as "1" and "10": 0.6 + 0.64.
    if (label.substr(pos, 2) == "10") {
      advance += 0.64f;
      pos += 2;
    } else if (next_char(label, pos)) {
      advance += 0.6f;
    } else {
      advance += 0.75f;
    }
  }
  return font_size * advance + 2 * padding_x;
}

PlaysFit fit_plays(std::span<const std::string> plays, const LaneMetrics& metrics) {
  if (!metrics.fit || !(metrics.plays_max_width > 0) || plays.empty()) return {};
  const auto width_of = [&](const std::string& play) {
    return chip_width(play, metrics.chip_font_size, metrics.chip_padding_x) + metrics.chip_gap;
  };
  float total = 0;
  for (const auto& play : plays) total += width_of(play);
  // Each width includes a gap, but the row has one gap fewer: five plays of 14 with gap 2 take 70
  // − 2 = 68.
  if (!(total - metrics.chip_gap > metrics.plays_max_width)) return {};

  const float limit = metrics.plays_max_width + kClipOverhang;
  float sum = 0;
  std::size_t first = plays.size();
  while (first > 0) {
    --first;
    sum += width_of(plays[first]);
    if (sum > limit) break;
  }
  return {first, true};
}

}  // namespace vantorel::board
