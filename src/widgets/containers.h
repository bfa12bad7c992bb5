#pragma once

#include "ui/element.h"

#include <optional>
#include <string>
#include <vector>

// The layout pieces console pages and the settings window are built from. Each returns one
// element and keeps no state; callers add handlers, tab stops and further children.
namespace vantorel::widgets {

// A row 40 high: a 36 px label column (13 px TEXT_SECONDARY), a gap of 8, then `control` in a
// wrapper that takes the rest of the width and may shrink below the control's own width.
ui::Element labeled_row(std::string label, ui::Element control);

// A row at least 44 high with 6 px above and below: a growing column with the title (14 px) and,
// when given, the caption under it (12 px TEXT_MUTED), a gap of 12, then `control` at its own
// size.
ui::Element setting_row(std::string title, std::optional<std::string> caption, ui::Element control);

// A card with padding 4 above and below and 14 at the sides, holding a header (only when a title
// is given: its section title, then the caption) and the rows, with a 1 px HAIRLINE line between
// each two rows.
ui::Element settings_group(std::optional<std::string> title, std::optional<std::string> caption,
                           std::vector<ui::Element> rows);

// An empty white card: padding 14, corner radius 12, a 1 px HAIRLINE border. Its children stack
// in a column.
ui::Element card();

// An empty footer row 64 high that neither grows nor shrinks: padding 20 at the sides, items
// centred, background FOOTER_BACKGROUND and a 1 px HAIRLINE line on top. The caller sets the gap.
ui::Element footer_bar();

// A 1 px HAIRLINE line across its parent with 12 px of space above and below (25 px in all).
ui::Element divider();

}  // namespace vantorel::widgets
