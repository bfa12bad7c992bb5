#pragma once

// The rack column of one rank: a card face with the rank's label over the number of its cards
// still unseen.

#include <cstddef>
#include <optional>

#include "board/ranks.h"
#include "ui/element.h"

namespace vantorel::board {

struct RackCellSize {
  float face_height = 0;
  float count_height = 0;
  float label_font_size = 0;
  float count_font_size = 0;
  float face_radius = 0;
};

// A column: the face (light while the rank is out or the counts are unknown, dark once it is
// finished) and the count line ("—" while unknown). The caller sets the column's width and flex
// behaviour.
ui::Element rack_cell(const std::optional<RankCounts>& counts, std::size_t rank,
                      const RackCellSize& size);

}  // namespace vantorel::board
