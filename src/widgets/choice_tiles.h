#pragma once

#include "ui/element.h"

#include <string>

namespace vantorel::widgets {

// A tile of the game picker, 214/3 x 44 (three to a row), corner radius 8, the label centred in
// 15 px semibold. Its background, border and text go from SURFACE, BORDER and INK towards INK,
// INK and white by `progress` (the tile's animated selection, 0..1). Unless disabled it shows the
// pointing hand and, while less than half selected, a TEXT_MUTED border under the pointer.
ui::Element game_tile(std::string id, std::string label, float progress, bool disabled);

// A 104 x 34 option of the AI rules dialog, corner radius 8, 13 px label centred: INK with white
// semibold text when selected, else white with a 1 px BORDER and INK text. The pointing hand.
ui::Element rule_option(std::string id, std::string label, bool selected);

}  // namespace vantorel::widgets
