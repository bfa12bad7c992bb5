/*
 * Holds the panel's state, applies what the console and the dock report to it, and turns it into
 * an element tree. Each change is written into state_ and then notified to the context; render
 * picks a layout from the mode and hands it the state. Clicks travel the other way: a button runs
 * an on_ method through panel_click, which only emits a command, so the state changes when an
 * answering update arrives. Render is also a writer, because it records the window's size for the
 * docked styles.
 */
#include "panel/panel_view.h"

#include <type_traits>

#include "panel/corner_layout.h"
#include "panel/docked_layouts.h"
#include "panel/panel_widgets.h"

namespace vantorel::panel {

// Fields not passed in, such as the status texts and the scale, keep PanelState's defaults until a
// model or dock event sets them.
Panel::Panel(PanelStyle mode, bool flip, std::vector<SeatLane> seats,
             std::optional<board::RankCounts> remaining, std::uint64_t round_number,
             std::string title) {
  state_.seats = std::move(seats);
  state_.remaining = remaining;
  state_.round_number = round_number;
  state_.title = std::move(title);
  state_.mode = mode;
  state_.flip = flip;
}

void Panel::apply_model(PanelModel model, ui::Context<Panel>& cx) {
  state_.seats = std::move(model.seats);
  state_.remaining = model.remaining;
  state_.round_number = model.round_number;
  state_.title = std::move(model.title);
  state_.status_tone = model.status_tone;
  state_.status = std::move(model.status);
  state_.recognition_tone = model.recognition_tone;
  state_.recognition = std::move(model.recognition);
  state_.notice_tone = model.notice_tone;
  state_.notice = std::move(model.notice);
  state_.network_lost = model.network_lost;
  state_.opacity = model.opacity;
  state_.rack_only = model.rack_only;
  state_.hide_finished = model.hide_finished;
  // The mode must be current here: a model applied before a switch to Corner leaves the window's
  // size in place until the next model.
  if (state_.mode == PanelStyle::Corner) state_.corner_size = model.corner_size;
  cx.notify();
}

void Panel::set_layout(PanelStyle mode, bool flip, ui::Context<Panel>& cx) {
  state_.mode = mode;
  state_.flip = flip;
  state_.collapsed = false;
  cx.notify();
}

void Panel::set_collapsed(bool collapsed, ui::Context<Panel>& cx) {
  state_.collapsed = collapsed;
  cx.notify();
}

void Panel::apply_dock_event(const DockEvent& event, ui::Context<Panel>& cx) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // Layout leaves collapsed alone, so a panel the user folded stays folded when the dock
        // reports a new layout.
        if constexpr (std::is_same_v<E, DockEvent::Layout>) {
          state_.mode = e.mode;
          state_.flip = e.flip;
          state_.tab = e.tab;
        } else if constexpr (std::is_same_v<E, DockEvent::Hover>) {
          state_.dimmed = e.dimmed;
          state_.interactive = e.interactive;
        } else if constexpr (std::is_same_v<E, DockEvent::Moved>) {
          // Only the corner reaches the state; the rest of the event is left unread.
          state_.mode = PanelStyle::Corner;
          state_.flip = e.corner_bottom;
        } else if constexpr (std::is_same_v<E, DockEvent::Scale>) {
          state_.forced_rack = e.forced_rack;
          state_.scale = e.scale;
          state_.base_width = e.base_width;
        }
      },
      event.value);
  // WindowGone matched no branch above, so there is nothing to redraw.
  if (!std::holds_alternative<DockEvent::WindowGone>(event.value)) cx.notify();
}

void Panel::on_expand(ui::Context<Panel>& cx) {
  cx.emit(PanelCommand{PanelCommand::SetCollapsed{false}});
}
void Panel::on_fold(ui::Context<Panel>& cx) {
  cx.emit(PanelCommand{PanelCommand::SetCollapsed{true}});
}
void Panel::on_reset(ui::Context<Panel>& cx) { cx.emit(PanelCommand{PanelCommand::Reset{}}); }
void Panel::on_open_console(ui::Context<Panel>& cx) {
  cx.emit(PanelCommand{PanelCommand::OpenConsole{}});
}
void Panel::on_swap_corner(ui::Context<Panel>& cx) {
  cx.emit(PanelCommand{PanelCommand::SwapCorner{}});
}
void Panel::on_toggle_rack_only(ui::Context<Panel>& cx) {
  cx.emit(PanelCommand{PanelCommand::ToggleRackOnly{}});
}

ui::Element Panel::render(ui::Window& window, ui::Context<Panel>& cx) {
  ui::Element layout;
  switch (state_.mode) {
    case PanelStyle::Corner:
      layout = render_corner_layout(state_, cx);
      break;
    case PanelStyle::Edge: {
      const ui::Size size = window.viewport_size();
      // Stored before the layout is built, so the lanes are measured from this frame's window
      // rather than the last one's.
      state_.corner_size = {size.width, size.height};
      layout = state_.collapsed ? render_edge_bar(state_, cx) : render_edge_layout(state_, cx);
      break;
    }
    case PanelStyle::Side: {
      const ui::Size size = window.viewport_size();
      state_.corner_size = {size.width, size.height};
      // Clearing one flag does not bring the full layout back while the other is set.
      layout = state_.collapsed || state_.tab ? render_side_tab(state_, cx)
                                              : render_side_layout(state_, cx);
      break;
    }
  }
  return ui::div()
      .size_full()
      .bg(ui::transparent_black())
      .font_family(look::kFontFamily)
      .text_color(ui::rgb(look::kText))
      .child(std::move(layout));
}

ui::Handler<ui::ClickEvent> panel_click(ui::Context<Panel>& cx, PanelHandler handler) {
  // The handler is captured by value, as the listener runs after this call has returned.
  return cx.listener([handler](Panel& panel, const ui::ClickEvent&, ui::EventContext&,
                               ui::Context<Panel>& c) { (panel.*handler)(c); });
}

void close_panel_window(ui::App& app, ui::WindowHandle window) { app.close_window(window); }

}  // namespace vantorel::panel
