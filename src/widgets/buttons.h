#pragma once

#include "ui/element.h"

#include <cstdint>
#include <string>

// The console's buttons. Each function returns one element and keeps no state: the caller adds
// the click handler, the tab stop (`focus_ring`) and any tooltip, and for `button` the label.
namespace vantorel::widgets {

// The four looks of a button. Every kind but `Disabled` shows the pointing hand and changes under
// the pointer and while pressed; a `Disabled` button never changes and keeps the arrow.
enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Danger = 2, Disabled = 3 };

// Height 34, 14 px padding at the sides, corner radius 8, a 1 px border, 13 px semibold text,
// children centred with a gap of 6. No children: `button("picker-ok", ButtonKind::Primary)
// .child("确定")`.
ui::Element button(std::string id, ButtonKind kind);
// The same with `label` as its only child.
ui::Element button(std::string id, std::string label, ButtonKind kind);

// A button with a 16 x 16 icon before its label. The icon is tinted DANGER for `Danger` and INK for
// every other kind, also for `Disabled`, whose label is TEXT_SECONDARY.
ui::Element icon_button(std::string id, std::string icon_path, std::string label, ButtonKind kind);

// A coloured text that acts as a link: 13 px semibold ACCENT, ACCENT_HOVER under the pointer.
ui::Element link_button(std::string id, std::string text);

// A close or minimise button of a title bar drawn by the program: 46 wide and `height` high, a
// 14 x 14 icon in TEXT_SECONDARY, marked as the window's close or minimise control. Under the
// pointer a close button turns CLOSE_HOVER with a white icon, any other FILL_SUBTLE.
ui::Element title_bar_button(std::string id, std::string icon_path, ui::WindowControlArea area,
                             float height);

// The icon turned white while the element group `group` is under the pointer (its previous group
// hover style is dropped).
ui::Element white_on_group_hover(ui::Element icon, std::string group);

}  // namespace vantorel::widgets
