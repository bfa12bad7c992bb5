// The two overlay windows: opening the panel with its dock thread and applying the dock's
// events, re-applying the preferences, the panel's commands, the AI strip with its follow thread,
// and the preference handlers that change them.

#include <type_traits>
#include <variant>

#include "ai_overlay/strip_text.h"
#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/panel_beside_console.h"
#include "console/ui_waits.h"
#include "panel/corner_size.h"
#include "panel/panel_prefs.h"
#include "panel/seat_lanes.h"

namespace vantorel::console {

namespace {

// Opens, updates and closes the two overlay windows, the panel and the AI strip, and carries
// preference changes to them. Each overlay is a record holding its window, its view and, when a
// valid table window is known, a link to a thread that places it. Settings flow from prefs through
// a save to the thread's shared state and the view; dock events flow back through a queue and
// dock_event_task into on_dock_event. To close an overlay, its record is reset before the window
// is closed. push_panel rebuilds the panel's model from the controller's current fields, so those
// are changed before it is called.
ui::WindowOptions overlay_window_options(panel::LogicalSize size, bool show, bool movable) {
  ui::WindowOptions o;
  o.size = {size.width, size.height};
  o.title_bar = ui::TitleBar::none;
  o.kind = ui::WindowKind::popup;
  o.focus = false;
  o.show = show;
  o.movable = movable;
  o.resizable = false;
  o.minimizable = false;
  o.background = ui::WindowBackground::transparent;
  return o;
}

// Decides whether a strip is shown: each state other than Idle counts as something to show.
bool advice_idle(const tracking::AiAdviceState& s) {
  return std::holds_alternative<tracking::AiAdviceState::Idle>(s.value);
}

}  // namespace

// Runs beside one panel and ends when the queue closes, the controller is gone, the panel has
// another serial, or on_dock_event returns false. If panel 1 is replaced by panel 2, the next
// event from dock 1 finds serial 2 and ends this task, while the task of panel 2 goes on.
ui::Task dock_event_task(WeakConsole weak, ui::App& app,
                         std::shared_ptr<QueueReceiver<panel::DockEvent>> events,
                         std::uint64_t panel_serial) {
  for (;;) {
    auto next = next_item(app, events);
    auto event = co_await next;
    if (!event) co_return;
    // Starts as false, so an event that on_dock_event is not asked about also ends the loop.
    bool keep = false;
    if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
          // A dock thread of a panel that has since been replaced speaks for no open window.
          if (c.panel && c.panel->serial == panel_serial) keep = c.on_dock_event(*event, cx);
        }))
      co_return;
    if (!keep) co_return;
  }
}

// Borrows pointers into rules and snapshot, null when they are empty. Use the result at once,
// before either field is assigned again.
panel::PanelSource Console::panel_source() const {
  panel::PanelSource source(prefs);
  source.rules = rules ? &rules->rules : nullptr;
  source.snapshot = snapshot ? &*snapshot : nullptr;
  source.status = status;
  source.ending = ending;
  source.capture_status = capture_status;
  return source;
}

std::uint64_t Console::panel_column_count() const {
  return panel::panel_column_count(panel_source());
}

// Built afresh from the current preferences, columns, seats and hidden flag, so change those
// first. Without a panel the hidden flag counts as false.
panel::DockConfig Console::dock_config_now() const {
  const protocol::Rules* r = rules ? &rules->rules : nullptr;
  return panel::dock_config(prefs, panel_column_count(), panel::corner_seat_count(r),
                            panel && panel->hidden);
}

// The tray is synced before the early return, so it follows the controller even with no panel
// open. The column count for the dock and the model for the view come from the same source and so
// agree.
void Console::push_panel(ui::Context<Console>&) {
  sync_tray();
  if (!panel || !panel->panel_entity) return;
  const auto source = panel_source();
  auto model = panel::build_panel_model(source);
  if (panel->dock) panel->dock->shared->set_columns(panel::panel_column_count(source));
  panel->panel_entity->apply_model(std::move(model));
}

// Leaves the tray alone: close_panel and open_panel sync it themselves afterwards. Does nothing
// when no panel is open.
void Console::take_and_close_panel(ui::App& app) {
  if (!panel) return;
  // The record goes first, so the dock thread is told to stop before its window closes.
  const ui::WindowHandle window = panel->window;
  panel.reset();
  app.close_window(window);
}

void Console::close_panel(ui::Context<Console>& cx) {
  take_and_close_panel(cx.app());
  sync_tray();
}

// Replaces an open panel rather than reusing it. The old one is closed first, so a failed opening
// leaves no panel, the message in error and a tray that already knows.
void Console::open_panel(ui::Context<Console>& cx) {
  ui::App& app = cx.app();
  take_and_close_panel(app);
  sync_tray();
  const protocol::Rules* r = rules ? &rules->rules : nullptr;
  const auto layout = panel::panel_layout(prefs);
  const auto size =
      panel::initial_panel_size(prefs, panel_column_count(), panel::corner_seat_count(r));
  PanelOpening opening;
  opening.options = overlay_window_options(size, /*show=*/true, /*movable=*/true);
  if (!table_window) {
    // No dock thread will place it: beside the console, not centred under it.
    if (const ui::Window* own = app.window(console_window)) {
      const auto bounds = own->screen_bounds();
      const auto work_area = own->screen_work_area();
      // Both rectangles are needed to work out the origin; if either is unavailable, it is left
      // unset.
      if (bounds && work_area) {
        opening.options.origin =
            panel_origin_beside_console(*bounds, *work_area, {size.width, size.height});
      }
    }
  }
  opening.mode = layout.mode;
  opening.flip = layout.flip;
  // The seats open with their labels alone; push_panel at the end brings in the full model.
  opening.seats = panel::label_only_lanes(panel::seat_table(r));
  opening.title = prefs.selection.label();
  auto weak = cx.weak_entity();
  ui::App* a = &app;
  // A missing view port is turned into a failed result, so the check below handles it together
  // with a failed opening. The command callback holds a weak handle, so a command that arrives
  // after the controller has gone does nothing.
  auto opened = ports_.overlay_views
                    ? ports_.overlay_views->open_panel(
                          app, std::move(opening),
                          [weak, a](PanelCommand command) {
                            weak.update(*a, [&](Console& c, ui::Context<Console>& cx) {
                              c.on_panel_command(command, cx);
                            });
                          })
                    : Result<std::unique_ptr<PanelView>>(fail(texts::kPanelOpenFailed));
  if (!opened || !*opened) {
    error = texts::kPanelOpenFailed;
    return;
  }
  const ui::WindowHandle window = (*opened)->window();
  panel.emplace(window, std::move(*opened));
  // Raised for each opened panel and not reused, which lets dock_event_task tell this panel from
  // an earlier one.
  panel->serial = ++panel_serial_;
  const auto native = panel->panel_entity->native_handle();
  // A dock thread needs the table window, the panel's native handle and the thread port. The table
  // window is checked again because it may have closed since it was chosen. If one is missing, the
  // panel stays where it opened.
  if (table_window && native && ports_.overlay_threads && ports_.capture->is_valid(*table_window)) {
    auto queue = unbounded_queue<panel::DockEvent>();
    auto thread = ports_.overlay_threads->spawn_dock_thread(
        table_window->hwnd, *native, dock_config_now(), std::move(queue.sender),
        panel->panel_entity->overlay_scale());
    panel->dock.reset();
    panel->dock.emplace(std::move(thread.shared), std::move(thread.stop));
    dock_event_task(weak, app,
                    std::make_shared<QueueReceiver<panel::DockEvent>>(std::move(queue.receiver)),
                    panel->serial);
  }
  push_panel(cx);
}

// The result tells dock_event_task whether to go on: false without a panel or when the table
// window is gone, otherwise true. The view gets the event before the model is pushed again.
bool Console::on_dock_event(const panel::DockEvent& event, ui::Context<Console>& cx) {
  if (!panel || !panel->panel_entity) return false;
  if (std::holds_alternative<panel::DockEvent::WindowGone>(event.value)) return false;
  if (const auto* moved = std::get_if<panel::DockEvent::Moved>(&event.value)) {
    // A drop at the bottom stores Second and writes corner_offset_bottom; any other drop stores
    // First and writes corner_offset. The offset of the other corner is kept.
    prefs.corner_place =
        moved->corner_bottom ? prefs::PanelPlace::Second : prefs::PanelPlace::First;
    (moved->corner_bottom ? prefs.corner_offset_bottom : prefs.corner_offset) =
        moved->corner_offset;
    // A dragged offset is saved as dropped, without normalising it.
    ports_.prefs->save(prefs);
  }
  panel->panel_entity->apply_dock_event(event);
  push_panel(cx);
  return true;
}

// The common end of most preference handlers, called after the field has been changed. Normalising
// comes first, so what is saved is also what the dock and the view receive.
void Console::save_prefs_and_push_panel(ui::Context<Console>& cx) {
  prefs.normalize();
  ports_.prefs->save(prefs);
  if (panel && panel->panel_entity) {
    if (panel->dock) {
      panel->dock->shared->set_config(dock_config_now());
      // With a dock thread the layout in use is the dock's: it reports a new one when the new
      // settings change it. Setting the preferred layout here would override a fall-back the
      // dock does not report again. The panel unfolds, as the new configuration says.
      panel->panel_entity->set_collapsed(false);
    } else {
      // With no dock to report a layout, the preferred one is set on the view directly, and a
      // folded panel stays folded.
      const auto layout = panel::panel_layout(prefs);
      panel->panel_entity->set_layout(layout.mode, layout.flip);
    }
  }
  // Also without a panel, so the tray's docking style follows.
  push_panel(cx);
  cx.notify();
}

// Commands arrive from the panel's view through the weak callback given in open_panel. The chain
// has no final else, so a command type added later is ignored until it gets a branch.
void Console::on_panel_command(const PanelCommand& command, ui::Context<Console>& cx) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, PanelCommand::SetCollapsed>) {
          if (!panel || !panel->panel_entity) return;
          panel->panel_entity->set_collapsed(c.collapsed);
          // The fold is held in two places, the view and the dock thread, so both are told.
          if (panel->dock) panel->dock->shared->set_collapsed(c.collapsed);
        } else if constexpr (std::is_same_v<C, PanelCommand::Reset>) {
          reset_round();
        } else if constexpr (std::is_same_v<C, PanelCommand::OpenConsole>) {
          activate_console_window(cx.app());
        } else if constexpr (std::is_same_v<C, PanelCommand::SwapCorner>) {
          // Goes through the full save, so with a dock thread a folded panel unfolds; the
          // rack-only command below avoids that.
          prefs.corner_place = prefs.corner_place == prefs::PanelPlace::Second
                                   ? prefs::PanelPlace::First
                                   : prefs::PanelPlace::Second;
          save_prefs_and_push_panel(cx);
        } else if constexpr (std::is_same_v<C, PanelCommand::ToggleRackOnly>) {
          toggle_rack_only_keeping_fold(cx);
        }
      },
      command.value);
}

// The panel's own switch. toggle_rack_only flips the same preference from the settings but sends
// the whole configuration.
void Console::toggle_rack_only_keeping_fold(ui::Context<Console>& cx) {
  prefs.corner_rack_only = !prefs.corner_rack_only;
  prefs.normalize();
  ports_.prefs->save(prefs);
  // The dock sizes the corner window for rack-only or the full layout: it must hear of the
  // switch, without a whole configuration (which would also unfold a folded panel).
  if (panel && panel->dock) panel->dock->shared->set_rack_only(prefs.corner_rack_only);
  push_panel(cx);
  cx.notify();
}

// Closes an open strip first, so a missing view port or a failed opening leaves no strip; unlike
// the panel, this sets no error.
void Console::open_ai_strip(ui::Context<Console>& cx) {
  close_ai_strip(cx);
  ui::App& app = cx.app();
  const bool compact = prefs.ai_position == prefs::AiPosition::Right;
  const auto size = ai_overlay::strip_window_size(ai_advice, compact);
  StripOpening opening;
  // Opened hidden: the follow thread, or the last branch below if there is none, decides when it
  // appears.
  opening.options = overlay_window_options(size, /*show=*/false, /*movable=*/false);
  opening.state = ai_advice;
  opening.compact = compact;
  if (!ports_.overlay_views) return;
  auto opened = ports_.overlay_views->open_strip(app, std::move(opening));
  if (!opened || !*opened) return;
  const ui::WindowHandle window = (*opened)->window();
  ai_strip.emplace(window, std::move(*opened));
  const auto native = ai_strip->strip_entity->native_handle();
  if (table_window && native && ports_.overlay_threads && ports_.capture->is_valid(*table_window)) {
    ai_overlay::StripContents initial;
    // Without a frame yet, the geometry keeps its default and the thread starts with just the size
    // and the flags.
    if (frame) initial.geometry = frame->strip;
    initial.size = size;
    initial.compact = compact;
    initial.hidden = advice_idle(ai_advice);
    auto thread = ports_.overlay_threads->spawn_strip_thread(
        table_window->hwnd, *native, std::move(initial), ai_strip->strip_entity->overlay_scale());
    ai_strip->follow.emplace(std::move(thread.shared), std::move(thread.stop));
  } else {
    // Nobody else shows a strip that no follow thread places: it stays where it opened and
    // shows while there is advice.
    ai_strip->strip_entity->set_window_shown(!advice_idle(ai_advice));
  }
}

// Expects ai_advice and the position to be up to date already. A follow thread gets the layout and
// the advice and handles visibility itself; otherwise the window is shown or hidden here. The view
// receives the new state in both cases.
void Console::update_ai_strip(ui::Context<Console>&) {
  const bool compact = prefs.ai_position == prefs::AiPosition::Right;
  const auto size = ai_overlay::strip_window_size(ai_advice, compact);
  if (!ai_strip || !ai_strip->strip_entity) return;
  const tracking::AiAdviceState advice = ai_advice;
  if (ai_strip->follow)
    ai_strip->follow->shared->set_layout(compact, size, advice);
  else
    ai_strip->strip_entity->set_window_shown(!advice_idle(advice));
  ai_strip->strip_entity->set_state(advice, compact);
}

void Console::close_ai_strip(ui::Context<Console>& cx) {
  if (!ai_strip) return;
  // Copied out because the reset destroys the record that holds it; the reset also drops the
  // follow link before the window closes.
  const ui::WindowHandle window = ai_strip->window;
  ai_strip.reset();
  cx.app().close_window(window);
}

void Console::close_settings_window(ui::Context<Console>& cx) {
  // The field is emptied before the window closes, so a second call finds nothing to close.
  if (auto window = std::exchange(settings_window, std::nullopt)) cx.app().close_window(*window);
}

// Saves on its own instead of using save_prefs_and_push_panel, so the dock gets no new
// configuration and a folded panel stays folded. The strip is updated last because its compact
// form and size depend on the position.
void Console::set_ai_position(prefs::AiPosition position, ui::Context<Console>& cx) {
  prefs.ai_position = position;
  prefs.normalize();
  ports_.prefs->save(prefs);
  push_panel(cx);
  cx.notify();
  update_ai_strip(cx);
}

void Console::set_panel_style(prefs::PanelStyle style, ui::Context<Console>& cx) {
  prefs.style = style;
  save_prefs_and_push_panel(cx);
}

// Each style remembers its own place. With Edge in use this writes edge_place and leaves the side
// and corner places as they were, ready for a later change of style.
void Console::set_panel_place(prefs::PanelPlace place, ui::Context<Console>& cx) {
  switch (prefs.style) {
    case prefs::PanelStyle::Side:
      prefs.side_place = place;
      break;
    case prefs::PanelStyle::Edge:
      prefs.edge_place = place;
      break;
    case prefs::PanelStyle::Corner:
      prefs.corner_place = place;
      break;
  }
  save_prefs_and_push_panel(cx);
}

// Sets style and place together from a preview slot. The side pair runs the other way round from
// the rest: slot 0 is Second and slot 1 First, while 2 and 4 are First, 3 and 5 Second. Another
// number returns before anything is changed or saved.
void Console::place_from_preview(int slot, ui::Context<Console>& cx) {
  using prefs::PanelPlace;
  using prefs::PanelStyle;
  switch (slot) {
    case 0:
      prefs.style = PanelStyle::Side;
      prefs.side_place = PanelPlace::Second;
      break;
    case 1:
      prefs.style = PanelStyle::Side;
      prefs.side_place = PanelPlace::First;
      break;
    case 2:
      prefs.style = PanelStyle::Edge;
      prefs.edge_place = PanelPlace::First;
      break;
    case 3:
      prefs.style = PanelStyle::Edge;
      prefs.edge_place = PanelPlace::Second;
      break;
    case 4:
      prefs.style = PanelStyle::Corner;
      prefs.corner_place = PanelPlace::First;
      break;
    case 5:
      prefs.style = PanelStyle::Corner;
      prefs.corner_place = PanelPlace::Second;
      break;
    default:
      return;
  }
  save_prefs_and_push_panel(cx);
}

// The row's id picks the preference: the side and edge styles have one each. An unknown id changes
// and saves nothing.
void Console::set_no_room_mode(std::string_view row, bool collapse, ui::Context<Console>& cx) {
  if (row == "side-room")
    prefs.collapse_when_no_room = collapse;
  else if (row == "edge-room")
    prefs.edge_collapse_when_no_room = collapse;
  else
    return;
  save_prefs_and_push_panel(cx);
}

void Console::toggle_fade_on_hover(ui::Context<Console>& cx) {
  prefs.fade_on_hover = !prefs.fade_on_hover;
  save_prefs_and_push_panel(cx);
}

// Used outside the panel: sends the whole configuration, so a docked panel that is folded opens
// again.
void Console::toggle_rack_only(ui::Context<Console>& cx) {
  prefs.corner_rack_only = !prefs.corner_rack_only;
  save_prefs_and_push_panel(cx);
}

void Console::toggle_hide_finished(ui::Context<Console>& cx) {
  // Flipped before the save, which counts the columns again from prefs for the dock.
  prefs.hide_finished = !prefs.hide_finished;
  save_prefs_and_push_panel(cx);
}

}  // namespace vantorel::console
