#pragma once

#include "ui/element.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::widgets {

// The title bar of a window drawn by the program (the settings window): a row 40 high with the
// `leading` element when given, then the drag region `drag_id` (it takes the free width and holds
// the 13 px semibold title, 14 px from the left edge or 6 px after the leading element; pressing
// there and moving drags the window), then the close button `close_id`. No background: the
// window's shows through.
ui::Element window_title_bar(std::string drag_id, std::string close_id, std::string title,
                             std::optional<ui::Element> leading = std::nullopt);

// An empty chip of the console's title bar: 30 high, 10 px padding at the sides, corner radius 6,
// 13 px semibold, a row with gap 6, the pointing hand; `hover_background` (0xRRGGBB) under the
// pointer and HAIRLINE while pressed. The caller adds its icon and label.
ui::Element title_chip(std::string id, std::uint32_t hover_background);

}  // namespace vantorel::widgets
