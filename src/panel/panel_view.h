#pragma once

// The card panel's view: the entity of the floating panel window. It keeps the last model the
// console pushed and the layout state the console and the dock thread feed it, draws itself from
// that copy, and talks back only through `PanelCommand` events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/ranks.h"
#include "panel/dock_config.h"
#include "panel/panel_command.h"
#include "panel/panel_model.h"
#include "ui/window.h"

namespace vantorel::panel {

// Everything the panel draws from.
struct PanelState {
  std::vector<SeatLane> seats;
  std::optional<board::RankCounts> remaining;
  std::uint64_t round_number = 0;
  std::string title;
  Tone status_tone = Tone::Good;
  std::string status = "等待手牌";
  Tone recognition_tone = Tone::Good;
  std::string recognition = "识别正常";
  Tone notice_tone = Tone::Good;
  std::optional<std::string> notice;
  // The corner body's unscaled size; outside the corner layout the render keeps the window's
  // size here, which the edge layout's lanes are measured from.
  LogicalSize corner_size{300, 600};
  float opacity = 0.92f;
  // The corner scale and unscaled base width the dock thread computed.
  float scale = 1.0f;
  float base_width = 640;
  PanelStyle mode = PanelStyle::Side;
  // Side: left of the game; Edge: above it; Corner: at the bottom corner.
  bool flip = false;
  bool network_lost = false;
  // The corner panel is faded while the pointer is over it.
  bool dimmed = false;
  // The corner panel takes the mouse (Ctrl held over it): border, toolbar, drag.
  bool interactive = false;
  bool rack_only = false;
  bool hide_finished = false;
  // The dock found no room for the full corner layout.
  bool forced_rack = false;
  // The user folded the docked panel.
  bool collapsed = false;
  // The dock found no room beside or above/below the game and shows the thin tab, which draws
  // as the folded side tab whatever `collapsed` says.
  bool tab = false;

  friend bool operator==(const PanelState&, const PanelState&) = default;
};

class Panel {
 public:
  // The opener passes the label-only seats of the round's seat table, no counts and round 0, and
  // pushes a full model right after.
  Panel(PanelStyle mode, bool flip, std::vector<SeatLane> seats,
        std::optional<board::RankCounts> remaining, std::uint64_t round_number, std::string title);

  const PanelState& state() const { return state_; }

  // Moves a new model in. The corner size is taken only in the corner layout: elsewhere the
  // render keeps the window's size there.
  void apply_model(PanelModel model, ui::Context<Panel>& cx);
  // The layout the preferences give; also unfolds a folded panel.
  void set_layout(PanelStyle mode, bool flip, ui::Context<Panel>& cx);
  void set_collapsed(bool collapsed, ui::Context<Panel>& cx);
  // What the dock thread reported: the layout it used, the corner's hover state, a drop of the
  // dragged corner panel, the corner scale. A gone window changes nothing here.
  void apply_dock_event(const DockEvent& event, ui::Context<Panel>& cx);

  // The buttons' handlers: each emits its command and changes nothing.
  void on_expand(ui::Context<Panel>& cx);
  void on_fold(ui::Context<Panel>& cx);
  void on_reset(ui::Context<Panel>& cx);
  void on_open_console(ui::Context<Panel>& cx);
  void on_swap_corner(ui::Context<Panel>& cx);
  void on_toggle_rack_only(ui::Context<Panel>& cx);

  ui::Element render(ui::Window& window, ui::Context<Panel>& cx);

 private:
  PanelState state_;
};

// A click handler that runs one of the panel's handlers as an update of the panel.
using PanelHandler = void (Panel::*)(ui::Context<Panel>&);
ui::Handler<ui::ClickEvent> panel_click(ui::Context<Panel>& cx, PanelHandler handler);

// Closes the panel window; a window already gone is ignored.
void close_panel_window(ui::App& app, ui::WindowHandle window);

}  // namespace vantorel::panel
