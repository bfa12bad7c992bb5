#pragma once

// The trees of the docked panel: the side layout beside the game window and its folded tab, the
// edge layout above or below it and its folded bar. The dock thread sizes the window; these fill
// it.

#include "panel/panel_view.h"
#include "ui/element.h"

namespace vantorel::panel {

ui::Element render_side_layout(const PanelState& panel, ui::Context<Panel>& cx);
ui::Element render_side_tab(const PanelState& panel, ui::Context<Panel>& cx);
ui::Element render_edge_layout(const PanelState& panel, ui::Context<Panel>& cx);
ui::Element render_edge_bar(const PanelState& panel, ui::Context<Panel>& cx);

}  // namespace vantorel::panel
