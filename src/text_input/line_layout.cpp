/*
 * Translates between byte offsets and x positions by scanning the painted glyphs from the left,
 * which needs them in ascending order of both index and x. The end of the line has no glyph, so it
 * is handled apart, through the width and the text's length.
 */
#include "text_input/line_layout.h"

namespace vantorel::text_input {

float x_for_index(const LineLayout& line, std::size_t index) {
  for (const ui::ShapedGlyph& g : line.glyphs)
    if (g.index >= index) return g.x;
  return line.width;
}

std::optional<std::size_t> index_for_x(const LineLayout& line, float x) {
  if (x >= line.width) return std::nullopt;
  std::size_t found = 0;
  for (const ui::ShapedGlyph& g : line.glyphs) {
    if (g.x > x) break;
    found = g.index;
  }
  return found;
}

std::size_t closest_index_for_x(const LineLayout& line, float x) {
  // The candidates are the start of every character and the end of the line.
  std::size_t previous_index = 0;
  float previous_x = 0;
  auto pick = [&](std::size_t index, float at) {
    // The strict comparison sends ties left: between boundaries at 0 and 10, x = 5 tests 5 < 5 and
    // keeps the previous index.
    return at - x < x - previous_x ? index : previous_index;
  };
  for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
    const ui::ShapedGlyph& g = line.glyphs[i];
    if (g.x >= x) return i == 0 ? g.index : pick(g.index, g.x);
    previous_index = g.index;
    previous_x = g.x;
  }
  if (line.glyphs.empty() || x >= line.width) return line.len();
  return pick(line.len(), line.width);
}

}  // namespace vantorel::text_input
