#pragma once

#include "ui/element.h"

#include <cstdint>

// The looks elements take while the pointer is over them. Each function replaces the element's
// hover style with one that sets only the fields named below; every other field stays unset, so
// the element keeps its normal value there (a border colour shows only where the element has a
// border of its own). Normal style, pressed style, children and handlers are left alone.
namespace vantorel::widgets {

// Background HAIRLINE: the count menu's rows that are not the current choice.
ui::Element menu_item_hover(ui::Element element);
// Background FILL_SUBTLE: clickable rows and links.
ui::Element row_hover(ui::Element element);
// Border colour `rgb` and background `rgb` at alpha 0.1: the placement preview's slots.
ui::Element preview_slot_hover(ui::Element element, std::uint32_t rgb);
// Border colour INK and background SURFACE: the table chooser card.
ui::Element chooser_hover(ui::Element element);
// Background SHADOW at alpha 0.05: the account menu's sign-out row.
ui::Element danger_item_hover(ui::Element element);
// Border colour TEXT_MUTED: the custom deck editor's count dropdowns.
ui::Element dropdown_hover(ui::Element element);
// Background SURFACE: the window picker's "no table" row.
ui::Element window_row_hover(ui::Element element);
// Background white at alpha 0.08 and text colour PANEL_HOVER_TEXT: the floating panel's header
// buttons.
ui::Element panel_button_hover(ui::Element element);
// Background white at alpha 0.1: the floating panel's toolbar buttons.
ui::Element panel_icon_hover(ui::Element element);

}  // namespace vantorel::widgets
