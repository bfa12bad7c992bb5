#pragma once

#include "ui/element.h"

#include <cstdint>
#include <string>

// Captions and small labels of the console pages. Each returns one element and keeps no state.
namespace vantorel::widgets {

// The grey caption above a group of controls: 12 px semibold TEXT_SECONDARY.
ui::Element section_title(std::string text);
// The same caption for a text built at run time (one function serves both in C++).
inline ui::Element section_title_string(std::string text) { return section_title(std::move(text)); }

// A 13 px TEXT_SECONDARY text with, when `show_chevron`, a 12 x 12 "icons/right.svg" after a gap
// of 4. The text child is there even when empty. No click handler of its own.
ui::Element nav_row(std::string text, bool show_chevron);

// A pill 18 high with 6 px padding at the sides and corner radius 6, `background` behind 12 px
// semibold text in `text_color` (both 0xRRGGBB); it neither grows nor shrinks.
ui::Element badge(std::string text, std::uint32_t background, std::uint32_t text_color);

}  // namespace vantorel::widgets
