#pragma once

#include "ui/color.h"
#include "ui/element.h"

#include <string>

namespace vantorel::widgets {

// One of the program's embedded "icons/" images, `size` wide and high, neither growing nor
// shrinking, drawn in `tint` (the icon's text colour, so hover and group-hover styles can change
// it).
ui::Element icon(std::string path, float size, ui::Hsla tint);

// The small arrow between a white popover and what opened it: 14 x 8, a white triangle whose two
// slanted sides carry the popover's BORDER line. Pointing down, its tip is at the bottom edge and
// its flat side at the top; pointing up, the reverse.
ui::Element chevron(bool points_down);

}  // namespace vantorel::widgets
