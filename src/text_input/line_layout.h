#pragma once

#include "ui/shaped_line.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::text_input {

// Where the characters of a field's content stood in its last paint: one glyph per character,
// with the character's byte offset into `text` (the content as it was painted) and its x
// position from the text's left edge, and the advance of the whole line.
struct LineLayout {
  std::string text;
  std::vector<ui::ShapedGlyph> glyphs;
  float width = 0;
  std::size_t len() const { return text.size(); }
};

// The x position of the first glyph at or after `index`; the line's width when none is.
float x_for_index(const LineLayout& line, std::size_t index);
// The offset of the character under `x`: the last glyph starting at or before it (0 before the
// first); nothing at or past the line's end.
std::optional<std::size_t> index_for_x(const LineLayout& line, float x);
// The character boundary nearest to `x`, the end of the line being one: a tie goes to the
// boundary on the left; positions before the text give 0, after it the line's length.
std::size_t closest_index_for_x(const LineLayout& line, float x);

}  // namespace vantorel::text_input
